#pragma once
// The 高程计算表 block as every writer shows it: headings, rows made on
// demand (a million points are never held twice as texts) and the lines
// under it. Built from the table once; the text and HTML writers only lay it
// out.

#include <array>
#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

#include "book/sheet_table.h"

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
  // The closure, its limit and verdict, the least squares, the failure or
  // the notes; one sentence a line.
  const std::vector<std::string>& Lines() const { return lines_; }
  bool empty() const { return Rows() == 0 && lines_.empty(); }

 private:
  const SheetTable& table_;
  std::vector<std::string> lines_;
};

// The block as an HTML section (a table and its lines); nothing when empty.
void WriteHeightHtml(const SheetTable& table, std::ostream& out);

// The 边长归算 lines (each side's D, its two corrections and the side used,
// then the settings), its title first; none without reductions.
std::vector<std::string> ReductionTextLines(const SheetTable& table);

// The block as aligned text lines, its title first; none when empty.
std::vector<std::string> HeightTextLines(const SheetTable& table);

}  // namespace traverse
