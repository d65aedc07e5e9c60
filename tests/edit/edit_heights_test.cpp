// The height rows as the book window edits them: their cells' messages, the
// mode cells, the file round trip (the saved book reads to the same heights
// in traverse-sheet's reader) and the marks on the rows after computing.
#include "edit/edit_heights.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>

#include "book/field_book.h"
#include "edit/edit_book.h"

namespace traverse {
namespace {

using ::testing::HasSubstr;

// The guide's two-side traverse A–导1–B: side 1 by vertical angles over a
// horizontal distance, side 2 by zenith distances over slope distances with
// its SIDE left empty (taken from the sights).
constexpr const char* kBook =
    "start,1000,1000,0.0000,50.000\n"
    "end,950.010,1099.980,180.0010,52.330\n"
    "高程等级,图根\n"
    "distance,horizontal\n"
    "trig,A,导1,0.4550,100,1.500,1.600\n"
    "trig,导1,A,-0.4410,100,1.550,1.500\n"
    "距离,斜距\n"
    "竖直角,天顶距\n"
    "trig,导1,B,88.4114,50.0131,1.450,1.500\n"
    "三角高程,B,导1,91.1359,50.0116,1.480,1.500\n"
    "dh,A,导1,1.234\n"
    "station,A,90.0000,100\n"
    "station,导1,270.0000,\n"
    "station,B,180.0000\n";

// Reads the text into the window's book as if opened from "heights.csv". When `refused` is given
// it gets the reader's message, and the book still opens with its cells as written (see the
// refused-book test).
EditBook FromText(const std::string& text, std::string* refused = nullptr) {
  std::istringstream in(text);
  return ReadEditBook(in, "heights.csv", refused);
}

// Saves through the window's writer into a string, so tests can compare the saved bytes exactly.
std::string ToText(const EditBook& book) {
  std::ostringstream out;
  WriteEditBook(book, out);
  return out.str();
}

// Computes the text the way traverse-sheet does: the plain field-book reader, then the sheet with
// default options. This is the reference that the window's own computation must match.
SheetTable SheetOf(const std::string& text) {
  std::istringstream in(text);
  return ComputeSheet(ReadFieldBook(in, "saved.csv"), SheetOptions());
}

// Copies the given cells into the row's first columns by position and leaves the rest at their
// defaults. It builds level rows too (see the cell cases and the paste test), since both lists
// hold the same row type.
HeightEditRow Trig(std::vector<std::string> cells) {
  HeightEditRow row;
  for (std::size_t c = 0; c < cells.size(); ++c) row.cells[c] = std::move(cells[c]);
  return row;
}

TEST(EditHeights, ABookWithHeightsOpensSavesAndReadsToTheSameHeights) {
  const EditBook edit = FromText(kBook);
  // Four trig rows: the two `trig` lines and the `三角高程` line all count, and the single `dh` line
  // gives the one level row.
  ASSERT_EQ(edit.heights.trig.size(), 4u);
  ASSERT_EQ(edit.heights.level.size(), 1u);
  EXPECT_EQ(edit.heights.start_h, "50.000");
  EXPECT_EQ(edit.heights.end_h, "52.330");
  // Mode cells where the mode changes, and only there.
  EXPECT_EQ(edit.heights.trig[0].cells[7], "平距");
  EXPECT_EQ(edit.heights.trig[1].cells[7], "");
  EXPECT_EQ(edit.heights.trig[2].cells[6], "天顶距");
  EXPECT_EQ(edit.heights.trig[2].cells[7], "斜距");
  EXPECT_EQ(edit.heights.trig[3].cells[6], "");
  // The side the reader took from the sights stays empty, as typed.
  EXPECT_EQ(edit.rows[1].cells[2], "");

  const std::string saved = ToText(edit);
  // The empty side of 导1 is saved with no trailing comma, just as the book typed it.
  EXPECT_THAT(saved, HasSubstr("station,导1,270.0000\n"));
  EXPECT_THAT(saved, HasSubstr("start,1000,1000,0.0000,50.000\n"));
  const SheetTable original = SheetOf(kBook);
  const SheetTable reread = SheetOf(saved);
  ASSERT_TRUE(original.heights) << original.heights_failure;
  ASSERT_TRUE(reread.heights) << reread.heights_failure;
  ASSERT_EQ(reread.heights->points.size(), original.heights->points.size());
  for (std::size_t k = 0; k < original.heights->points.size(); ++k) {
    // The heights are compared exactly, so the saved numbers must be the typed text, not
    // reformatted values.
    EXPECT_EQ(reread.heights->points[k].h_m, original.heights->points[k].h_m) << k;
  }
  EXPECT_EQ(reread.points[1].side_m, original.points[1].side_m);
  // The window computes what traverse-sheet computes of the file.
  const BookResult result = EvaluateBook(edit);
  ASSERT_TRUE(result.Ok()) << (result.issues.empty() ? result.failure : result.issues.front().message);
  ASSERT_TRUE(result.table.heights) << result.table.heights_failure;
  for (std::size_t k = 0; k < original.heights->points.size(); ++k) {
    EXPECT_EQ(result.table.heights->points[k].h_m, original.heights->points[k].h_m) << k;
  }
  EXPECT_EQ(result.table.heights->notes, original.heights->notes);
  // And the saved file opens to the same rows.
  const EditBook again = FromText(saved);
  // Reading the saved text and saving it again must give the same bytes, so a second round trip
  // changes nothing.
  EXPECT_EQ(ToText(again), saved);
}

TEST(EditHeights, AModeCellHoldsForTheRowsBelowAndAModeRowAloneIsKept) {
  EditHeights h;
  h.start_h = "10";
  h.trig = {Trig({"", "", "", "", "", "", "天顶距"}), Trig({"A", "B", "89.5", "100", "1.5", "1.5"}),
            Trig({"B", "A", "90.1", "100", "1.5", "1.5", "", "平距"}), Trig({"B", "A", "-0.1", "100", "1.5", "1.5", "竖直角"})};
  // The first row holds only a mode cell, so it yields no height row but sets zenith for the rows
  // below. That is why four grid rows give three.
  const HeightRows rows = HeightRowsOf(h);
  ASSERT_EQ(rows.trig.size(), 3u);
  // No distance mode has been typed yet, so the row takes slope. Row 1 then switches to horizontal
  // while keeping zenith, and row 2 switches to angle while keeping horizontal.
  EXPECT_EQ(rows.trig[0].vertical_mode, VerticalMode::kZenith);
  EXPECT_EQ(rows.trig[0].distance_mode, DistanceMode::kSlope);
  EXPECT_EQ(rows.trig[1].vertical_mode, VerticalMode::kZenith);
  EXPECT_EQ(rows.trig[1].distance_mode, DistanceMode::kHorizontal);
  EXPECT_EQ(rows.trig[2].vertical_mode, VerticalMode::kAngle);
  EXPECT_EQ(rows.trig[2].distance_mode, DistanceMode::kHorizontal);
  // Height row 1 comes from grid index 2, so its line is that index counted from one.
  EXPECT_EQ(rows.trig[1].line, 3u);  // the grid's row, for the sheet's messages
  const std::vector<std::vector<std::string>> file = HeightFileRows(h, true);
  // Three data rows plus three mode lines. The mode-only row becomes the first mode line, and the
  // later mode cells become lines ahead of their rows.
  ASSERT_EQ(file.size(), 6u);
  EXPECT_EQ(file[0], (std::vector<std::string>{"竖直角", "天顶距"}));
  EXPECT_EQ(file[2], (std::vector<std::string>{"距离", "平距"}));
  EXPECT_EQ(file[3][0], "三角高程");
}

// One cell case: the list the row goes in, its cells, and the list, row, column and message
// fragment the first issue must carry.
struct CellCase {
  const char* what;
  HeightList list;
  std::vector<std::string> cells;
  bool known;
  std::size_t column;
  const char* message;
};

TEST(EditHeights, EachCellIsCheckedInTheReadersWords) {
  const CellCase cases[] = {
      {"vertical angle not an angle", HeightList::kTrig, {"A", "B", "abc", "100", "1.5", "1.6"}, false, 2,
       "三角高程第 1 行 竖直角：竖直角应为 DDD.MMSS 形式的角度，却是“abc”。"},
      {"zenith named after its mode cell", HeightList::kTrig, {"A", "B", "abc", "100", "1.5", "1.6", "天顶距"}, false,
       2, "天顶距应为 DDD.MMSS"},
      {"slope distance mistyped", HeightList::kTrig, {"A", "B", "1.2", "1OO", "1.5", "1.6"}, false, 3,
       "三角高程第 1 行 距离：斜距应为数"},
      {"target height missing", HeightList::kTrig, {"A", "B", "1.2", "100", "1.5", ""}, false, 5, "缺少觇标高"},
      {"both ends one point", HeightList::kTrig, {"A", "A", "1.2", "100", "1.5", "1.6"}, false, 1,
       "起点与终点是同一点"},
      {"an unknown mode", HeightList::kTrig, {"A", "B", "1.2", "100", "1.5", "1.6", "", "倾斜"}, false, 7,
       "距离的种类应为 slope 或 horizontal"},
      {"a line end in a name", HeightList::kTrig, {"A\n", "B", "1.2", "100", "1.5", "1.6"}, false, 0, "含有换行符"},
      {"levelled difference missing", HeightList::kLevel, {"A", "B", ""}, false, 2, "高差第 1 行 高差：缺少高差。"},
      {"levelled difference mistyped", HeightList::kLevel, {"A", "B", "+1.2.3"}, false, 2, "高差应为数"},
  };
  for (const CellCase& c : cases) {
    EditHeights h;
    // Each case checks a book holding just that one row, so the first issue must be at row 0.
    h.Rows(c.list).push_back(Trig(c.cells));
    const std::vector<HeightIssue> issues = CheckHeights(h, 100);
    ASSERT_FALSE(issues.empty()) << c.what;
    EXPECT_EQ(issues.front().list, c.list) << c.what;
    EXPECT_EQ(issues.front().row, 0u) << c.what;
    EXPECT_EQ(issues.front().column, c.column) << c.what;
    EXPECT_THAT(issues.front().message, HasSubstr(c.message)) << c.what;
  }
  EditHeights known;
  // The letter O typed for zero in the end height. The issue is marked known and placed at row 1,
  // the end's height, not at any list row.
  known.end_h = "5O.1";
  const std::vector<HeightIssue> issues = CheckHeights(known, 100);
  ASSERT_EQ(issues.size(), 1u);
  EXPECT_TRUE(issues[0].known);
  EXPECT_EQ(issues[0].row, 1u);
  EXPECT_THAT(issues[0].message, HasSubstr("闭合点 B 的高程 HB"));
  // Through the book's check, at the heights' places.
  EditBook book = FromText(kBook);
  // A comma typed in the instrument-height cell of trig row 1. The book's check reports it at the
  // same row and column of the trig list.
  book.heights.trig[1].cells[4] = "1,55";
  const std::vector<CellIssue> all = CheckBook(book);
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0].place, IssuePlace::kTrigCell);
  EXPECT_EQ(all[0].row, 1u);
  EXPECT_EQ(all[0].column, 4u);
}

