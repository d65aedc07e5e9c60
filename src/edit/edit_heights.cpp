/*
 * Converts the height observations between three forms: the reader's HeightRows, the editable grid
 * rows, and the cells of a field book's rows. It also plans pastes into either list and checks
 * cells by passing each grid row through the reader's own TakeHeightRow. Trig rows depend on their
 * order, because an empty mode cell takes the mode of the row above. EditHeightsOf writes a mode
 * only where it changes, and HeightRowsOf and HeightFileRows carry the last mode down the list.
 * Point pairs are keyed as name, NUL, name in both directions, so Sides and TrigPairs find a pair
 * whichever end is named first.
 */
#include "edit/edit_heights.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <utility>

#include "base/number_text.h"
#include "book/cell_splitter.h"
#include "base/run_failure.h"
#include "book/field_book.h"

namespace traverse {
namespace {

constexpr const char* kTrigNames[kTrigColumns] = {"起点", "终点", "竖直角", "距离", "仪器高", "目标高",
                                                  "竖直角记法", "距离种类"};
constexpr const char* kLevelNames[kLevelColumns] = {"起点", "终点", "高差"};
constexpr const char* kKnownHeightNames[2] = {"起始点 A 的高程 HA", "闭合点 B 的高程 HB"};

constexpr std::size_t kVerticalMode = static_cast<std::size_t>(TrigColumn::kVerticalMode);
constexpr std::size_t kDistanceMode = static_cast<std::size_t>(TrigColumn::kDistanceMode);
// The columns 起点 through 目标高. Blank looks only at these, so a row holding nothing but mode cells
// counts as blank.
constexpr std::size_t kObservedCells = 6;  // FROM … V

std::string Count(std::size_t k) { return GeneralText(static_cast<double>(k)); }

// A mode cell read as the reader reads a mode row; false when it is no mode.
bool ReadVertical(const std::string& text, VerticalMode& mode) {
  // The comma expression assigns and then returns true. On an empty or unknown text `mode` is left
  // alone, which is how HeightRowsOf keeps the mode of the rows above.
  if (text == "angle" || text == "竖直角") return mode = VerticalMode::kAngle, true;
  if (text == "zenith" || text == "天顶距") return mode = VerticalMode::kZenith, true;
  return false;
}
bool ReadDistance(const std::string& text, DistanceMode& mode) {
  if (text == "slope" || text == "斜距") return mode = DistanceMode::kSlope, true;
  if (text == "horizontal" || text == "平距") return mode = DistanceMode::kHorizontal, true;
  return false;
}

// Lets a grid row go through TakeHeightRow as if it were a row of the file.
std::vector<Cell> CellsOf(std::initializer_list<std::string> texts) {
  std::vector<Cell> cells;
  for (const std::string& t : texts) cells.push_back({t, false});
  return cells;
}

// The first control character in a cell, or 0: a cell holding one would
// change the row's shape in the file.
char32_t FirstControl(std::string_view s) {
  // Looks at single bytes. UTF-8 bytes of multibyte characters are 0x80 or above and never match,
  // while tab and CR do.
  for (const char c : s) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F) return u;
  }
  return 0;
}

// Strips spaces and tabs at both ends and a CR at the end; an all-blank cell gives "". Example: "
// 1.5\t\r" gives a = 1 and b = 3, so "1.5".
std::string TrimmedCell(const std::string& s) {
  const std::size_t a = s.find_first_not_of(" \t");
  if (a == std::string::npos) return {};
  const std::size_t b = s.find_last_not_of(" \t\r");
  return s.substr(a, b - a + 1);
}

// The NUL between the names keeps the pair ("ab", "c") apart from ("a", "bc").
std::string PairKey(std::string_view a, std::string_view b) {
  std::string key(a);
  key += '\0';
  key += b;
  return key;
}

}  // namespace

bool HeightEditRow::Blank() const {
  // Only the six observed cells count, so a row holding just a mode still counts as blank.
  return std::all_of(cells.begin(), cells.begin() + kObservedCells, [](const std::string& c) { return c.empty(); });
}

