#pragma once
// The cells of the printed sheet (HTML and PDF): the same texts in both.

#include <array>
#include <cstddef>
#include <string>
#include <vector>

#include "book/sheet_table.h"
#include "sheet/palette.h"
#include "sheet/printed_table.h"

namespace traverse {

// ---- The classical table ----------------------------------------------------

constexpr std::size_t kSheetColumns = 14;
using SheetRow = std::array<std::string, kSheetColumns>;

// The heading in two rows: a group spans `span` columns of the second row;
// a group with span 1 and no sub-heading fills both rows.
struct HeadingGroup {
  const char* text;
  std::size_t span;
};

// A printed column: its heading in one line (text), under its group (the
// two-row heading of HTML, PDF and .xlsx), and its share of a page's width.
struct TableColumn {
  const char* heading;      // "改正后Δx(m)"
  const char* sub_heading;  // "Δx"; "" under a lone group
  double pdf_weight;        // relative width on the PDF page
  double xlsx_width;        // characters in a workbook
  bool text = false;        // words, not numbers: a printed page aligns them left
};

// A printed table's columns: the one place each is named.
struct TableSchema {
  std::vector<HeadingGroup> groups;
  std::vector<TableColumn> columns;
};

// The 14 columns of the classical table; the observed angles are right
// angles in a book of right angles (观测角(右角)).
const TableSchema& ClassicalSchema(bool right_angles);
const TableSchema& RigorousSchema();

// The left-angle form's heading (the schema's groups and sub-headings).
const std::vector<HeadingGroup>& SheetHeadingGroups();
const std::array<const char*, kSheetColumns>& SheetSubHeadings();  // "" under a lone group

enum class SheetRowKind { kDirection, kPoint, kSide, kSum };

// The rows in the order of the paper form: the known direction into A, then
// point, side, point, …, point B, the known direction out of B, the Σ row.
// The sides' values sit between the points they join. The numbers are those
// of PrintedTable, so that the printed columns add up. In a book of right
// angles the angles are printed as observed: the right angle 360° − β, its
// correction −v and the corrected right angle, each a whole count as well.
class SheetRows {
 public:
  explicit SheetRows(const SheetTable& table);
  std::size_t size() const;
  SheetRowKind Fill(std::size_t r, SheetRow& row) const;
  // Whether the rows are those of PrintedTable (kRoundingNote applies).
  bool Printed() const { return printed_.whole(); }
  // The heading that goes with these rows.
  const TableSchema& Schema() const { return ClassicalSchema(right_); }

 private:
  SheetRowKind FillEach(std::size_t r, SheetRow& row) const;

  const SheetTable& table_;
  PrintedTable printed_;
  bool right_ = false;
  double sum_vx_mm_ = 0, sum_vy_mm_ = 0;
};

// How the printed table was rounded, for a footnote under it.
extern const char* const kRoundingNote;

// ---- Lines of text under a table ---------------------------------------------

struct SheetLine {
  std::string label;
  std::string value;
  LineVerdict verdict = LineVerdict::kNone;
};

// 辅助计算: fβ, fx and fy before and after the angle correction, f, [S], K,
// and with a grade its limits and verdicts.
std::vector<SheetLine> AuxiliaryLines(const SheetTable& table);
// The grade's overall verdict line, naming the standard; empty without a grade.
std::string OverallVerdict(const SheetTable& table);
// The overall verdict as a mark: kPass or kFail, kNone without a grade. The
// one place the sheet reads the model's verdict.
LineVerdict OverallMark(const SheetTable& table);

// 说明: the field book's encoding, the kind of angle observed (with each
// right angle as written), the remarks and the warnings (already placed).
// Empty for a UTF-8 book of left angles without remarks or warnings, so that
// such a sheet shows no 说明 at all.
std::vector<std::string> NoteLines(const SheetTable& table);

// When any check of the grade fails (Unusable), every page and the text
// sheet's first lines carry this stamp.
extern const char* const kUnusableStamp;
bool Unusable(const SheetTable& table);

// ---- The 严密平差 block ----------------------------------------------------

constexpr std::size_t kRigorousColumns = 13;
using RigorousRow = std::array<std::string, kRigorousColumns>;
const std::vector<HeadingGroup>& RigorousHeadingGroups();
const std::array<const char*, kRigorousColumns>& RigorousSubHeadings();
// Point k's row (0..N); the table must have the block.
void FillRigorousRow(const SheetTable& table, std::size_t k, RigorousRow& row);
// vᵀPv, σ0, the χ² test, the weakest point, the largest difference, the σ used.
std::vector<SheetLine> RigorousLines(const SheetTable& table);

// ---- The 粗差检查 block ------------------------------------------------------

// How the block names an observation: "导1 角" or "边 A—导1".
std::string ObservationText(const SheetTable& table, const Observation& observation);

// A correction in millimetres, one decimal, signed as SignedAngleText.
std::string SignedMillimetres(double mm);

// "若导1 角改正 -1′00″（最小二乘估计），fβ = …″，K = 1/…": one what-if.
std::string WhatIfText(const SheetTable& table, const WhatIf& what_if);

// Why the block is shown, the classical suspects, the least squares' suspect
// or group, and the what-ifs; the table must have table.blunders.shown.
std::vector<SheetLine> BlunderLines(const SheetTable& table);

}  // namespace traverse