TEST(EditHeights, ABookRefusedForAHeightCellOpensAsWrittenAndSavesAsItWas) {
  std::string text = kBook;
  // The letter l replaces the digit 1 in the back sight's vertical angle, which makes the strict
  // reader refuse the book.
  text.replace(text.find("-0.4410"), 7, "-0.44l0");
  std::string refused;
  const EditBook edit = FromText(text, &refused);
  EXPECT_THAT(refused, HasSubstr("竖直角"));
  ASSERT_EQ(edit.heights.trig.size(), 4u);
  EXPECT_EQ(edit.heights.trig[1].cells[2], "-0.44l0");
  // A refused book keeps the mode cell as the file wrote it, "horizontal", where the readable book
  // shows 平距.
  EXPECT_EQ(edit.heights.trig[0].cells[7], "horizontal");
  EXPECT_EQ(edit.heights.trig[2].cells[6], "天顶距");
  EXPECT_EQ(edit.heights.start_h, "50.000");
  EXPECT_EQ(edit.heights.level.size(), 1u);
  const std::vector<CellIssue> issues = CheckBook(edit);
  ASSERT_FALSE(issues.empty());
  EXPECT_EQ(issues[0].place, IssuePlace::kTrigCell);
  EXPECT_EQ(issues[0].column, 2u);
  // Mended in the grid, the book computes the heights of the good file.
  EditBook mended = edit;
  mended.heights.trig[1].cells[2] = "-0.4410";
  const BookResult result = EvaluateBook(mended);
  ASSERT_TRUE(result.Ok()) << (result.issues.empty() ? result.failure : result.issues.front().message);
  ASSERT_TRUE(result.table.heights);
  EXPECT_EQ(result.table.heights->points[2].h_m, SheetOf(kBook).heights->points[2].h_m);
}

