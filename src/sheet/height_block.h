#pragma once
// The 高程计算表 block as every writer shows it: headings, rows made on
// demand (a million points are never held twice as texts) and the lines
// under it. Built from the table once; the text and HTML writers only lay it
// out.

#include <array>
#include <cstddef>
#include <string>
#include <vector>

#include "book/sheet_table.h"
#include "sheet/sheet_rows.h"

namespace traverse {

constexpr std::size_t kHeightColumns = 11;
using HeightRow = std::array<std::string, kHeightColumns>;

enum class HeightRowKind { kPoint, kSide, kSum };

class HeightBlock {
 public:
  // Empty (no rows, no lines) when the table has no heights and no failure.
  explicit HeightBlock(const SheetTable& table);

  static const std::array<const char*, kHeightColumns>& Heading();
  // Points and sides alternating, A first, then Σ; 0 when there are none.
  std::size_t Rows() const;
  HeightRowKind Fill(std::size_t r, HeightRow& row) const;
  // The closure, its limit and verdict, the least squares or the failure;
  // one sentence a line (the notes go to 说明).
  const std::vector<std::string>& Lines() const { return lines_; }
  bool empty() const { return Rows() == 0 && lines_.empty(); }

 private:
  const SheetTable& table_;
  std::vector<std::string> lines_;
};

// The heights as the sheet document shows them: the 高程计算表's columns (its
// rows are HeightBlock's), the 边长归算's columns and rows (side r+1 in row r),
// the settings of the reductions for 说明, and the sides the heights' least
// squares suspects, for 粗差检查.
const TableSchema& HeightSchema();
const TableSchema& ReductionSchema();
SheetRowKind FillHeightRow(const HeightBlock& block, std::size_t r, SheetRow& row);
SheetRowKind FillReductionRow(const SheetTable& table, std::size_t r, SheetRow& row);
std::string ReductionNote(const SheetTable& table);  // empty without reductions
std::vector<SheetLine> HeightBlunderLines(const SheetTable& table);

}  // namespace traverse
