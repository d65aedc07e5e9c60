#pragma once
// The height observations as traverse-book edits them: the trigonometric
// sights and the levelled differences as two lists of rows, every cell the
// text as typed, and the heights of A and B (the H cells of the start and end
// rows).
//
// A trig row's two mode cells say how its vertical angle and distance were
// recorded (竖直角/天顶距, 斜距/平距). An empty one is as the row above, as a
// field book's mode row holds for the rows after it; a row with nothing but a
// mode cell is such a mode row. Rows are 0-based here, messages count them
// from 1 as the grids show them ("三角高程第 3 行 竖直角：…").

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "book/height_rows.h"
#include "book/height_table.h"

namespace traverse {

enum class HeightList { kTrig, kLevel };
enum class TrigColumn { kFrom, kTo, kVertical, kDistance, kInstrument, kTarget, kVerticalMode, kDistanceMode };
enum class LevelColumn { kFrom, kTo, kDh };
constexpr std::size_t kTrigColumns = 8;
constexpr std::size_t kLevelColumns = 3;

struct HeightEditRow {
  std::array<std::string, kTrigColumns> cells;  // a levelled row uses the first three
  // No observation in it (a mode cell alone still applies to the rows below).
  bool Blank() const;
};

struct EditHeights {
  std::string start_h, end_h;
  std::vector<HeightEditRow> trig, level;
  std::vector<HeightEditRow>& Rows(HeightList list) { return list == HeightList::kTrig ? trig : level; }
  const std::vector<HeightEditRow>& Rows(HeightList list) const {
    return list == HeightList::kTrig ? trig : level;
  }
  bool Empty() const { return start_h.empty() && end_h.empty() && trig.empty() && level.empty(); }
};

std::size_t HeightColumns(HeightList list);
// The grids' column names as messages use them: 起点, 终点, 竖直角 …, 高差.
const char* HeightColumnName(HeightList list, std::size_t column);
// 三角高程 or 高差: the list as a message names it.
const char* HeightListName(HeightList list);
// "起始点 A 的高程 HA", "闭合点 B 的高程 HB".
const char* KnownHeightName(std::size_t end);

// The rows as the reader took them: a mode cell where a trig row's mode
// differs from the row before it.
EditHeights EditHeightsOf(const HeightRows& rows);

// The rows a sheet computes, blank ones skipped; each row's `line` is its
// grid row + 1, so that the sheet's messages name the grid's row. Only for
// heights without issues.
HeightRows HeightRowsOf(const EditHeights& heights);

// The height rows of the field book, as cells (kind first), in the book's
// keywords: each mode cell as a mode row before its trig row.
std::vector<std::vector<std::string>> HeightFileRows(const EditHeights& heights, bool chinese);

// A height row of a file that the reader refused, taken by its shape with
// every cell as written: a mode row's text goes to the next trig row's cell.
// Cells are the row's, kind first. False for a row of another kind.
bool TakeHeightRowByShape(const std::vector<std::string>& cells, EditHeights& heights);

// What pasting `block` at (row, column) of a list does: rows replaced from
// `row` on, added at the end, cells beyond the list's columns dropped; a
// first row that is the grid's heading (起点 …) is left out.
struct HeightPastePlan {
  std::size_t first = 0, count = 0;
  std::vector<HeightEditRow> rows;
  bool clipped = false;
};
HeightPastePlan PlanHeightPaste(const EditHeights& heights, HeightList list, std::size_t row, std::size_t column,
                                std::vector<std::vector<std::string>> block);

// What is wrong with a cell, in the reader's own words.
struct HeightIssue {
  bool known = false;  // HA (row 0) or HB (row 1)
  HeightList list = HeightList::kTrig;
  std::size_t row = 0, column = 0;
  std::string message;  // whole, with its place: "三角高程第 2 行 仪器高：仪器高应为数，却是“1,5”。"
};
std::vector<HeightIssue> CheckHeights(const EditHeights& heights, std::size_t max_issues);

// The pairs of points a trig row joins, either way: a station row may leave
// its side empty where they give it.
class TrigPairs {
 public:
  explicit TrigPairs(const EditHeights& heights);
  bool Joins(std::string_view a, std::string_view b) const;

 private:
  std::unordered_set<std::string> pairs_;
};

// The rows of either list that join two points not adjacent on the traverse
// A..B (`names` in order): the sheet can make no 高程计算表 of them.
std::vector<HeightIssue> HeightRowsOffTraverse(const EditHeights& heights, const std::vector<std::string>& names);

// The trig rows of the sides whose reciprocal difference is over its limit,
// at their vertical angle, with the sheet's numbers: warned, not refused.
std::vector<HeightIssue> ReciprocalWarnings(const EditHeights& heights, const std::vector<std::string>& names,
                                            const HeightTable& table);

}  // namespace traverse
