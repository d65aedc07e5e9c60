#pragma once
// The values of one point as a row of the CSV sheet and as an object of the
// JSON sheet: one list of columns, so that the CSV's header, its rows and the
// JSON's keys never drift apart.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "book/sheet_table.h"

namespace traverse {

// Where a text column's texts are: the point's name, or the table's
// remarks and typed right angles.
enum class PointTextKind { kNone, kName, kRemark, kRightAngle };

struct PointColumn {
  const char* key;                              // CSV header name and JSON key
  double SheetPoint::*classical = nullptr;      // a classical value
  double RigorousPoint::*rigorous = nullptr;    // a least-squares value
  PointTextKind text = PointTextKind::kNone;    // a text: the name, a remark
  bool on_side = false;                         // a side's value: none at A
  bool json_only = false;                       // not a CSV column
  double HeightTablePoint::*height = nullptr;   // a value of the 高程计算表
  double HeightTableSide::*height_side = nullptr;  // the same of a side
  double SheetSummary::*each = nullptr;         // the same at every point, kept once
  double (*derived)(const SheetPoint&, const SheetSummary&) = nullptr;  // computed from both
};

// The columns of this table's points in their order: the name and the
// classical values; the least-squares ones when the table has the 严密平差
// block or the reason it is missing; the heights when the book has height
// rows; the typed right angle (JSON only) when
// the book records right angles; the remark when any point has one.
std::vector<PointColumn> PointColumnsOf(const SheetTable& table);

// The CSV's header row without its newline: the keys of its columns.
std::string CsvHeader(const std::vector<PointColumn>& columns);

// Point k's number in a numeric column; nothing where the cell stays empty (a
// side's value at A, a least-squares value without the block). A value beyond
// a double is returned as it is: each writer says how it shows one.
std::optional<double> PointValue(const SheetTable& table, const PointColumn& column,
                                 std::size_t k);

// Point k's text in a text column as it is held.
const std::string& PointTextAsHeld(const SheetTable& table, const PointColumn& column, std::size_t k);

// Point k's text in a text column, names and remarks bidi-isolated
// (IsolatedName), the typed right angle as typed.
std::string PointText(const SheetTable& table, const PointColumn& column, std::size_t k);

}  // namespace traverse