TEST(EditHeights, RowsOffTheTraverseAreRefusedAndAFailedReciprocalIsWarnedWhileThePlaneStands) {
  EditBook off = FromText(kBook);
  // Pointing the level row at A–B joins two points that are not neighbours on the traverse. The
  // plane result stands, but the heights table is dropped.
  off.heights.level[0].cells[1] = "B";
  const BookResult a = EvaluateBook(off);
  ASSERT_TRUE(a.Ok());
  EXPECT_FALSE(a.table.heights);
  ASSERT_EQ(a.height_failures.size(), 2u);
  EXPECT_EQ(a.height_failures[0].place, IssuePlace::kLevelCell);
  EXPECT_THAT(a.height_failures[0].message, HasSubstr("不是导线上相邻的两点"));

  // The back sight of side 1 off by 5′: its difference far over 80√D.
  EditBook far = FromText(kBook);
  // With the level row cleared, only the reciprocal trig pair of side 1 decides the warning.
  far.heights.level.clear();
  // In DDD.MMSS, 0.4410 is 0°44′10″ and 0.4910 is 0°49′10″, so the back sight is 5′ larger.
  far.heights.trig[1].cells[2] = "-0.4910";
  const BookResult b = EvaluateBook(far);
  ASSERT_TRUE(b.Ok());
  ASSERT_TRUE(b.table.heights) << b.table.heights_failure;
  std::vector<std::size_t> warned;
  for (const CellIssue& w : b.warnings) {
    if (w.place == IssuePlace::kTrigCell) {
      warned.push_back(w.row);
      EXPECT_EQ(w.column, 2u);
      EXPECT_THAT(w.message, HasSubstr("超过限差"));
    }
  }
  // Both rows of the reciprocal pair are warned, each at its vertical-angle cell.
  EXPECT_EQ(warned, (std::vector<std::size_t>{0, 1}));
}

