// The book window's model without Qt: edits, pasted blocks, per-cell
// messages, the file round trip and the results.
#include "edit/edit_book.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "book/settings.h"
#include "edit/row_plans.h"
#include "support/data_files.h"

namespace traverse {
namespace {

using ::testing::HasSubstr;
using ::testing::ThrowsMessage;

// Reads the example book in binary mode, so its line ends reach the reader unchanged. Each call
// parses the file again, so every test edits its own copy of the four rows A, P1, P2 and B.
EditBook StationExample() {
  std::ifstream in(test::DataPath("station-example.csv"), std::ios::binary);
  return ReadEditBook(in, "station-example.csv");
}

// Parses a string as if it were a file named t.csv. The name only shows in the reader's messages.
EditBook FromText(const std::string& text) {
  std::istringstream in(text);
  return ReadEditBook(in, "t.csv");
}

// The saved bytes of a book. Tests compare these to check that two books are equal in everything
// that is written: cells, comments, settings and keyword language.
std::string ToText(const EditBook& book) {
  std::ostringstream out;
  WriteEditBook(book, out);
  return out.str();
}

// A row with its four cells in the book's column order: name, angle, side, remark. Its comments
// stay empty.
EditRow Row(std::string name, std::string angle, std::string side, std::string remark = "") {
  EditRow row;
  row.cells = {std::move(name), std::move(angle), std::move(side), std::move(remark)};
  return row;
}

// The first cell of every row, in order. Tests compare these to check where rows went after an
// edit.
std::vector<std::string> Names(const EditBook& book) {
  std::vector<std::string> names;
  for (const EditRow& r : book.rows) names.push_back(r.cells[0]);
  return names;
}

// ---- Edits --------------------------------------------------------------------

struct ReplaceCase {
  // One edit for ReplaceRows: the rows it starts at and covers, the names of the rows put in their
  // place, and the names the book must show afterwards.
  const char* what;
  std::size_t first, count;
  std::vector<std::string> inserted;  // names of the new rows
  std::vector<std::string> expected;
};

// Each case edits a fresh example book and then undoes the edit. The saved text after the undo
// must equal the text before the edit.
TEST(EditBookTest, ReplaceRowsAndItsInverseRestoreTheBook) {
  const ReplaceCase cases[] = {
      {"insert before P1", 1, 0, {"Q"}, {"A", "Q", "P1", "P2", "B"}},
      {"delete P1 and P2", 1, 2, {}, {"A", "B"}},
      {"overwrite P2", 2, 1, {"R"}, {"A", "P1", "R", "B"}},
      {"more rows than replaced", 3, 1, {"X", "Y", "Z"}, {"A", "P1", "P2", "X", "Y", "Z"}},
      {"append past the end (clamped)", 9, 3, {"C"}, {"A", "P1", "P2", "B", "C"}},
      {"move P2 above P1", 1, 2, {"P2", "P1"}, {"A", "P2", "P1", "B"}},
  };
  for (const ReplaceCase& c : cases) {
    SCOPED_TRACE(c.what);
    EditBook book = StationExample();
    const std::string before = ToText(book);
    std::vector<EditRow> rows;
    for (const std::string& n : c.inserted) rows.push_back(Row(n, "1", "1"));
    // Kept before `rows` is moved away, because the undo has to remove exactly this many rows.
    const std::size_t added = rows.size();
    // ReplaceRows clamps the start to the book's size. In the "append past the end" case, 9 on a
    // four-row book lands at 4 and removes nothing, so the undo must also start at 4.
    const std::size_t first = std::min(c.first, book.rows.size());
    // The returned rows are the ones removed, in order. Here they are what the undo puts back.
    std::vector<EditRow> taken = ReplaceRows(book, c.first, c.count, std::move(rows));
    EXPECT_EQ(Names(book), c.expected);
    // The undo of the edit is the same operation with the rows taken out.
    ReplaceRows(book, first, added, std::move(taken));
    // Comparing the whole saved text, not just the names, also catches changes to other cells and
    // to comments.
    EXPECT_EQ(ToText(book), before);
  }
}

// The rows in shared chunks: edits across chunk boundaries give what a plain
// vector gives, and a copy taken before them keeps what it had.
TEST(EditBookTest, ChunkedRowsEditLikeAVectorAndCopiesKeepTheirRows) {
  // The cases are written in terms of the chunk size, so they straddle chunk boundaries whatever
  // that size is.
  constexpr std::size_t kChunk = EditRows::kChunkRows;
  // A range to replace and the number of new rows. The range may reach past the current size and
  // is clamped before use.
  struct Edit {
    const char* what;
    std::size_t first, count, added;
  };
  const Edit edits[] = {
      {"one row at a chunk's end", kChunk - 1, 1, 1},
      {"rows across two chunks", kChunk - 3, 7, 2},
      {"a whole chunk and more deleted", kChunk / 2, 2 * kChunk, 0},
      {"many rows inserted in the middle", kChunk + 5, 0, 3 * kChunk + 1},
      {"rows added at the end", 5 * kChunk, 0, 4},
      {"the first row replaced by none", 0, 1, 0},
      {"everything replaced", 0, 5 * kChunk, 3},
  };
  // Each row's name carries its tag and index, so a row that lands in the wrong place shows up in
  // the comparison.
  auto row = [](const std::string& tag, std::size_t k) { return Row(tag + std::to_string(k), "1", "2"); };
  std::vector<EditRow> plain;
  for (std::size_t k = 0; k < 5 * kChunk; ++k) plain.push_back(row("P", k));
  // The chunked rows and the plain vector start equal and get the same edit each time. The edits
  // build on each other, so the size changes from case to case.
  EditRows rows(plain);
  for (const Edit& e : edits) {
    SCOPED_TRACE(e.what);
    // A snapshot of the rows before this edit. It is checked only after both the Replace and the
    // cell write, so neither may reach it.
    const EditRows copy = rows;
    const std::vector<EditRow> before = plain;
    std::vector<EditRow> added;
    for (std::size_t k = 0; k < e.added; ++k) added.push_back(row("N", k));
    const std::size_t first = std::min(e.first, plain.size());
    // Clamped so the plain vector's erase stays in range. For example, "everything replaced" asks
    // for 5 × chunk rows from 0 but gets only the rows left by then.
    const std::size_t count = std::min(e.count, plain.size() - first);
    // Replace is given a range already in bounds. It returns the removed rows, which must match
    // the plain vector's rows before the edit.
    const std::vector<EditRow> taken = rows.Replace(first, count, added);
    // The reference edit on the plain vector: erase the range, then insert the new rows where it
    // began.
    plain.erase(plain.begin() + static_cast<std::ptrdiff_t>(first),
                plain.begin() + static_cast<std::ptrdiff_t>(first + count));
    plain.insert(plain.begin() + static_cast<std::ptrdiff_t>(first), added.begin(), added.end());
    ASSERT_EQ(taken.size(), count);
    for (std::size_t k = 0; k < count; ++k) EXPECT_EQ(taken[k].cells, before[first + k].cells);
    ASSERT_EQ(rows.size(), plain.size());
    std::size_t k = 0;
    // Iterating visits the rows in order. The counter `k` also checks that iteration stops after
    // exactly size() rows.
    for (const EditRow& r : rows) EXPECT_EQ(r.cells, plain[k++].cells);
    EXPECT_EQ(k, plain.size());
    // Indexed access is sampled at every 97th row, so positions in many different chunks are read
    // through operator[].
    for (std::size_t i = 0; i < plain.size(); i += 97) EXPECT_EQ(rows[i].cells, plain[i].cells);
    // A cell written through the rows leaves the copy as it was.
    if (!plain.empty()) {
      // The same remark cell is written in the chunked rows and in the plain vector. This keeps
      // them equal for the next case and tests that a write does not reach the copy.
      rows[plain.size() / 2].cells[3] = "改";
      plain[plain.size() / 2].cells[3] = "改";
    }
    // Asserts rather than expects, so the first row that differs stops the case and the row index
    // is printed.
    ASSERT_EQ(copy.size(), before.size());
    for (std::size_t i = 0; i < before.size(); ++i) ASSERT_EQ(copy[i].cells, before[i].cells) << i;
  }
}

// The station count the window shows after every edit, kept per chunk.
TEST(EditBookTest, TheStationCountFollowsEveryEditAndCopy) {
  constexpr std::size_t kChunk = EditRows::kChunkRows;
  std::vector<EditRow> plain;
  // A row is blank wherever the index modulo 7 is 3, for example rows 3, 10 and 17. So every chunk
  // holds blank rows.
  for (std::size_t k = 0; k < 3 * kChunk; ++k) plain.push_back(k % 7 == 3 ? EditRow() : Row("P", "1", "2"));
  EditRows rows(plain);
  // The reference count: the non-blank rows of the plain vector, checked against Filled() after
  // each step.
  auto filled = [&plain] {
    return static_cast<std::size_t>(std::count_if(plain.begin(), plain.end(), [](const EditRow& r) { return !r.Blank(); }));
  };
  EXPECT_EQ(rows.Filled(), filled());
  // The copy and its count are taken before any edit. The copy must still report `before` at the
  // end.
  const EditRows copy = rows;
  const std::size_t before = filled();
  // A row blanked and one filled through the rows, a range replaced, rows added.
  rows[10].cells = {};
  // Row 10 is already blank (10 % 7 == 3), so blanking it must leave the count unchanged.
  plain[10].cells = {};
  // Row 3 was blank (3 % 7 == 3). Giving it a name must raise the count by one.
  rows[3].cells[0] = "Q";
  plain[3].cells[0] = "Q";
  EXPECT_EQ(rows.Filled(), filled());
  std::vector<EditRow> added = {Row("N", "1", "2"), EditRow(), Row("M", "1", "2")};
  // Replaces the rows from chunk − 2 to 2 × chunk + 1, crossing two chunk boundaries. Two filled
  // rows and one blank row go in their place.
  rows.Replace(kChunk - 2, kChunk + 4, added);
  // The end of the erase is (chunk − 2) + (chunk + 4) = 2 × chunk + 2, matching the count given to
  // Replace.
  plain.erase(plain.begin() + kChunk - 2, plain.begin() + 2 * kChunk + 2);
  plain.insert(plain.begin() + kChunk - 2, added.begin(), added.end());
  EXPECT_EQ(rows.Filled(), filled());
  // A row with a name and an angle but no side counts as filled.
  rows.push_back(Row("E", "1", ""));
  rows.push_back(EditRow());
  // The blank row pushed onto `rows` is not mirrored here, because only the counts are compared
  // and a blank row adds nothing.
  plain.push_back(Row("E", "1", ""));
  EXPECT_EQ(rows.Filled(), filled());
  // The copy's count stays what it was, even though the edits after the copy changed the count.
  EXPECT_EQ(copy.Filled(), before);
}

// A clipboard text and the rows of cells it must split into. Rows may have different lengths.
struct BlockCase {
  const char* what;
  const char* text;
  std::vector<std::vector<std::string>> expected;
};

// A plan applied with ReplaceRows gives the names expected; at an edge no plan.
TEST(EditBookTest, MovesArePlansOfRowsAndStopAtTheBooksEdges) {
  // A block of rows from `first` to `last`, moved up (−1) or down (+1). An empty `expected` means
  // no plan is made.
  const struct {
    const char* what;
    std::size_t first, last;
    int by;
    std::vector<std::string> expected;  // empty: no plan
  } cases[] = {
      {"P1 up", 1, 1, -1, {"P1", "A", "P2", "B"}},
      {"P1 and P2 down", 1, 2, 1, {"A", "B", "P1", "P2"}},
      {"A up: the top", 0, 0, -1, {}},
      {"B down: the bottom", 3, 3, 1, {}},
      {"past the book", 3, 4, -1, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EditBook book = StationExample();
    // The plan is an ordinary replace of rows. For example, "P1 and P2 down" rewrites rows 1 to 3
    // so that the book reads A, B, P1, P2. A block touching the top or bottom, or reaching past
    // the book, gives no plan.
    const std::optional<RowPlan> plan = PlanMove(book, c.first, c.last, c.by);
    ASSERT_EQ(plan.has_value(), !c.expected.empty());
    if (!plan) continue;
    ReplaceRows(book, plan->first, plan->count, plan->rows);
    EXPECT_EQ(Names(book), c.expected);
  }
}

TEST(EditBookTest, ClearingEmptiesTheCellsAndIsNoStepWhenNothingIsThere) {
  EditBook book = StationExample();
  // Cells are (row, column) pairs: P1's side and P2's name. The pair at row 9 lies below the
  // four-row book and is ignored, so the plan covers only rows 1 to 2.
  const std::optional<RowPlan> plan = PlanClear(book, {{1, 2}, {2, 0}, {9, 0}});
  ASSERT_TRUE(plan);
  EXPECT_EQ(plan->first, 1u);
  EXPECT_EQ(plan->count, 2u);
  ReplaceRows(book, plan->first, plan->count, plan->rows);
  // Only the named cells are emptied. P1 keeps its name and P2 loses only its name.
  EXPECT_EQ(book.rows[1].cells[2], "");
  EXPECT_EQ(book.rows[1].cells[0], "P1");
  EXPECT_EQ(book.rows[2].cells[0], "");
  // Cells already empty, or below the book: no undo step.
  EXPECT_FALSE(PlanClear(book, {{1, 2}, {3, 2}, {4, 0}}));
}

// Each case splits one clipboard text. Tabs separate cells and line ends separate rows. A quote
// opens a quoted cell only at the start of a cell and only when it is closed.
TEST(EditBookTest, SplitsTheBlocksSpreadsheetsPutOnTheClipboard) {
  const BlockCase cases[] = {
      {"two rows, final line end", "A\t150.2\t300\nP1\t200.1015\t250.5\n",
       {{"A", "150.2", "300"}, {"P1", "200.1015", "250.5"}}},
      {"CRLF and no final line end", "a\tb\r\nc\td", {{"a", "b"}, {"c", "d"}}},
      {"empty cells kept in place", "a\t\tc\n\t\t\n", {{"a", "", "c"}, {"", "", ""}}},
      {"quoted cell with a tab, a line end and a quote", "\"x\ty\nz \"\"q\"\"\"\t1\n",
       {{"x\ty\nz \"q\"", "1"}}},
      {"a quote inside a cell is a character", "5\"\t1\n", {{"5\"", "1"}}},
      {"an unclosed quote is a character", "\"abc\t1\n", {{"\"abc", "1"}}},
      {"one cell", "123.4530", {{"123.4530"}}},
      {"nothing", "", {}},
      {"BOM dropped", "\xEF\xBB\xBF" "a\n", {{"a"}}},
  };
  for (const BlockCase& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(SplitPastedBlock(c.text), c.expected);
  }
}

// A text is a whole book when its first row, after comments and blank lines, starts with a keyword
// in either language, separated by a comma or a tab. "startpoint" is not a keyword, and an empty
// text is not a book.
TEST(EditBookTest, TellsAWholeFieldBookFromABlockOfCells) {
  EXPECT_TRUE(LooksLikeFieldBook("# a comment\n\nstart,1,2,3\nend,1,2,3\n"));
  EXPECT_TRUE(LooksLikeFieldBook("\xEF\xBB\xBF起始点\t1\t2\t3\n"));
  EXPECT_FALSE(LooksLikeFieldBook("P3\t150.2000\t300\n"));
  EXPECT_FALSE(LooksLikeFieldBook("startpoint,1\n"));
  EXPECT_FALSE(LooksLikeFieldBook(""));
}

// Pasting at B's angle overwrites B's angle and side, keeps its name, and adds the further pasted
// rows as new rows with empty names. The cell past the remark column is dropped and reported as
// clipped; the remark loses its surrounding blanks.
TEST(EditBookTest, PasteAtACellOverwritesThenAddsRowsAndClipsPastTheRemark) {
  const EditBook book = StationExample();
  // Three stations pasted on B's angle: B's angle and side, then two new rows.
  const PastePlan plan =
      PlanPaste(book, 3, 1, SplitPastedBlock("160.0010\t90\n170\t95.5\t 注 \textra\n180\n"));
  EXPECT_EQ(plan.first, 3u);
  EXPECT_EQ(plan.count, 1u);
  ASSERT_EQ(plan.rows.size(), 3u);
  EXPECT_EQ(plan.rows[0].cells, (std::array<std::string, 4>{"B", "160.0010", "90", ""}));
  EXPECT_EQ(plan.rows[1].cells, (std::array<std::string, 4>{"", "170", "95.5", "注"}));
  EXPECT_EQ(plan.rows[2].cells, (std::array<std::string, 4>{"", "180", "", ""}));
  EXPECT_TRUE(plan.clipped);
  // Four cells pasted at column 0 fill the four columns exactly, so nothing is clipped.
  EXPECT_FALSE(PlanPaste(book, 0, 0, SplitPastedBlock("a\tb\tc\td\n")).clipped);
}

// ---- Per-cell messages -----------------------------------------------------------

struct IssueCase {
  // One cell typed into the example book, and the single issue it must raise: where the issue sits
  // and a piece of its message.
  const char* what;
  std::size_t row, column;  // the cell changed
  const char* typed;
  IssuePlace place;
  std::size_t issue_row, issue_column;
  const char* message;
};

// Rows and columns in the issues are counted from 0, but the messages count from 1. For example,
// row 1 in the book is called "第 2 行".
TEST(EditBookTest, EachRefusedCellIsNamedByItsRowAndColumn) {
  const IssueCase cases[] = {
      {"angle not a number", 1, 1, "200.1O15", IssuePlace::kCell, 1, 1,
       "第 2 行 角：转角应为数，却是“200.1O15”。"},
      {"angle missing", 2, 1, "", IssuePlace::kCell, 2, 1, "第 3 行 角：缺少转角。"},
      {"angle beyond a double", 0, 1, "1e308", IssuePlace::kCell, 0, 1, "换算为度时超出了双精度数的范围"},
      {"side not a number", 0, 2, "3OO", IssuePlace::kCell, 0, 2, "第 1 行 边长：边长应为数，却是“3OO”。"},
      {"side missing before another station", 2, 2, "", IssuePlace::kCell, 2, 2, "第 3 行 边长：缺少边长"},
      {"side after B", 3, 2, "12", IssuePlace::kCell, 3, 2, "第 4 行 边长：最后一个测站（闭合点 B）之后没有边"},
      // Each control character by its name, where it likely came from.
      {"a line end in a name", 1, 0, "P\n1", IssuePlace::kCell, 1, 0, "第 2 行 点号：含有换行符 LF（代码 10）"},
      {"a tab in a remark", 2, 3, "对\t中", IssuePlace::kCell, 2, 3, "第 3 行 备注：含有制表符 TAB（代码 9）"},
      {"a carriage return in a name", 2, 0, "P\r2", IssuePlace::kCell, 2, 0, "含有回车符 CR（代码 13；单元格内的换行？）"},
      {"a C1 control in a name", 1, 0, "P\u00851", IssuePlace::kCell, 1, 0, "含有C1 控制字符（代码 133）"},
  };
  for (const IssueCase& c : cases) {
    SCOPED_TRACE(c.what);
    EditBook book = StationExample();
    book.rows[c.row].cells[c.column] = c.typed;
    const std::vector<CellIssue> issues = CheckBook(book);
    // Exactly one issue per case: the rest of the example stays valid, so the change raised only
    // this one.
    ASSERT_EQ(issues.size(), 1u);
    EXPECT_EQ(issues[0].place, c.place);
    EXPECT_EQ(issues[0].row, c.issue_row);
    EXPECT_EQ(issues[0].column, c.issue_column);
    EXPECT_THAT(issues[0].message, HasSubstr(c.message));
  }
}

// Known-point slots 1 and 5 hold YA and TB, as the messages show. Issues come in order: known
// points first, then settings.
TEST(EditBookTest, KnownPointsSettingsAndTheBookAsAWholeAreChecked) {
  EditBook book = StationExample();
  book.known[1] = "2000m";
  book.known[5] = "";
  book.settings["sigma-angle"] = "0";
  book.settings["sigma-distance"] = "3+x";
  book.settings["scale"] = "1:50";  // below the smallest scale --scale takes
  // Two known points and three settings are wrong, giving five issues in all.
  const std::vector<CellIssue> issues = CheckBook(book);
  ASSERT_EQ(issues.size(), 5u);
  EXPECT_EQ(issues[0].place, IssuePlace::kKnown);
  EXPECT_EQ(issues[0].row, 1u);
  EXPECT_EQ(issues[0].message, "起始点 A 的横坐标 YA 应为数，却是“2000m”。");
  EXPECT_EQ(issues[1].row, 5u);
  EXPECT_EQ(issues[1].message, "缺少闭合点 B 的外方位角 TB。");
  EXPECT_EQ(issues[2].place, IssuePlace::kSetting);
  EXPECT_EQ(issues[3].place, IssuePlace::kSetting);
  EXPECT_EQ(issues[4].place, IssuePlace::kSetting);
  // For a setting, the issue's row indexes the settings table. That is how the window finds the
  // setting to mark.
  EXPECT_EQ(Settings()[issues[4].row].key, "scale");
  EXPECT_THAT(issues[4].message, HasSubstr("比例尺"));
  EXPECT_THAT(issues[4].message, HasSubstr("“1:50”"));

  // Removing P1, P2 and B leaves A alone. Its side is cleared, so the only fault left concerns the
  // book as a whole.
  EditBook lone = StationExample();
  ReplaceRows(lone, 1, 3, {});
  lone.rows[0].cells[2].clear();
  const std::vector<CellIssue> one = CheckBook(lone);
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0].place, IssuePlace::kBook);
  EXPECT_THAT(one[0].message, HasSubstr("测站只有 1 个"));
}

// 50,000 rows, each wrong in its angle and its side. The list stops at kMaxIssues instead of
// growing with the book.
TEST(EditBookTest, ABookWrongInEveryRowListsABoundedNumberOfIssues) {
  EditBook book = StationExample();
  std::vector<EditRow> rows(50000, Row("P", "x", "y"));
  ReplaceRows(book, 1, 0, std::move(rows));
  EXPECT_EQ(CheckBook(book).size(), kMaxIssues);
}

// ---- Files ----------------------------------------------------------------------

TEST(EditBookTest, SavingAndReadingBackGivesTheSameBook) {
  // A book using every part the writer has: a head comment, all five settings, a remark, names
  // that need quoting, and a row comment.
  EditBook book = StationExample();
  book.head_comments.push_back(" 2026-12-12 外业 张三");
  book.settings = {{"grade", "一级"}, {"sigma-angle", "5"}, {"sigma-distance", "2+2"}, {"scale", "1：500"},
                   {"blunders", "总是列出"}};
  book.rows[0].cells[3] = "强制对中";
  book.rows[1].cells[0] = "P,1";
  book.rows[2].cells[0] = " \"P2\" ";
  book.rows[2].comments.push_back(" 重测");
  const std::string text = ToText(book);
  // The saved file always begins with the UTF-8 byte-order mark.
  EXPECT_EQ(text.compare(0, 3, "\xEF\xBB\xBF"), 0);
  const EditBook back = FromText(text);
  EXPECT_EQ(ToText(back), text);
  EXPECT_EQ(back.settings, book.settings);
  // The scale written with a full-width colon still reads as 1:500.
  EXPECT_EQ(OptionsOf(back).map_scale, 500.0);
  EXPECT_TRUE(OptionsOf(back).blunders);
  EXPECT_EQ(back.rows[0].cells[3], "强制对中");
  EXPECT_EQ(back.rows[1].cells[0], "P,1");
  EXPECT_EQ(back.rows[2].cells[0], " \"P2\" ");
  EXPECT_EQ(back.rows[2].comments, std::vector<std::string>{" 重测"});
  EXPECT_EQ(back.head_comments.back(), " 2026-12-12 外业 张三");

  // traverse-sheet's reader takes the saved file and reads the same values.
  std::istringstream in(text);
  // The plain field-book reader and FieldBookOf must agree, station by station, on every value
  // that counts, down to TB.
  const FieldBook read = ReadFieldBook(in, "saved.csv");
  const FieldBook cells = FieldBookOf(book);
  ASSERT_EQ(read.stations.size(), cells.stations.size());
  for (std::size_t k = 0; k < read.stations.size(); ++k) {
    EXPECT_EQ(read.stations[k].name, cells.stations[k].name);
    EXPECT_EQ(read.stations[k].angle, cells.stations[k].angle);
    EXPECT_EQ(read.stations[k].side, cells.stations[k].side);
  }
  EXPECT_EQ(read.tb, cells.tb);
}

// Names a surveyor may type that hold a separator the reader knows, a
// quote, or blanks at the ends.
const char* const kAwkwardNames[] = {"P，1", "P;1", "P,1", "P\t1", "\"P\"", " P ", "P；1", "#P"};

// Returns an empty string when saving and reading back gives the same book; otherwise it describes
// the first difference. Passing `refused` lets a book with refused cells open instead of throwing.
std::string RoundTripProblem(const EditBook& book) {
  const std::string text = ToText(book);
  std::istringstream in(text);
  std::string refused;
  EditBook back;
  try {
    back = ReadEditBook(in, "saved.csv", &refused);
  } catch (const FieldBookError& e) {
    return std::string("refused whole: ") + e.what();
  }
  // The reread book, saved again, must give the very same bytes.
  if (ToText(back) != text) return "saved again differently:\n" + ToText(back) + "\nnot\n" + text;
  std::vector<EditRow> kept;
  // Blank rows are left out on both sides, so only the order and cells of the filled rows are
  // compared.
  for (const EditRow& r : book.rows) {
    if (!r.Blank()) kept.push_back(r);
  }
  std::size_t k = 0;
  for (const EditRow& r : back.rows) {
    if (r.Blank()) continue;
    if (k >= kept.size() || r.cells != kept[k].cells) return "row " + std::to_string(k + 1) + " differs";
    ++k;
  }
  // Either list running out early means the reread book has a different number of filled rows.
  if (k != kept.size() || back.known != book.known) return "rows or known points differ";
  return {};
}

// Each awkward text goes into P1's name and P2's remark, then must survive the round trip and the
// plain reader.
TEST(EditBookTest, ANameWithAnySeparatorTheReaderKnowsReadsBackAsTyped) {
  for (const char* name : kAwkwardNames) {
    SCOPED_TRACE(name);
    EditBook book = StationExample();
    book.rows[1].cells[0] = name;
    book.rows[2].cells[3] = name;
    EXPECT_EQ(RoundTripProblem(book), "");
    // traverse-sheet takes it too, with the name as typed.
    std::istringstream in(ToText(book));
    FieldBook read;
    // Names that hold a tab are checked only through the editor's own reader.
    if (std::string(name).find('\t') == std::string::npos) {
      ASSERT_NO_THROW(read = ReadFieldBook(in, "saved.csv"));
      EXPECT_EQ(read.stations[1].name, name);
      EXPECT_EQ(read.stations[2].remark, name);
    }
  }
}

// The property: whatever a book holds, saving it and reading it back gives
// it again. Over the fuzz target's seed books and the test books, each also
// with every name replaced by an awkward one.
TEST(EditBookTest, EverySavedBookReadsBackEqual) {
  // Every .csv in the fuzz target's seed folder and in the test data folder. Files that are not
  // field books are skipped below.
  std::vector<std::filesystem::path> files;
  for (const std::string& dir : {std::string(TRAVERSE_FUZZ_BOOKS_DIR), test::DataPath("")}) {
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
      if (entry.path().extension() == ".csv") files.push_back(entry.path());
    }
  }
  ASSERT_GT(files.size(), 4u);
  std::size_t books = 0;
  for (const auto& file : files) {
    SCOPED_TRACE(file.string());
    std::ifstream in(file, std::ios::binary);
    std::string refused;
    EditBook book;
    try {
      book = ReadEditBook(in, file.filename().string(), &refused);
    } catch (const FieldBookError&) {
      // Only a whole-book refusal throws here. Cell mistakes go into `refused` and the book is
      // still tested.
      continue;  // no field book at all: nothing to save
    }
    ++books;
    EXPECT_EQ(RoundTripProblem(book), "");
    std::size_t k = 0;
    // `k` advances once per row, so a row's name and remark take neighbouring entries of the list.
    // For example, row 0 gets entries 0 and 1, and row 1 gets entries 1 and 2.
    for (std::size_t r = 0; r < book.rows.size(); ++r) {
      book.rows[r].cells[0] = kAwkwardNames[k++ % std::size(kAwkwardNames)];
      book.rows[r].cells[3] = kAwkwardNames[k % std::size(kAwkwardNames)];
    }
    EXPECT_EQ(RoundTripProblem(book), "");
  }
  EXPECT_GT(books, 2u);
}

