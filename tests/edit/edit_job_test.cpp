// A control job in the book window's model: the known-point table, the
// traverse list, 坐标反算, the checks and the round trip through the file
// traverse-sheet reads.
#include "edit/edit_job.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "book/job.h"

namespace traverse {
namespace {

using ::testing::HasSubstr;

// A closed square from GP1 oriented on GP2, an open traverse from its P2, and
// a connecting traverse typed by numbers with a height, as traverse-sheet
// reads them.
const char* const kJob =
    "project,一号路图根控制\n"
    "grade,图根\n"
    "known,GP1,3456000,512000,45.12\n"
    "known,GP2,3456200,511900\n"
    "traverse,closed,一号路闭合\n"
    "start,GP1,GP2\n"
    "station,GP1,45-00-00,200.004\n"
    "station,P1,90°00′05″,199.996\n"
    "station,P2,89.5950,200.010\n"
    "station,P3,90°00'10\",199.990,东南角\n"
    "station,GP1,90.0000\n"
    "traverse,open\n"
    "start,P2,P1\n"
    "station,P2,180.0000,100\n"
    "station,Z1\n"
    "traverse,connecting,三号\n"
    "start,1000,2000,30,12.5\n"
    "end,1100,2200,120\n"
    "station,A,180,100\n"
    "station,Q,270,100\n"
    "station,B,0\n";

EditBook Read(const std::string& text) {
  std::istringstream in(text);
  return ReadEditBook(in, "job.csv");
}

std::string Text(const EditBook& book) {
  std::ostringstream out;
  WriteEditBook(book, out);
  return out.str();
}

Job Computed(const std::string& text) {
  std::istringstream in(text);
  return ComputeJob(ReadFieldBook(in, "job.csv"));
}

EditRow Row(std::string name, std::string angle, std::string side) {
  EditRow row;
  row.cells = {std::move(name), std::move(angle), std::move(side), ""};
  return row;
}

EditKnownRow Known(std::string name, std::string x, std::string y, std::string h = "") {
  EditKnownRow row;
  row.cells = {std::move(name), std::move(x), std::move(y), std::move(h)};
  return row;
}

void ExpectSameControl(const Job& a, const Job& b) {
  ASSERT_EQ(a.control.size(), b.control.size());
  for (std::size_t i = 0; i < a.control.size(); ++i) {
    SCOPED_TRACE(a.control[i].name);
    EXPECT_EQ(a.control[i].name, b.control[i].name);
    EXPECT_EQ(a.control[i].x, b.control[i].x);
    EXPECT_EQ(a.control[i].y, b.control[i].y);
    EXPECT_EQ(a.control[i].h, b.control[i].h);
    EXPECT_EQ(a.control[i].traverse, b.control[i].traverse);
  }
}

TEST(EditJob, OpensAJobAndSavesItSoTheSheetComputesTheSame) {
  const EditBook book = Read(kJob);
  const EditJob* job = JobOf(book);
  ASSERT_NE(job, nullptr);
  ASSERT_EQ(job->known.size(), 2u);
  EXPECT_EQ(job->known[0].cells[3], "45.12");
  ASSERT_EQ(job->traverses.size(), 3u);
  EXPECT_EQ(job->traverses[0].form, TraverseForm::kClosed);
  EXPECT_EQ(job->traverses[0].start.sighted, "GP2");
  EXPECT_EQ(book.rows.size(), 5u);  // the first traverse in the grid
  EXPECT_EQ(book.rows[3].cells[3], "东南角");
  EXPECT_EQ(book.SettingOf("grade"), "图根");

  const Job original = Computed(kJob);
  // Saved with any traverse in the grid, the file is the same, and the sheet
  // reads it to the same 成果表.
  const std::string saved = Text(book);
  EXPECT_EQ(Text(SelectTraverse(book, 2)), saved);
  ExpectSameControl(Computed(saved), original);
  // Its own reading again writes the same bytes.
  EXPECT_EQ(Text(Read(saved)), saved);

  const EditBook third = SelectTraverse(book, 2);
  EXPECT_EQ(third.known[0], "1000");
  EXPECT_EQ(third.known[5], "120");
  EXPECT_EQ(JobOf(third)->traverses[2].start.h, "12.5");
  EXPECT_THAT(saved, HasSubstr("start,1000,2000,30,12.5\n"));
  EXPECT_THAT(saved, HasSubstr("station,Z1\n"));

  // The window's computation is the sheet's.
  const BookResult result = EvaluateBook(third);
  ASSERT_TRUE(result.Ok()) << (result.issues.empty() ? result.failure : result.issues.front().message);
  ASSERT_NE(result.job, nullptr);
  ExpectSameControl(*result.job, original);
}

// A job with height rows opens (no longer refused), saves them back byte for
// byte after the traverses, and the sheet computes the same heights from
// the saved file; the window's computation names a row on no traverse.
TEST(EditJob, HeightRowsOfAJobAreKeptByteForByte) {
  const std::string saved =
      "\xEF\xBB\xBF"
      "project,一号路\n"
      "height-grade,图根\n"
      "known,G1,1000,1000,45.12\nknown,G2,1000,700\nknown,K2,1000,1400.012,44.93\nknown,K3,1000,1600\n"
      "traverse,closed,北环\nstart,G1,G2\n"
      "station,G1,90.0000,200.004\nstation,P1,90.0005,199.996\nstation,P2,89.5950,200.010\n"
      "station,P3,90.0010,199.990\nstation,G1,90.0000\n"
      "traverse,connecting,东线\nstart,G1,G2\nend,K2,K3\n"
      "station,G1,180.0000,200.003\nstation,C1,180.0008,199.998\nstation,K2,179.5955\n"
      "distance,horizontal\n"
      "trig,G1,C1,0.1000,200.003,1.500,1.500\ntrig,C1,G1,-0.1000,200.003,1.500,1.500\n"
      "vertical,zenith\n"
      "trig,C1,K2,90.0500,199.998,1.520,2.000\n"
      "dh,G1,P1,1.000\ndh,P1,P2,0.500\ndh,P2,P3,-0.700\ndh,G1,P3,0.804\ndh,K3,G2,1.000\n";
  std::string refused;
  std::istringstream in(saved);
  const EditBook book = ReadEditBook(in, "job.csv", &refused);
  EXPECT_EQ(refused, "");
  ASSERT_NE(JobOf(book), nullptr);
  EXPECT_EQ(book.heights.trig.size(), 3u);
  EXPECT_EQ(book.heights.level.size(), 5u);
  EXPECT_EQ(Text(book), saved);
  EXPECT_EQ(Text(SelectTraverse(book, 1)), saved);

  const Job original = Computed(saved);
  ASSERT_TRUE(original.traverses[0].heights);
  ASSERT_TRUE(original.traverses[1].heights);
  const BookResult result = EvaluateBook(book);
  ASSERT_TRUE(result.Ok()) << (result.issues.empty() ? result.failure : result.issues.front().message);
  ASSERT_NE(result.job, nullptr);
  ExpectSameControl(*result.job, original);
  ASSERT_FALSE(result.warnings.empty());
  EXPECT_THAT(result.warnings.back().message, HasSubstr("“K3” 与 “G2” 不是任何一条导线上相邻的两点"));

  // A book whose height rows sit between its traverses, in Chinese, saves
  // them after the traverses and reads to the same heights.
  const std::string mixed =
      "已知点,G1,1000,1000,45.12\n已知点,G2,1000,700\n导线,闭合,北环\n起始点,G1,G2\n"
      "测站,G1,90.0000,200.004\n高差,G1,P1,1.000\n测站,P1,90.0005,199.996\n测站,P2,89.5950,200.010\n"
      "测站,P3,90.0010,199.990\n测站,G1,90.0000\n高差,P1,P2,0.500\n高差,P2,P3,-0.700\n高差,P3,G1,-0.804\n";
  const std::string again = Text(Read(mixed));
  EXPECT_THAT(again, HasSubstr("测站,G1,90.0000\n高差,G1,P1,1.000\n高差,P1,P2,0.500\n"));
  ExpectSameControl(Computed(again), Computed(mixed));
  EXPECT_EQ(Text(Read(again)), again);

  // A job's HA typed on the heights page would not be saved: it is red.
  EditBook typed = book;
  typed.heights.start_h = "45.000";
  const BookResult red = EvaluateBook(typed);
  ASSERT_FALSE(red.issues.empty());
  EXPECT_EQ(red.issues.front().place, IssuePlace::kKnownHeight);
}

// A job saved half typed (a traverse of one station, a mistyped side) opens
// again as written, with the reader's message, and saves to the same rows.
TEST(EditJob, AJobSavedWithMistakesOpensAgainAsWritten) {
  const std::string unfinished =
      "project,一号路\nknown,GP1,3456000,512000\nknown,GP2,3456200,511900\n"
      "traverse,closed,一号\nstart,GP1,GP2\nstation,GP1,45.0000,2OO.004\nstation,P1,90.0005,199.996\n"
      "traverse,open\nstart,1000,2000,30,12.5\nstation,Z1\n";
  std::istringstream in(unfinished);
  std::string refused;
  const EditBook book = ReadEditBook(in, "job.csv", &refused);
  EXPECT_THAT(refused, HasSubstr("第 6 行"));
  const EditJob* job = JobOf(book);
  ASSERT_NE(job, nullptr);
  ASSERT_EQ(job->traverses.size(), 2u);
  EXPECT_EQ(book.rows[0].cells[2], "2OO.004");
  EXPECT_EQ(job->traverses[0].start.sighted, "GP2");
  EXPECT_EQ(job->traverses[1].numbers[2], "30");
  EXPECT_EQ(job->traverses[1].start.h, "12.5");
  EXPECT_EQ(job->header.size(), 1u);
  const std::string saved = Text(book);
  EXPECT_EQ(saved, "\xEF\xBB\xBF" + unfinished);
  // The mistyped side is red in the grid.
  const BookResult result = EvaluateBook(book);
  ASSERT_FALSE(result.issues.empty());
  EXPECT_EQ(result.issues[0].place, IssuePlace::kCell);
  EXPECT_EQ(result.issues[0].column, static_cast<std::size_t>(BookColumn::kSide));
  // What is no field book at all is still refused.
  std::istringstream junk("known,A,1,2\nbanana,1\n");
  EXPECT_THROW(ReadEditBook(junk, "junk.csv", &refused), FieldBookError);
}

TEST(EditJob, ChineseKeywordsAndLineEndsAreKept) {
  const std::string zh =
      "已知点,K1,100,100\r\n已知点,K2,200,100\r\n导线,支导线\r\n起始点,K1,K2\r\n测站,K1,90,50\r\n测站,Z\r\n";
  const std::string saved = Text(Read(zh));
  EXPECT_THAT(saved, HasSubstr("导线,支导线\r\n起始点,K1,K2\r\n"));
  ExpectSameControl(Computed(saved), Computed(zh));
}

TEST(EditJob, TraverseListKeepsEachTraversesRows) {
  EditBook book;
  book.known = {"0", "0", "0", "0", "300", "0"};
  ReplaceRows(book, 0, 0, {Row("A", "180", "100"), Row("P", "180", "200"), Row("B", "180", "")});
  const std::string today = Text(book);

  EditBook job = AsJob(book);
  EXPECT_EQ(JobOf(job)->traverses.size(), 1u);
  job = AddTraverse(job, TraverseForm::kClosed, "二号");
  EXPECT_EQ(JobOf(job)->current, 1u);
  EXPECT_TRUE(job.rows.empty());
  EXPECT_EQ(job.known[0], "");
  ReplaceRows(job, 0, 0, {Row("C", "", "")});

  const EditBook first = SelectTraverse(job, 0);
  EXPECT_EQ(first.rows.size(), 3u);
  EXPECT_EQ(first.known[4], "300");
  const EditBook back = SelectTraverse(first, 1);
  ASSERT_EQ(back.rows.size(), 1u);
  EXPECT_EQ(back.rows[0].cells[0], "C");
  EXPECT_EQ(TraverseLabel(*JobOf(back), 1), "二号（闭合）");
  EXPECT_EQ(TraverseLabel(*JobOf(back), 0), "导线 1（附合）");

  // Removing the shown traverse shows its neighbour; the last one stays.
  const std::optional<EditBook> removed = RemoveTraverse(back, 1);
  ASSERT_TRUE(removed);
  EXPECT_EQ(JobOf(*removed)->traverses.size(), 1u);
  EXPECT_EQ(removed->rows.size(), 3u);
  EXPECT_FALSE(RemoveTraverse(*removed, 0));
  EXPECT_FALSE(RemoveTraverse(book, 0));

  // A book of one traverse turned into a job still computes to the same points.
  const BookResult asJob = EvaluateBook(*removed);
  ASSERT_TRUE(asJob.Ok()) << (asJob.issues.empty() ? asJob.failure : asJob.issues.front().message);
  const BookResult asBook = EvaluateBook(Read(today));
  ASSERT_TRUE(asBook.Ok());
  ASSERT_EQ(asJob.job->traverses.size(), 1u);
  const FormResult& r = asJob.job->traverses[0].result;
  ASSERT_EQ(r.x.size(), 3u);
  EXPECT_NEAR(r.y[1], asBook.table.points[1].y_m, 1e-6);
  EXPECT_NEAR(r.x[1], asBook.table.points[1].x_m, 1e-6);

  const EditBook headed =
      WithTraverseHead(*removed, TraverseForm::kStartOriented, "三号", {"K1", "K2", ""}, {"K3", "", ""});
  EXPECT_EQ(JobOf(headed)->traverses[0].form, TraverseForm::kStartOriented);
  EXPECT_EQ(JobOf(headed)->traverses[0].start.sighted, "K2");
  EXPECT_EQ(JobOf(headed)->traverses[0].end.name, "K3");

  // A new book's empty traverse is the one added, not left behind empty.
  const EditBook fresh = AddTraverse(AsJob(EditBook()), TraverseForm::kClosed, "");
  ASSERT_EQ(JobOf(fresh)->traverses.size(), 1u);
  EXPECT_EQ(JobOf(fresh)->traverses[0].form, TraverseForm::kClosed);
}

TEST(EditJob, PastedResultTablesFillTheKnownPoints) {
  struct Case {
    const char* what;
    std::vector<EditKnownRow> before;
    std::size_t row, column;
    const char* text;
    std::vector<std::vector<std::string>> expected;  // name, x, y, h
    bool clipped;
  };
  const Case cases[] = {
      {"heading skipped",
       {},
       0,
       0,
       "点名\tX\tY\tH\r\nGP1\t3456000.000\t512000.000\t45.12\r\nGP2\t3456200\t511900\t\r\n",
       {{"GP1", "3456000.000", "512000.000", "45.12"}, {"GP2", "3456200", "511900", ""}},
       false},
      {"no heading", {}, 0, 0, "GP1\t1\t2\n", {{"GP1", "1", "2", ""}}, false},
      {"more columns than H",
       {},
       0,
       0,
       "点名\tX\tY\tH\t等级\nK\t1\t2\t3\t一级\n",
       {{"K", "1", "2", "3"}},
       true},
      {"into the table, blank lines skipped",
       {Known("A", "1", "1"), Known("B", "2", "2")},
       1,
       0,
       "C\t3\t3\n\nD\t4\t4\n",
       {{"A", "1", "1", ""}, {"C", "3", "3", ""}, {"D", "4", "4", ""}},
       false},
      {"coordinates only, from X", {Known("A", "", "")}, 0, 1, " 10 \t20\n", {{"A", "10", "20", ""}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    bool clipped = false;
    const auto table = PasteKnownRows(c.before, c.row, c.column, SplitPastedBlock(c.text), &clipped);
    ASSERT_EQ(table.size(), c.expected.size());
    for (std::size_t r = 0; r < table.size(); ++r) {
      for (std::size_t k = 0; k < kKnownColumns; ++k) EXPECT_EQ(table[r].cells[k], c.expected[r][k]);
    }
    EXPECT_EQ(clipped, c.clipped);
  }
}

TEST(EditJob, MistakesAreRedAtTheirCellOrNamedAtTheirTraverse) {
  const EditBook book = Read(kJob);
  // Cells of the known-point table, each with the reader's words.
  std::vector<EditKnownRow> known = JobOf(book)->known;
  known.push_back(Known("GP1", "1x", ""));
  const BookResult cells = EvaluateBook(WithKnownRows(book, known));
  ASSERT_EQ(cells.issues.size(), 3u);
  EXPECT_EQ(cells.issues[0].place, IssuePlace::kKnownPoint);
  EXPECT_EQ(cells.issues[0].row, 2u);
  EXPECT_EQ(cells.issues[0].column, 0u);
  EXPECT_THAT(cells.issues[0].message, HasSubstr("重复"));
  EXPECT_EQ(cells.issues[1].column, 1u);
  EXPECT_THAT(cells.issues[1].message, HasSubstr("已知点第 3 行 纵坐标 X"));
  EXPECT_THAT(cells.issues[2].message, HasSubstr("缺少"));

  // What only the whole book shows, said at its traverse.
  struct Case {
    const char* what;
    TraverseForm form;
    EditEnd start, end;
    const char* said;
  };
  const Case cases[] = {
      {"a start point not in the table", TraverseForm::kClosed, {"GPX", "GP2", ""}, {}, "GPX"},
      {"a connecting traverse without foresight",
       TraverseForm::kConnecting,
       {"GP1", "GP2", ""},
       {"GP1", "", ""},
       "前视点"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const BookResult r = EvaluateBook(WithTraverseHead(book, c.form, "", c.start, c.end));
    ASSERT_FALSE(r.Ok());
    const std::string message = r.issues.empty() ? r.failure : r.issues.front().message;
    EXPECT_THAT(message, HasSubstr("导线 1"));
    EXPECT_THAT(message, HasSubstr(c.said));
    EXPECT_THAT(message, ::testing::Not(HasSubstr("记录簿 第")));
  }
  // A station angle where the closed form has one is missing: red in the grid.
  EditBook missing = book;
  missing.rows[2].cells[1] = "";
  const BookResult grid = EvaluateBook(missing);
  ASSERT_EQ(grid.issues.size(), 1u);
  EXPECT_EQ(grid.issues[0].place, IssuePlace::kCell);
  EXPECT_EQ(grid.issues[0].row, 2u);
  EXPECT_EQ(grid.issues[0].column, static_cast<std::size_t>(BookColumn::kAngle));
}

TEST(EditJob, InverseFillsTheAzimuthFromTheKnownTable) {
  EditJob job;
  job.known = {Known("O", "1000", "1000"), Known("NE", "1100", "1100"),        Known("SW", "900", "900"),
               Known("S", "900", "1000"),  Known("W", "1000.000", "999.9999"), Known("BAD", "x", "1")};
  struct Case {
    const char* to;
    const char* azimuth;
  };
  // Every quadrant: the trap of atan(dy/dx) is 180° off in the second and third.
  const Case cases[] = {{"NE", "45.0000"}, {"SW", "225.0000"}, {"S", "180.0000"}, {"W", "270.0000"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.to);
    std::string why;
    const auto text = InverseAzimuthText(job, "O", c.to, &why);
    ASSERT_TRUE(text) << why;
    EXPECT_EQ(*text, c.azimuth);
  }
  std::string why;
  EXPECT_FALSE(InverseAzimuthText(job, "O", "O", &why));
  EXPECT_THAT(why, HasSubstr("坐标相同"));
  EXPECT_FALSE(InverseAzimuthText(job, "O", "X9", &why));
  EXPECT_THAT(why, HasSubstr("没有点“X9”"));
  EXPECT_FALSE(InverseAzimuthText(job, "BAD", "O", &why));
  EXPECT_THAT(why, HasSubstr("不是数"));

  struct Packed {
    double degrees;
    const char* text;
  };
  const Packed packed[] = {{45.5, "45.3000"},
                           {10 + 12.34 / 3600, "10.001234"},
                           {10 + 12.3 / 3600, "10.00123"},
                           {359.9999999, "0.0000"},
                           {59.0 / 60 + 59.996 / 3600, "1.0000"}};
  for (const Packed& p : packed) EXPECT_EQ(PackedAzimuthText(p.degrees), p.text) << p.degrees;
}

}  // namespace
}  // namespace traverse
