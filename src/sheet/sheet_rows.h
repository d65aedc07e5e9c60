#pragma once
// The cells of the printed sheet (HTML and PDF): the same texts in both.

#include <array>
#include <cstddef>
#include <string>
#include <vector>

#include "book/sheet_table.h"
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
const std::vector<HeadingGroup>& SheetHeadingGroups();
const std::array<const char*, kSheetColumns>& SheetSubHeadings();  // "" under a lone group

enum class SheetRowKind { kDirection, kPoint, kSide, kSum };

// The rows in the order of the paper form: the known direction into A, then
// point, side, point, …, point B, the known direction out of B, the Σ row.
// The sides' values sit between the points they join. The numbers are those
// of PrintedTable, so that the printed columns add up.
class SheetRows {
 public:
  explicit SheetRows(const SheetTable& table);
  std::size_t size() const;
  SheetRowKind Fill(std::size_t r, SheetRow& row) const;
  // Whether the rows are those of PrintedTable (kRoundingNote applies).
  bool Printed() const { return printed_.whole(); }

 private:
  SheetRowKind FillEach(std::size_t r, SheetRow& row) const;

  const SheetTable& table_;
  PrintedTable printed_;
  double sum_vx_mm_ = 0, sum_vy_mm_ = 0;
};

// How the printed table was rounded, for a footnote under it.
extern const char* const kRoundingNote;

// ---- Lines of text under a table ---------------------------------------------

struct SheetLine {
  std::string label;
  std::string value;
  std::string verdict;  // "合格", "超限", "通过", "未通过" or empty
};

// 辅助计算: fβ, fx and fy before and after the angle correction, f, [S], K,
// and with a grade its limits and verdicts.
std::vector<SheetLine> AuxiliaryLines(const SheetTable& table);
// The grade's overall verdict line, naming the standard; empty without a grade.
std::string OverallVerdict(const SheetTable& table);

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

// "若导1 角改正 −1′00″（最小二乘估计），fβ = …″，K = 1/…": one what-if.
std::string WhatIfText(const SheetTable& table, const WhatIf& what_if);

// Why the block is shown, the classical suspects, the least squares' suspect
// or group, and the what-ifs; the table must have table.blunders.shown.
std::vector<SheetLine> BlunderLines(const SheetTable& table);

}  // namespace traverse