TEST(EditHeights, ASideTakenFromSightsThatCannotBeComputedNamesItsStation) {
  EditBook book = FromText(kBook);
  // A negative slope distance on the row for 导1–B leaves station 导1 with no side to take from its
  // sights. The whole evaluation then fails with a message naming the station and the row, not a
  // cell issue.
  book.heights.trig[2].cells[3] = "-50.0131";
  const BookResult result = EvaluateBook(book);
  EXPECT_TRUE(result.issues.empty());
  EXPECT_THAT(result.failure, HasSubstr("测站 “导1” 的边长取自三角高程观测，但第 3 行的三角高程"));
  // With the side typed, the plane table stands and the heights say why not.
  book.rows[1].cells[2] = "50.000";
  const BookResult typed = EvaluateBook(book);
  ASSERT_TRUE(typed.Ok()) << typed.failure;
  EXPECT_THAT(typed.table.heights_failure, HasSubstr("第 3 行的三角高程"));
}

TEST(EditHeights, APastedBlockSkipsItsHeadingAndDropsCellsBeyondTheList) {
  EditHeights h;
  h.level.push_back(Trig({"A", "B", "1"}));
  const HeightPastePlan plan =
      PlanHeightPaste(h, HeightList::kLevel, 0, 0, {{"起点", "终点", "高差"}, {"A", "导1", " 1.234 ", "水准"}, {"导1", "B", "1.1"}});
  EXPECT_EQ(plan.first, 0u);
  // The block covers the one existing level row at row 0 and adds one after it, so count is 1
  // while rows holds 2.
  EXPECT_EQ(plan.count, 1u);
  ASSERT_EQ(plan.rows.size(), 2u);
  EXPECT_EQ(plan.rows[0].cells[1], "导1");
  EXPECT_EQ(plan.rows[0].cells[2], "1.234");
  EXPECT_TRUE(plan.clipped);
  // Pasting at column 2 of an empty trig list covers no existing row, and the four cells fill
  // columns 2 to 5.
  const HeightPastePlan trig = PlanHeightPaste(h, HeightList::kTrig, 0, 2, {{"0.4550", "100", "1.5", "1.6"}});
  EXPECT_EQ(trig.count, 0u);
  EXPECT_EQ(trig.rows[0].cells[2], "0.4550");
  EXPECT_EQ(trig.rows[0].cells[5], "1.6");
  EXPECT_FALSE(trig.clipped);
}

}  // namespace
}  // namespace traverse
