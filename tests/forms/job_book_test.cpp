#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>

#include "adjust/angle_conversion.h"
#include "book/field_book.h"
#include "book/job.h"
#include "edit/edit_book.h"

namespace traverse {
namespace {

using ::testing::HasSubstr;

FieldBook Read(const std::string& text) {
  std::istringstream in(text);
  return ReadFieldBook(in, "job.csv");
}

// A closed square of 200 m sides from GP1 oriented on GP2 (angles in the
// three writings), then an open traverse from its P2 oriented on P1.
const char* const kJob =
    "project,一号路图根控制\n"
    "observer,张三\n"
    "known,GP1,3456000,512000,45.12\n"
    "known,GP2,3456200,511900\n"
    "traverse,closed,一号路闭合\n"
    "start,GP1,GP2\n"
    "station,GP1,45-00-00,200.004\n"
    "station,P1,90°00′05″,199.996\n"
    "station,P2,89.5950,200.010\n"
    "station,P3,90°00'10\",199.990\n"
    "station,GP1,90.0000,\n"
    "traverse,open\n"
    "start,P2,P1\n"
    "station,P2,180.0000,100\n"
    "station,Z1,,\n";

TEST(JobBook, KnownPointsTraversesAndHeaderAreRead) {
  const FieldBook book = Read(kJob);
  ASSERT_TRUE(book.IsJob());
  EXPECT_TRUE(book.stations.empty());
  ASSERT_EQ(book.known.size(), 2u);
  EXPECT_EQ(book.known[0].h, "45.12");
  EXPECT_EQ(book.known[1].h, "");
  ASSERT_EQ(book.header.size(), 2u);
  EXPECT_EQ(book.header[0].label, std::string("工程名称"));
  EXPECT_EQ(book.header[0].value, "一号路图根控制");
  ASSERT_EQ(book.traverses.size(), 2u);
  const FieldBookTraverse& closed = book.traverses[0];
  EXPECT_EQ(closed.form, TraverseForm::kClosed);
  EXPECT_EQ(closed.title, "一号路闭合");
  EXPECT_TRUE(closed.start.named);
  EXPECT_EQ(closed.start.sighted, "GP2");
  ASSERT_EQ(closed.stations.size(), 5u);
  EXPECT_EQ(closed.stations[0].angle, "45.0000");
  EXPECT_EQ(closed.stations[1].angle, "90.0005");
  EXPECT_EQ(closed.stations[3].angle, "90.0010");
  EXPECT_EQ(book.traverses[1].stations[1].angle, "");
}

TEST(JobBook, TodaysBookIsNoJob) {
  const FieldBook book = Read(
      "start,1000,2000,45.3000\nend,258.486,1644.722,186.4530\n"
      "station,A,150.2000,300\nstation,B,160.0010\n");
  EXPECT_FALSE(book.IsJob());
  EXPECT_EQ(book.ta, "45.3000");
  EXPECT_EQ(book.stations.size(), 2u);
}

TEST(JobBook, EachTraverseIsComputedFromItsKnownEndsAndTheTableHoldsEveryPointOnce) {
  const Job job = ComputeJob(Read(kJob));
  ASSERT_EQ(job.traverses.size(), 2u);
  const JobTraverse& closed = job.traverses[0];
  // Ta by 坐标反算 GP1 → GP2: ΔX = 200, ΔY = −100, fourth quadrant.
  ASSERT_FALSE(closed.inverses.empty());
  EXPECT_NEAR(closed.observations.ta_deg, 360 - 26.565051177077994, 1e-12);
  EXPECT_FALSE(closed.result.exterior);
  EXPECT_NEAR(closed.result.f_beta_sec, 5, 1e-6);  // +5″ − 10″ + 10″ + 0″, by hand
  EXPECT_NEAR(closed.result.x[4], 3456000, 1e-9);

  // The same numbers as the form computed directly from the typed values.
  FormObservations obs = closed.observations;
  obs.angle_deg = {ToDecimalDegrees("45.0000", ""), ToDecimalDegrees("90.0005", ""),
                   ToDecimalDegrees("89.5950", ""), ToDecimalDegrees("90.0010", ""),
                   ToDecimalDegrees("90.0000", "")};
  obs.side_m = {0, 200.004, 199.996, 200.010, 199.990};
  const FormResult direct = ComputeForm(obs);
  for (std::size_t k = 0; k <= 4; ++k) {
    EXPECT_EQ(closed.result.x[k], direct.x[k]);
    EXPECT_EQ(closed.result.y[k], direct.y[k]);
  }

  const JobTraverse& open = job.traverses[1];
  EXPECT_EQ(open.observations.xa, closed.result.x[2]);
  EXPECT_THAT(open.notes, ::testing::Contains(HasSubstr("P2")));
  std::vector<std::string> names;
  for (const ControlPointRow& row : job.control) names.push_back(row.name);
  EXPECT_THAT(names, ::testing::ElementsAre("GP1", "GP2", "P1", "P2", "P3", "Z1"));
}

// Heights follow each traverse that has height rows: the loop closes on
// GP1's known height (f_h = −4 mm, +1 mm a side), the open traverse carries
// them from P2; the 控制点成果表 lists them where known.
TEST(JobBook, HeightsReachTheControlTable) {
  const std::string book = std::string(kJob) +
                           "dh,GP1,P1,1.000\ndh,P1,P2,0.500\ndh,P2,P3,-0.700\ndh,P3,GP1,-0.804\n"
                           "dh,P2,Z1,0.250\n";
  const Job job = ComputeJob(Read(book));
  ASSERT_TRUE(job.traverses[0].heights);
  EXPECT_TRUE(job.traverses[0].heights->closed);
  EXPECT_NEAR(job.traverses[0].heights->closure.closure_m, -0.004, 1e-12);
  ASSERT_TRUE(job.traverses[1].heights);
  EXPECT_FALSE(job.traverses[1].heights->closed);
  std::vector<std::string> rows;
  for (const ControlPointRow& row : job.control) {
    char h[32] = "—";
    if (row.h) std::snprintf(h, sizeof h, "%.3f", *row.h);
    rows.push_back(row.name + " " + h);
  }
  EXPECT_THAT(rows, ::testing::ElementsAre("GP1 45.120", "GP2 —", "P1 46.121", "P2 46.622", "P3 45.923",
                                           "Z1 46.872"));
  // Without height rows no traverse has heights.
  EXPECT_FALSE(ComputeJob(Read(kJob)).traverses[0].heights);
}

struct Refusal {
  const char* name;
  const char* book;
  const char* place;  // "第 L 行第 C 列"
  const char* words;
};

// Each book gives the data of another form, or of none; it is refused at the
// row that does, never read as a different traverse.
const Refusal kRefusals[] = {
    {"connecting end without foresight",
     "known,A,0,0\nknown,K,100,0\nknown,B,0,300\ntraverse,connecting\nstart,A,K\nend,B\n"
     "station,A,90,100\nstation,P,180,100\nstation,B,180,\n",
     "第 6 行第 3 列", "单定向"},
    {"closed traverse not back at its start",
     "known,A,0,0\nknown,K,100,0\ntraverse,闭合\nstart,A,K\nstation,A,90,100\n"
     "station,P1,90,100\nstation,P2,90,100\nstation,P3,90,\n",
     "第 8 行第 2 列", "回到起始点"},
    {"angle at A of an unoriented traverse",
     "known,A,0,0\nknown,B,0,300\ntraverse,unoriented\nstart,A\nend,B\n"
     "station,A,90,100\nstation,P,180,200\nstation,B,,\n",
     "第 6 行第 3 列", "这一格应为空"},
    {"unoriented start with a backsight",
     "known,A,0,0\nknown,K,100,0\nknown,B,0,300\ntraverse,unoriented\nstart,A,K\nend,B\n"
     "station,A,,100\nstation,P,180,200\nstation,B,,\n",
     "第 5 行第 3 列", "没有后视方向"},
    {"start-oriented end with a foresight",
     "known,A,0,0\nknown,K,100,0\nknown,B,0,300\nknown,F,0,400\ntraverse,start-oriented\n"
     "start,A,K\nend,B,F\nstation,A,90,100\nstation,P,180,200\nstation,B,,\n",
     "第 7 行第 3 列", "附合导线"},
    {"open traverse with an end row",
     "known,A,0,0\nknown,K,100,0\nknown,B,0,300\ntraverse,支导线\nstart,A,K\nend,B\n"
     "station,A,90,100\nstation,B,,\n",
     "第 6 行第 1 列", "支导线没有闭合点"},
    {"angle at the last point of an open traverse",
     "known,A,0,0\nknown,K,100,0\ntraverse,open\nstart,A,K\n"
     "station,A,90,100\nstation,Z,180,\n",
     "第 6 行第 3 列", "这一格应为空"},
    {"missing angle of a connecting traverse",
     "traverse,connecting\nstart,0,0,0\nend,0,300,90\n"
     "station,A,90,100\nstation,P,,200\nstation,B,180,\n",
     "第 5 行第 3 列", "缺少转角"},
    {"unknown form", "traverse,loop\n", "第 1 行第 2 列", "导线的形式"},
    {"known point twice", "known,A,0,0\nknown,A,1,1\n", "第 2 行第 2 列", "第 1 行"},
    {"station before the first traverse row",
     "station,A,90,100\ntraverse,open\n", "第 2 行第 1 列", "之前"},
    {"header row twice", "project,一\n工程名称,二\n", "第 2 行第 1 列", "工程名称"},
};

TEST(JobBook, AnotherFormsDataIsRefusedAtItsRow) {
  for (const Refusal& r : kRefusals) {
    try {
      Read(r.book);
      ADD_FAILURE() << r.name << ": read";
    } catch (const FieldBookError& e) {
      EXPECT_THAT(e.what(), HasSubstr(r.place)) << r.name;
      EXPECT_THAT(e.what(), HasSubstr(r.words)) << r.name;
    }
  }
}

TEST(JobBook, MistypesAreWarnedOfAtTheirRowButAClosedTraversesReturnToAIsNone) {
  std::string text = kJob;
  text.replace(text.find("89.5950"), 7, "89.5970");  // seconds of 70
  const Job job = ComputeJob(Read(text));
  ASSERT_EQ(job.traverses[0].warnings.size(), 1u);
  EXPECT_THAT(job.traverses[0].warnings[0], ::testing::AllOf(HasSubstr("第 9 行第 3 列"), HasSubstr("秒")));
  EXPECT_TRUE(job.traverses[1].warnings.empty());
}

TEST(JobBook, APointNeitherKnownNorComputedIsNamedAtItsRow) {
  const FieldBook book = Read("known,A,0,0\ntraverse,open\nstart,A,K\nstation,A,90,100\nstation,Z,,\n");
  EXPECT_THAT([&] { ComputeJob(book); },
              ::testing::ThrowsMessage<FieldBookError>(::testing::AllOf(HasSubstr("第 3 行第 3 列"), HasSubstr("“K”"))));
}

}  // namespace
}  // namespace traverse

namespace traverse {
namespace {

// The book window opens a job with all its rows, never empty (its model is
// tested in tests/edit).
TEST(JobBook, TheBookWindowOpensAJobWithItsRows) {
  std::istringstream in("known,A,0,0\nknown,K,100,0\ntraverse,open\nstart,A,K\nstation,A,90,100\nstation,Z,,\n");
  std::string refused;
  const EditBook book = ReadEditBook(in, "job.csv", &refused);
  EXPECT_EQ(refused, "");
  ASSERT_NE(book.job, nullptr);
  ASSERT_EQ(book.rows.size(), 2u);
  EXPECT_EQ(book.rows[1].cells[0], "Z");
}

}  // namespace
}  // namespace traverse