// A book read in Chinese keywords with CRLF line ends is saved byte for byte as it came, plus the
// byte-order mark.
TEST(EditBookTest, SavingKeepsTheBooksOwnKeywordsAndLineEnds) {
  const std::string chinese =
      "起始点,1000,2000,45.3000\r\n闭合点,258.486,1644.722,186.4530\r\n角,右角\r\n"
      "测站,A,150.2000,300\r\n测站,B,160.0010\r\n";
  const std::string saved = ToText(FromText(chinese));
  EXPECT_EQ(saved, "\xEF\xBB\xBF" + chinese);
  const std::string english = "start,1,2,3\nend,4,5,6\nstation,A,1,2\nstation,B,1\n";
  EXPECT_EQ(ToText(FromText(english)), "\xEF\xBB\xBF" + english);
}

// Whether the first row is in Chinese is read from the bytes where they are
// plain ASCII, and decoded otherwise: every shape of a book's head says it.
TEST(EditBookTest, TheFirstRowsLanguageIsFoundWhateverComesBeforeIt) {
  // Starts at the first comma, so each case supplies its own first keyword ahead of it.
  const std::string rows = ",1,2,3\nend,4,5,6\nstation,A,1,2\nstation,B,1\n";
  const std::string zh = "起始点,1,2,3\n闭合点,4,5,6\n测站,A,1,2\n测站,B,1\n";
  struct Case {
    const char* what;
    std::string text;
    bool chinese;
  };
  const Case cases[] = {
      {"English", "start" + rows, false},
      {"Chinese", zh, true},
      {"Chinese after a byte-order mark", "\xEF\xBB\xBF" + zh, true},
      {"English after a Chinese comment and blank lines", "# 外业\n\n  \t\nstart" + rows, false},
      {"Chinese after an ASCII comment", "# field\n" + zh, true},
      {"Chinese with CR line ends only", "# a\r起始点,1,2,3\r闭合点,4,5,6\r测站,A,1,2\r测站,B,1\r", true},
      {"English with CR line ends only", "# a\rstart,1,2,3\rend,4,5,6\rstation,A,1,2\rstation,B,1\r", false},
      {"Chinese in GB18030", "\xC6\xF0\xCA\xBC\xB5\xE3,1,2,3\n\xB1\xD5\xBA\xCF\xB5\xE3,4,5,6\n"
                             "\xB2\xE2\xD5\xBE,A,1,2\n\xB2\xE2\xD5\xBE,B,1\n", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const EditBook book = FromText(c.text);
    EXPECT_EQ(book.chinese_keywords, c.chinese);
    // Both station rows are found in every case, so the head was read past correctly whatever its
    // shape.
    EXPECT_EQ(book.rows.size(), 2u);
  }
}

// The book refuses what the command line refuses, in its words: both read
// through the settings table.
TEST(EditBookTest, ASettingIsRefusedAsTheCommandLineRefusesIt) {
  // Values the settings table refuses, one per case: out of range, an unknown grade, or an unknown
  // answer.
  const struct {
    const char* key;
    const char* text;
  } cases[] = {
      {"sigma-angle", "1e-300"}, {"sigma-angle", "1e308"},      {"sigma-angle", "0.001"},
      {"sigma-distance", "3+1e9"}, {"sigma-distance", "1e-300+0"}, {"scale", "1:50"},
      {"grade", "四级"},          {"blunders", "也许"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " " + c.text);
    EditBook book = StationExample();
    book.settings[c.key] = c.text;
    const std::vector<CellIssue> issues = CheckBook(book);
    ASSERT_EQ(issues.size(), 1u);
    EXPECT_EQ(issues[0].place, IssuePlace::kSetting);
    const Setting& setting = Settings()[issues[0].row];
    EXPECT_EQ(setting.key, c.key);
    // ApplySetting on fresh options gives the command line's refusal words. The book's message
    // must contain these same words.
    SheetOptions options;
    const std::string words = ApplySetting(setting, c.text, options);
    EXPECT_FALSE(words.empty());
    EXPECT_THAT(issues[0].message, HasSubstr(words));
  }
}

TEST(EditBookTest, SettingsReadFromRowsInEitherLanguageAndFromOldComments) {
  const std::string rows = "起始点,1000,2000,45.3000\n闭合点,258.486,1644.722,186.4530\n等级,一级\n测角中误差,5\n"
                           "测站,A,150.2000,300\n测站,P1,200.1015,250.5\n测站,P2,170.4530,280.25\n测站,B,160.0010\n";
  const std::string english = "start,1000,2000,45.3000\nend,258.486,1644.722,186.4530\ngrade,一级\nsigma-angle,5\n"
                              "station,A,150.2000,300\nstation,P1,200.1015,250.5\nstation,P2,170.4530,280.25\n"
                              "station,B,160.0010\n";
  const std::string comments = "# 等级：一级\n# 测角中误差（秒）：5\nstart,1000,2000,45.3000\n"
                               "end,258.486,1644.722,186.4530\nstation,A,150.2000,300\nstation,P1,200.1015,250.5\n"
                               "station,P2,170.4530,280.25\nstation,B,160.0010\n";
  // The same settings as keyword rows in either language, or as comments in the older form.
  for (const std::string& text : {rows, english, comments}) {
    SCOPED_TRACE(text);
    const EditBook book = FromText(text);
    EXPECT_EQ(book.SettingOf("grade"), "一级");
    EXPECT_EQ(book.SettingOf("sigma-angle"), "5");
    // Setting comments are taken as settings and not kept as head comments.
    EXPECT_TRUE(book.head_comments.empty());
    EXPECT_EQ(OptionsOf(book).sigma_angle_sec, 5.0);
    EXPECT_TRUE(EvaluateBook(book).Ok());
  }
  // Saving and rereading keeps the settings read from rows.
  EXPECT_EQ(FromText(ToText(FromText(rows))).settings, FromText(rows).settings);
}

TEST(EditBookTest, RightAnglesAndRemarksAreTheFieldBooksOwnCells) {
  EditBook book = StationExample();
  book.angle_kind = AngleKind::kRight;
  book.rows[3].cells[3] = "闭合点, 已复测";  // a remark on B, which has no side
  const std::string text = ToText(book);
  // The angle kind is saved as a row of its own. B's remark follows an empty side cell and is
  // quoted because it holds a comma.
  EXPECT_NE(text.find("\nangle,right\n"), std::string::npos);
  EXPECT_NE(text.find("\nstation,B,160.0010,,\"闭合点, 已复测\"\n"), std::string::npos);
  std::istringstream in(text);
  const FieldBook read = ReadFieldBook(in, "right.csv");
  EXPECT_EQ(read.angle_kind, AngleKind::kRight);
  EXPECT_EQ(read.stations[3].remark, "闭合点, 已复测");
  EXPECT_EQ(FromText(text).angle_kind, AngleKind::kRight);
}

TEST(EditBookTest, CommentsAreKeptWhateverTheEncoding) {
  // "# 测站\n" then the example, as UTF-16LE with its byte-order mark.
  const std::string utf8 = "# 测站\nstart,1000,2000,45.3000\nend,258.486,1644.722,186.4530\n"
                           "station,A,150.2000,300\n# 补测\nstation,B,160.0010\n";
  // Built from the same text as `utf8`. Each UTF-16 unit is written low byte first after the FF FE
  // mark.
  std::u16string wide = u"# 测站\nstart,1000,2000,45.3000\nend,258.486,1644.722,186.4530\n"
                        u"station,A,150.2000,300\n# 补测\nstation,B,160.0010\n";
  std::string bytes = "\xFF\xFE";
  for (const char16_t c : wide) {
    bytes += static_cast<char>(c & 0xFF);
    bytes += static_cast<char>(c >> 8);
  }
  for (const std::string& text : {utf8, bytes}) {
    const EditBook book = FromText(text);
    // A comment before the first keyword row belongs to the head. A comment after A's row is kept
    // on A's row, not on B's.
    EXPECT_EQ(book.head_comments, std::vector<std::string>{" 测站"});
    ASSERT_EQ(book.rows.size(), 2u);
    EXPECT_EQ(book.rows[0].comments, std::vector<std::string>{" 补测"});
  }
}

TEST(EditBookTest, WarningsMarkTheirCellAndTheBookStillComputes) {
  EditBook book = StationExample();
  // With the blank row at 1, P1 moves to row 2 and P2 to row 3.
  ReplaceRows(book, 1, 0, {EditRow()});  // a gap: the warning still finds its row
  book.rows[2].cells[1] = "200.1075";    // 75 seconds
  book.rows[3].cells[0] = "A";           // a name used twice
  const BookResult result = EvaluateBook(book);
  ASSERT_TRUE(result.Ok());
  ASSERT_GE(result.warnings.size(), 2u);
  // The warnings must name these exact cells: P1's angle, whose seconds are 75, and the second use
  // of the name A.
  bool seconds = false, twice = false;
  for (const CellIssue& w : result.warnings) {
    seconds = seconds || (w.place == IssuePlace::kCell && w.row == 2 && w.column == 1);
    twice = twice || (w.place == IssuePlace::kCell && w.row == 3 && w.column == 0);
    EXPECT_THAT(w.message, ::testing::StartsWith("第 "));
  }
  EXPECT_TRUE(seconds);
  EXPECT_TRUE(twice);
}

TEST(EditBookTest, AWarnedCellIsStillWarnedWhileAnotherIsRefused) {
  EditBook book = StationExample();
  // The minutes part 60 only warns. The letter O in the side is refused, so the book fails but
  // still reports its warning.
  book.rows[0].cells[1] = "150.6000";  // 60 minutes: a warning
  book.rows[1].cells[2] = "25O.5";     // a refusal
  const BookResult result = EvaluateBook(book);
  ASSERT_FALSE(result.Ok());
  ASSERT_FALSE(result.warnings.empty());
  EXPECT_EQ(result.warnings[0].place, IssuePlace::kCell);
  EXPECT_EQ(result.warnings[0].row, 0u);
  EXPECT_EQ(result.warnings[0].column, static_cast<std::size_t>(BookColumn::kAngle));
}

// A large book, its rows moved straight into their chunks, reads, checks and
// computes as a small one: the refusals and warnings at the same cells.
TEST(EditBookTest, ALargeBookIsCheckedAndComputedAsASmallOne) {
  // 25,000 stations, each with a 180° angle and a 100 m side, except the last, which has no side.
  constexpr std::size_t kStations = 25000;
  std::string text = "start,0,0,45.0000\nend,0,0,0\n";
  for (std::size_t k = 0; k < kStations; ++k) {
    text += "station,P" + std::to_string(k) + ",180.0000" + (k + 1 < kStations ? ",100\n" : "\n");
  }
  EditBook book = FromText(text);
  ASSERT_EQ(book.rows.size(), kStations);
  // Names are sampled at every 511th row, which confirms the rows kept their order.
  for (std::size_t k = 0; k < kStations; k += 511) ASSERT_EQ(book.rows[k].cells[0], "P" + std::to_string(k));
  EXPECT_EQ(book.rows.Filled(), kStations);
  // B where a straight line of sides ends, so that the book closes.
  const double far = 100.0 * (kStations - 1) / std::sqrt(2.0);
  book.known[3] = book.known[4] = std::to_string(far);
  book.known[5] = "225.0000";
  book.rows[20000].cells[1] = "180.0075";  // 75 seconds: a warning
  const BookResult computed = EvaluateBook(book);
  ASSERT_TRUE(computed.Ok()) << (computed.issues.empty() ? computed.failure : computed.issues[0].message);
  // Only the one planted warning, at row 20,000, may appear.
  ASSERT_EQ(computed.warnings.size(), 1u) << computed.warnings.back().message;
  EXPECT_EQ(computed.warnings[0].row, 20000u);
  EXPECT_EQ(computed.table.points.size(), kStations);

  book.rows[30].cells[2] = "1O0";  // a refusal far from the warning
  // The book is moved into EvaluateBook. The refusal at row 30 must not hide the warning at row
  // 20,000.
  const BookResult refused = EvaluateBook(std::move(book));
  ASSERT_FALSE(refused.Ok());
  ASSERT_EQ(refused.issues.size(), 1u);
  EXPECT_EQ(refused.issues[0].row, 30u);
  EXPECT_EQ(refused.issues[0].column, static_cast<std::size_t>(BookColumn::kSide));
  ASSERT_EQ(refused.warnings.size(), 1u);
  EXPECT_EQ(refused.warnings[0].row, 20000u);
}

// The strict reader's message names the file and the line and column of the bad cell "1x".
TEST(EditBookTest, OpeningKeepsTheReadersMessage) {
  std::istringstream in("start,1,2,3\nend,1,2,3\nstation,A,1x,2\nstation,B,1\n");
  EXPECT_THAT([&] { ReadEditBook(in, "bad.csv"); },
              ::testing::ThrowsMessage<FieldBookError>(HasSubstr("文件 bad.csv 第 3 行第 3 列")));
}

// The book is saved with a bad angle and a missing side. Opening it strictly throws at the first
// refused cell.
TEST(EditBookTest, ABookSavedWithAMistakeOpensAgainWithItsCellRefused) {
  EditBook book = StationExample();
  book.rows[1].cells[1] = "200.1O15";
  book.rows[2].cells[2] = "";  // and a side missing
  book.rows[2].comments.push_back(" 待补测");
  const std::string text = ToText(book);
  std::istringstream strict(text);
  EXPECT_THAT([&strict] { (void)ReadEditBook(strict, "saved.csv"); },
              ThrowsMessage<FieldBookError>(HasSubstr("文件 saved.csv 第 5 行第 3 列")));

  std::istringstream in(text);
  std::string refused;
  // With `refused` given, the same text opens: it keeps the message, saves back unchanged, and
  // CheckBook finds both mistakes.
  const EditBook back = ReadEditBook(in, "saved.csv", &refused);
  EXPECT_THAT(refused, HasSubstr("文件 saved.csv 第 5 行第 3 列"));
  EXPECT_EQ(ToText(back), text);
  const std::vector<CellIssue> issues = CheckBook(back);
  ASSERT_EQ(issues.size(), 2u);
  EXPECT_EQ(issues[0].row, 1u);
  EXPECT_EQ(issues[1].row, 2u);

  // What has no field book's shape is still refused.
  for (const char* text2 : {"x,y\n1,2\n", "station,A,1,2\n", "start,1,2,3\n\"open\n"}) {
    std::istringstream other(text2);
    std::string why;
    EXPECT_THAT([&] { (void)ReadEditBook(other, "other.csv", &why); },
                ThrowsMessage<FieldBookError>(HasSubstr("文件 other.csv")))
        << text2;
  }
}

// ---- Results -----------------------------------------------------------------------

TEST(EditBookTest, ResultsAreTheSheetsAndBlankRowsAreGaps) {
  std::ifstream in(test::DataPath("station-example.csv"), std::ios::binary);
  // The reference result, computed straight from the file by the sheet's own path.
  const SheetTable expected = ComputeSheet(ReadFieldBook(in, "x"), SheetOptions());

  EditBook book = StationExample();
  ReplaceRows(book, 2, 0, {EditRow()});  // a gap between P1 and P2
  book.rows.emplace_back();              // and one after B
  const BookResult result = EvaluateBook(book);
  ASSERT_TRUE(result.Ok()) << (result.issues.empty() ? result.failure : result.issues[0].message);
  // Blank rows add no points: the count matches the book without gaps.
  ASSERT_EQ(result.table.points.size(), expected.points.size());
  // Bit for bit: the same functions on the same texts.
  for (std::size_t k = 0; k < expected.points.size(); ++k) {
    EXPECT_EQ(result.table.points[k].x_m, expected.points[k].x_m);
    EXPECT_EQ(result.table.points[k].y_m, expected.points[k].y_m);
  }
  EXPECT_EQ(result.table.summary.relative_text, expected.summary.relative_text);
}

TEST(EditBookTest, AComputationThatCannotBeDoneSaysWhy) {
  EditBook book = StationExample();
  // Every side that is present becomes 0. Each cell still passes its check, so the issue list
  // stays empty, but the computation fails and says why in `failure`.
  for (std::size_t r = 0; r < book.rows.size(); ++r) {
    if (!book.rows[r].cells[2].empty()) book.rows[r].cells[2] = "0";
  }
  const BookResult result = EvaluateBook(book);
  EXPECT_TRUE(result.issues.empty());
  EXPECT_FALSE(result.failure.empty());
  EXPECT_FALSE(result.Ok());
}

}  // namespace
}  // namespace traverse
