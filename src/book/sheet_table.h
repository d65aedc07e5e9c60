#pragma once
// The 附合导线坐标计算表 of one field book as plain data: what every writer
// (text, CSV, JSON, SVG, HTML, PDF) reads, and nothing else.
//
// Writers take `const SheetTable&` and write to a std::ostream (or, for the
// PDF, a file path); they never compute. The declarations they use:
//   sheet/text_sheet.h  WriteTextSheet(const SheetTable&, std::ostream&)
//   sheet/csv_sheet.h   WriteCsvSheet(const SheetTable&, std::ostream&)
//   sheet/json_sheet.h  WriteJsonSheet(const SheetTable&, std::ostream&)
//   sheet/svg_sketch.h  WriteSvgSketch(const SheetTable&, std::ostream&)
//   sheet/html_sheet.h  WriteHtmlSheet(const SheetTable&, std::ostream&)
//   pdf/pdf_sheet.h     WritePdfSheet(const SheetTable&, const std::string& path, shown_as)
//                       (Qt; throws std::runtime_error with a Chinese message)
// The command line picks one by the output's extension (cli/sheet_output.h)
// and writes each to a temporary file beside the output, renamed when done.
//
// Points: 0 is A, 1..N-1 the turning points, N is B. Side k (1..N) runs from
// point k-1 to point k and its values sit on point k. Angles and azimuths are
// decimal degrees, angle corrections and fb seconds, lengths and coordinates
// metres, coordinate corrections and closures millimetres where the name says
// _mm. Every double is the window's own (same functions, same order); the
// texts a cell shows come from sheet/cell_text.h, so that every writer shows
// the same digits.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "book/blunder_check.h"
#include "book/classical_table.h"
#include "book/grades.h"
#include "book/rigorous_block.h"
#include "book/settings.h"
#include "survey/distance_reduction.h"
#include "book/height_table.h"

namespace traverse {

struct FieldBook;  // book/field_book.h

// What the sheet says about the field book it was computed from.
struct SheetNotes {
  std::string encoding;       // "UTF-8", "GB18030", …; empty for a book not read from a file
  bool right_angles = false;  // the book records right angles
  // Plainly mistyped values, each with its place (PlacedWarning); nothing was
  // changed for them.
  std::vector<std::string> warnings;
  // The book's settings an option of the caller replaced, one sentence each.
  std::vector<std::string> settings;
};

struct SheetTable {
  std::vector<SheetPoint> points;  // N + 1 entries, A first, B last
  // Per point, as written, and only when the book has them (empty vectors
  // otherwise): a million empty strings would cost 32 MB each.
  std::vector<std::string> remarks;             // when any station has a remark
  std::vector<std::string> right_angles_typed;  // in a book of right angles
  SheetNotes notes;
  SheetSummary summary;
  std::optional<SheetVerdict> verdict;  // with --grade
  // The rigorous cross-check; empty when it was not asked for or failed, and
  // then rigorous_failure says why (Chinese) when it failed.
  std::optional<RigorousBlock> rigorous;
  std::string rigorous_failure;
  BlunderCheck blunders;
  // The 高程计算表 when the book has height rows; when they cannot be
  // computed, heights_failure says why (Chinese) and the plane table stands.
  std::optional<HeightTable> heights;
  std::string heights_failure;
  // With reductions: side k (1..N) at k-1, as measured, its two corrections
  // and the side the table used.
  std::vector<ReducedSide> reductions;
  ReductionSettings reduction_settings;
};

// Point k's remark and typed right angle; empty where there is none.
inline const std::string& RemarkOf(const SheetTable& table, std::size_t k) {
  static const std::string kNone;
  return k < table.remarks.size() ? table.remarks[k] : kNone;
}
inline const std::string& RightAngleTypedOf(const SheetTable& table, std::size_t k) {
  static const std::string kNone;
  return k < table.right_angles_typed.size() ? table.right_angles_typed[k] : kNone;
}

// The whole computation: the book's settings under `options` (a value set
// there wins, and notes.settings says so), the window's functions in the
// window's order, then the table and its blocks, step by step. Throws
// RunFailure with the window's own message when the computation cannot be
// carried out (zero total length, a value beyond a
// double's range). A failure of the rigorous part never throws: see
// rigorous_failure.
SheetTable ComputeSheet(const FieldBook& book, const SheetOptions& options);
SheetTable ComputeSheet(FieldBook&& book, const SheetOptions& options);  // moves the names

}  // namespace traverse