std::size_t HeightColumns(HeightList list) { return list == HeightList::kTrig ? kTrigColumns : kLevelColumns; }

const char* HeightColumnName(HeightList list, std::size_t column) {
  return list == HeightList::kTrig ? kTrigNames[column] : kLevelNames[column];
}

const char* HeightListName(HeightList list) { return list == HeightList::kTrig ? "三角高程" : "高差"; }

const char* KnownHeightName(std::size_t end) { return kKnownHeightNames[end]; }

// Starts from the same defaults as HeightRowsOf (竖直角 and 斜距), so a mode cell appears only where
// the mode differs from the row before. Example: modes zenith, zenith, angle give the cells "天顶距",
// "", "竖直角".
EditHeights EditHeightsOf(const HeightRows& rows) {
  EditHeights out;
  out.start_h = rows.start_height;
  out.end_h = rows.end_height;
  VerticalMode vertical = VerticalMode::kAngle;
  DistanceMode distance = DistanceMode::kSlope;
  out.trig.reserve(rows.trig.size());
  for (const TrigRow& t : rows.trig) {
    HeightEditRow row;
    // The observed cells come back as text through rows.Typed, not as the values the reader
    // parsed.
    for (std::size_t c = kHeightFrom; c <= kTrigTarget; ++c) row.cells[c] = rows.Typed(t.typed, c);
    if (t.vertical_mode != vertical) {
      vertical = t.vertical_mode;
      row.cells[kVerticalMode] = vertical == VerticalMode::kZenith ? "天顶距" : "竖直角";
    }
    if (t.distance_mode != distance) {
      distance = t.distance_mode;
      row.cells[kDistanceMode] = distance == DistanceMode::kHorizontal ? "平距" : "斜距";
    }
    out.trig.push_back(std::move(row));
  }
  out.level.reserve(rows.dh.size());
  for (const DhRow& d : rows.dh) {
    HeightEditRow row;
    for (std::size_t c = kHeightFrom; c <= kHeightDh; ++c) row.cells[c] = rows.Typed(d.typed, c);
    out.level.push_back(std::move(row));
  }
  return out;
}

// Mode cells are read before the blank check, so a row with only a mode still sets the mode for
// the trig rows below it.
HeightRows HeightRowsOf(const EditHeights& heights) {
  HeightRows out;
  out.start_height = heights.start_h;
  out.end_height = heights.end_h;
  VerticalMode vertical = VerticalMode::kAngle;
  DistanceMode distance = DistanceMode::kSlope;
  for (std::size_t r = 0; r < heights.trig.size(); ++r) {
    const auto& c = heights.trig[r].cells;
    ReadVertical(c[kVerticalMode], vertical);
    ReadDistance(c[kDistanceMode], distance);
    if (heights.trig[r].Blank()) continue;
    // The trig row's line is its grid index + 1, so the sheet's messages name the grid's row.
    out.AddTrig(c[0], c[1], c[2], c[3], c[4], c[5], vertical, distance, r + 1);
  }
  for (std::size_t r = 0; r < heights.level.size(); ++r) {
    const auto& c = heights.level[r].cells;
    if (heights.level[r].Blank()) continue;
    out.AddDh(c[0], c[1], c[2], r + 1);
  }
  return out;
}

std::vector<std::vector<std::string>> HeightFileRows(const EditHeights& heights, bool chinese) {
  std::vector<std::vector<std::string>> out;
  for (const HeightEditRow& row : heights.trig) {
    const auto& c = row.cells;
    // A mode in the words of the book's keywords, as it was read.
    const auto word = [chinese](const std::string& mode) -> std::string {
      // The cells hold whatever was typed, English or Chinese. Only Chinese mode words are
      // translated for an English book; any other text is written unchanged.
      if (chinese) return mode;
      for (const auto& [zh, en] : {std::pair<const char*, const char*>{"竖直角", "angle"}, {"天顶距", "zenith"},
                                   {"斜距", "slope"}, {"平距", "horizontal"}}) {
        if (mode == zh) return en;
      }
      return mode;
    };
    // Each mode cell becomes a mode row placed before its trig row, so reading the file back gives
    // the mode to that row. A mode-only row is written with no trig row after it.
    if (!c[kVerticalMode].empty()) out.push_back({chinese ? "竖直角" : "vertical", word(c[kVerticalMode])});
    if (!c[kDistanceMode].empty()) out.push_back({chinese ? "距离" : "distance", word(c[kDistanceMode])});
    if (row.Blank()) continue;
    out.push_back({chinese ? "三角高程" : "trig", c[0], c[1], c[2], c[3], c[4], c[5]});
  }
  for (const HeightEditRow& row : heights.level) {
    if (row.Blank()) continue;
    out.push_back({chinese ? "高差" : "dh", row.cells[0], row.cells[1], row.cells[2]});
  }
  return out;
}

HeightPastePlan PlanHeightPaste(const EditHeights& heights, HeightList list, std::size_t row, std::size_t column,
                                std::vector<std::vector<std::string>> block) {
  // A heading row copied with the data: its first cell names a point column.
  if (!block.empty() && !block.front().empty()) {
    const std::string first = TrimmedCell(block.front().front());
    // A heading row is recognised by its first cell alone, after trimming.
    if (first == "起点" || first == "测站" || first == "FROM" || first == "from" || first == "终点") {
      block.erase(block.begin());
    }
  }
  HeightPastePlan plan;
  const auto& rows = heights.Rows(list);
  const std::size_t columns = HeightColumns(list);
  // A start past the end is clamped to the end, so such a paste only appends rows.
  row = std::min(row, rows.size());
  plan.first = row;
  // Example: with 10 rows, pasting 5 rows at row 8 gives count 2. Rows 8 and 9 are replaced and 3
  // rows are added.
  plan.count = std::min(block.size(), rows.size() - row);
  for (std::size_t r = 0; r < block.size(); ++r) {
    // An existing row is started from its current cells, so its cells outside the pasted columns
    // are kept.
    HeightEditRow edited = r < plan.count ? rows[row + r] : HeightEditRow();
    for (std::size_t c = 0; c < block[r].size(); ++c) {
      if (column + c >= columns) {
        // Clipped is set only when a dropped cell has text; empty or blank cells beyond the last
        // column are dropped without notice.
        plan.clipped = plan.clipped || !TrimmedCell(block[r][c]).empty();
        continue;
      }
      edited.cells[column + c] = TrimmedCell(block[r][c]);
    }
    plan.rows.push_back(std::move(edited));
  }
  return plan;
}

bool TakeHeightRowByShape(const std::vector<std::string>& cells, EditHeights& heights) {
  if (cells.empty()) return false;
  const std::string& kind = cells[0];
  auto cell = [&](std::size_t i) { return i < cells.size() ? cells[i] : std::string(); };
  // A mode row waits in a row of its own until a trig row takes it.
  auto pending = [&]() -> HeightEditRow& {
    // The last trig row is reused while it is blank, so mode rows and the trig row after them
    // merge into one grid row. A second mode row of the same kind overwrites the first.
    if (heights.trig.empty() || !heights.trig.back().Blank()) heights.trig.emplace_back();
    return heights.trig.back();
  };
  if (kind == "trig" || kind == "三角高程") {
    HeightEditRow& row = pending();
    // The row's cell 0 is its kind, hence c + 1. Missing cells become "".
    for (std::size_t c = 0; c < kObservedCells; ++c) row.cells[c] = cell(c + 1);
  } else if (kind == "dh" || kind == "高差") {
    HeightEditRow row;
    for (std::size_t c = 0; c < kLevelColumns; ++c) row.cells[c] = cell(c + 1);
    heights.level.push_back(std::move(row));
  } else if (kind == "vertical" || kind == "竖直角") {
    pending().cells[kVerticalMode] = cell(1);
  } else if (kind == "distance" || kind == "距离") {
    pending().cells[kDistanceMode] = cell(1);
  } else {
    return false;
  }
  return true;
}

std::vector<HeightIssue> CheckHeights(const EditHeights& heights, std::size_t max_issues) {
  std::vector<HeightIssue> issues;
  auto add = [&](HeightList list, std::size_t row, std::size_t column, const std::string& problem) {
    // This cap applies to the cell issues only; the HA and HB issues below are added without it.
    if (issues.size() >= max_issues) return;
    HeightIssue issue;
    issue.list = list, issue.row = row, issue.column = column;
    issue.message = std::string(HeightListName(list)) + "第 " + Count(row + 1) + " 行 " +
                    HeightColumnName(list, column) + "：" + problem + "。";
    issues.push_back(std::move(issue));
  };
  const std::string* known[2] = {&heights.start_h, &heights.end_h};
  for (std::size_t e = 0; e < 2; ++e) {
    // An empty HA or HB is not an issue here.
    if (known[e]->empty()) continue;
    const std::string problem = NumberProblem(*known[e], kKnownHeightNames[e]);
    if (problem.empty()) continue;
    HeightIssue issue;
    issue.known = true;
    issue.row = e;
    issue.message = problem + "。";
    issues.push_back(std::move(issue));
  }

  // Each row through the reader's own row grammar, with its modes.
  HeightRows scratch;
  for (std::size_t r = 0; r < heights.trig.size() && issues.size() < max_issues; ++r) {
    const auto& c = heights.trig[r].cells;
    for (std::size_t column = 0; column < kTrigColumns; ++column) {
      // All eight columns are checked for control characters, blank rows included, because a mode
      // cell alone is still written to the file.
      if (const char32_t control = FirstControl(c[column])) {
        add(HeightList::kTrig, r, column, "含有" + ControlCharacterName(control));
      }
    }
    bool modesRead = true;
    for (const std::size_t column : {kVerticalMode, kDistanceMode}) {
      if (c[column].empty()) continue;
      std::vector<Cell> cells = CellsOf({column == kVerticalMode ? "vertical" : "distance", c[column]});
      // Each mode cell is passed as a mode row of its own. A refused mode skips the row's trig
      // check, so the rows after a bad mode are not reported again because of it.
      if (std::optional<HeightRowProblem> p = TakeHeightRow(cells, r + 1, scratch)) {
        add(HeightList::kTrig, r, column, p->message);
        modesRead = false;
      }
    }
    if (heights.trig[r].Blank() || !modesRead) continue;
    std::vector<Cell> cells = CellsOf({"trig", c[0], c[1], c[2], c[3], c[4], c[5]});
    if (std::optional<HeightRowProblem> p = TakeHeightRow(cells, r + 1, scratch)) {
      // The reader's column is moved back by two to the grid's column; anything lower lands on the
      // first column.
      add(HeightList::kTrig, r, p->column >= 2 ? p->column - 2 : 0, p->message);
    }
    // Emptied after every row, so `scratch` never collects the rows it was handed.
    scratch.trig.clear();
  }
  for (std::size_t r = 0; r < heights.level.size() && issues.size() < max_issues; ++r) {
    const auto& c = heights.level[r].cells;
    // Unlike trig rows, blank levelled rows are skipped before the control check.
    if (heights.level[r].Blank()) continue;
    for (std::size_t column = 0; column < kLevelColumns; ++column) {
      if (const char32_t control = FirstControl(c[column])) {
        add(HeightList::kLevel, r, column, "含有" + ControlCharacterName(control));
      }
    }
    std::vector<Cell> cells = CellsOf({"dh", c[0], c[1], c[2]});
    if (std::optional<HeightRowProblem> p = TakeHeightRow(cells, r + 1, scratch)) {
      add(HeightList::kLevel, r, p->column >= 2 ? p->column - 2 : 0, p->message);
    }
    scratch.dh.clear();
  }
  return issues;
}

TrigPairs::TrigPairs(const EditHeights& heights) {
  for (const HeightEditRow& row : heights.trig) {
    if (row.Blank()) continue;
    // Both orders are stored, so Joins(a, b) and Joins(b, a) agree.
    pairs_.insert(PairKey(row.cells[0], row.cells[1]));
    pairs_.insert(PairKey(row.cells[1], row.cells[0]));
  }
}

bool TrigPairs::Joins(std::string_view a, std::string_view b) const { return pairs_.count(PairKey(a, b)) > 0; }

namespace {

// The side (1..N) two names are the ends of, or 0.
class Sides {
 public:
  // Side k joins names[k - 1] and names[k]. Example: A, P1, B gives (A, P1) → 1 and (P1, B) → 2.
  // emplace keeps the first side when a pair repeats.
  explicit Sides(const std::vector<std::string>& names) {
    for (std::size_t k = 1; k < names.size(); ++k) {
      side_.emplace(PairKey(names[k - 1], names[k]), k);
      side_.emplace(PairKey(names[k], names[k - 1]), k);
    }
  }
  std::size_t Of(std::string_view a, std::string_view b) const {
    const auto it = side_.find(PairKey(a, b));
    return it == side_.end() ? 0 : it->second;
  }

 private:
  std::unordered_map<std::string, std::size_t> side_;
};

}  // namespace

std::vector<HeightIssue> HeightRowsOffTraverse(const EditHeights& heights, const std::vector<std::string>& names) {
  std::vector<HeightIssue> out;
  const Sides sides(names);
  for (const HeightList list : {HeightList::kTrig, HeightList::kLevel}) {
    const auto& rows = heights.Rows(list);
    for (std::size_t r = 0; r < rows.size(); ++r) {
      const auto& c = rows[r].cells;
      // A row whose two points do not end one side is reported twice, once on each point column,
      // so both cells are marked.
      if (rows[r].Blank() || sides.Of(c[0], c[1]) != 0) continue;
      for (const std::size_t column : {std::size_t{0}, std::size_t{1}}) {
        HeightIssue issue;
        issue.list = list, issue.row = r, issue.column = column;
        issue.message = std::string(HeightListName(list)) + "第 " + Count(r + 1) + " 行：" + QuoteTyped(c[0]) +
                        " 与 " + QuoteTyped(c[1]) + " 不是导线上相邻的两点，没有高程计算表。";
        out.push_back(std::move(issue));
      }
    }
  }
  return out;
}

std::vector<HeightIssue> ReciprocalWarnings(const EditHeights& heights, const std::vector<std::string>& names,
                                            const HeightTable& table) {
  std::vector<HeightIssue> out;
  if (table.reciprocal_exceeded.empty()) return out;
  std::vector<bool> exceeded(names.size(), false);
  for (const std::size_t k : table.reciprocal_exceeded) {
    // reciprocal_exceeded holds side numbers; numbers beyond the names are ignored.
    if (k < exceeded.size()) exceeded[k] = true;
  }
  const Sides sides(names);
  for (std::size_t r = 0; r < heights.trig.size(); ++r) {
    const auto& c = heights.trig[r].cells;
    if (heights.trig[r].Blank()) continue;
    const std::size_t k = sides.Of(c[0], c[1]);
    if (k == 0 || !exceeded[k] || k > table.sides.size()) continue;
    const SideHeight& s = table.sides[k - 1].trig;
    HeightIssue issue;
    issue.list = HeightList::kTrig, issue.row = r, issue.column = static_cast<std::size_t>(TrigColumn::kVertical);
    // Differences are rounded half-even to whole millimetres. Example: 0.0125 m is 12.5 mm and
    // prints as 12. A missing limit prints as 0.
    issue.message = "三角高程第 " + Count(r + 1) + " 行：第 " + Count(k) + " 条边（" + QuoteTyped(names[k - 1]) +
                    " 至 " + QuoteTyped(names[k]) + "）对向观测高差之差 " +
                    GeneralText(RoundHalfEven(s.reciprocal_difference_m * 1000, 0)) + " mm，超过限差 ±" +
                    GeneralText(RoundHalfEven(s.reciprocal_limit_m.value_or(0) * 1000, 0)) + " mm。";
    out.push_back(std::move(issue));
  }
  return out;
}

}  // namespace traverse
