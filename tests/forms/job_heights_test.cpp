// A job's heights: each traverse with height rows on its sides gets its
// 高程计算表 (a loop closed on its start, a connecting traverse between two
// known heights, an open one carried from a computed point), the 成果表 takes
// the adjusted heights, and a row on no traverse is named. Checked against
// the formulas worked here, and the text sheet against its golden.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "book/field_book.h"
#include "book/job.h"
#include "cli/sheet_main.h"

namespace traverse {
namespace {

using ::testing::HasSubstr;

std::string Slurp(const std::filesystem::path& path) {
  std::ifstream f(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), {}};
}

const std::filesystem::path kData = TRAVERSE_FORMS_DATA;
const std::string kBook = Slurp(kData / "heights-job.csv");

Job Computed(const std::string& text) {
  std::istringstream in(text);
  return ComputeJob(ReadFieldBook(in, "heights-job.csv"));
}

// One sight worked by hand: h = D·tanα + I − V + (1 − k)·D²/(2R).
double Trig(double d, double alpha_deg, double i, double v) {
  const double pi = std::acos(-1.0);
  return d * std::tan(alpha_deg * pi / 180) + i - v + (1 - 0.14) * d * d / (2 * 6371000.0);
}

std::map<std::string, double> ControlHeights(const Job& job) {
  std::map<std::string, double> h;
  for (const ControlPointRow& row : job.control) {
    if (row.h) h[row.name] = *row.h;
  }
  return h;
}

TEST(JobHeights, EachTraverseClosesOnItsKnownHeightsAndTheTableTakesThem) {
  const Job job = Computed(kBook);
  ASSERT_EQ(job.traverses.size(), 3u);

  // 北环: a loop on G1; the last row is typed G1→P3, so it counts −0.804.
  // f_h = 1.000 + 0.500 − 0.700 − 0.804 = −4 mm, +1 mm a side.
  const JobTraverse& loop = job.traverses[0];
  ASSERT_TRUE(loop.heights) << loop.heights_failure;
  EXPECT_TRUE(loop.heights->closed);
  EXPECT_NEAR(loop.heights->closure.closure_m, -0.004, 1e-12);
  ASSERT_TRUE(loop.heights->closure.limit_m);
  EXPECT_NEAR(*loop.heights->closure.limit_m, 0.040 * std::sqrt(0.8), 1e-6);  // 图根 40√ΣD

  // 东线: G1 (45.120) to K2 (44.930) by trig sights; G1—C1 both ways, C1—K2 one way.
  const double forward = Trig(200.003, 10.0 / 60, 1.5, 1.5);
  const double backward = Trig(200.003, -10.0 / 60, 1.5, 1.5);
  const double mean1 = (forward - backward) / 2;
  const double h2 = Trig(199.998, -5.0 / 60, 1.52, 2.0);
  const JobTraverse& east = job.traverses[1];
  ASSERT_TRUE(east.heights) << east.heights_failure;
  EXPECT_TRUE(east.heights->closed);
  EXPECT_NEAR(east.heights->sides[0].trig.reciprocal_difference_m, forward + backward, 1e-9);
  EXPECT_NEAR(east.heights->closure.closure_m, mean1 + h2 - (44.930 - 45.120), 1e-9);
  // Printed: h̄ 0.582 and −0.768, F = −0.186 + 0.190 = +4 mm, −2 mm a side.
  EXPECT_EQ(east.heights->printed.closure, 4);
  EXPECT_EQ(east.heights->printed.sides[0].correction, -2);
  EXPECT_EQ(east.heights->printed.sides[1].correction, -2);

  // 支线: from P2 as 北环 computed it, carried without a check.
  const JobTraverse& open = job.traverses[2];
  ASSERT_TRUE(open.heights) << open.heights_failure;
  EXPECT_FALSE(open.heights->closed);
  EXPECT_THAT(open.notes, ::testing::Contains(HasSubstr("“P2”的高程取自北环")));

  const std::map<std::string, double> h = ControlHeights(job);
  const std::map<std::string, double> expected = {
      {"G1", 45.120}, {"K2", 44.930}, {"P1", 46.121}, {"P2", 46.622},
      {"P3", 45.923}, {"C1", 45.700}, {"Z1", 46.872}};
  ASSERT_EQ(h.size(), expected.size());
  for (const auto& [name, value] : expected) {
    ASSERT_TRUE(h.count(name)) << name;
    EXPECT_NEAR(h.at(name), value, 1e-9) << name;
  }
  // The row between two known points no traverse runs along.
  ASSERT_EQ(job.warnings.size(), 1u);
  EXPECT_THAT(job.warnings[0], HasSubstr("第 34 行的高差：“K3” 与 “G2” 不是任何一条导线上相邻的两点"));
}

// A traverse whose start has no height, and a side without an observation:
// each says why it has no 高程计算表; the plane tables stand.
TEST(JobHeights, ATraverseThatCannotBeComputedSaysWhy) {
  std::string noStart = kBook;
  noStart.replace(noStart.find("known,G1,1000,1000,45.12"), 24, "known,G1,1000,1000");
  Job job = Computed(noStart);
  EXPECT_FALSE(job.traverses[0].heights);
  EXPECT_THAT(job.traverses[0].heights_failure, HasSubstr("起始点“G1”没有高程"));
  EXPECT_FALSE(job.traverses[2].heights);  // P2 has no height then either
  EXPECT_EQ(job.control.size(), 9u);

  std::string gap = kBook;
  gap.replace(gap.find("dh,P1,P2,0.500\n"), 15, "");
  job = Computed(gap);
  EXPECT_FALSE(job.traverses[0].heights);
  EXPECT_THAT(job.traverses[0].heights_failure, HasSubstr("没有高差或三角高程观测"));
  ASSERT_TRUE(job.traverses[1].heights);
}

struct SheetRun {
  int status;
  std::string out, err;
};

SheetRun Sheet(std::vector<std::string> args, const std::string& book) {
  std::istringstream in(book);
  std::ostringstream out, err;
  args.insert(args.begin(), "-");
  const int status = SheetMain(args, in, out, err, nullptr, false);
  return {status, out.str(), err.str()};
}

// The text sheet as a checker reads it; the golden was read line by line
// against the numbers above.
TEST(JobHeights, TextSheetMatchesItsGolden) {
  const SheetRun run = Sheet({"--grade", "mapping"}, kBook);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_THAT(run.err, HasSubstr("第 34 行的高差"));
  EXPECT_EQ(run.out, Slurp(kData / "heights-job.txt"));
  // The page has each traverse's 高程计算表 after its plane table, as the text.
  const std::filesystem::path page = std::filesystem::temp_directory_path() / "job-heights-test.html";
  ASSERT_EQ(Sheet({"--grade", "mapping", "-o", page.string()}, kBook).status, 0);
  const std::string html = Slurp(page);
  std::filesystem::remove(page);
  std::size_t at = 0;
  for (const char* title : {"闭合导线坐标计算表（北环）", "高程计算表", "附合导线坐标计算表（东线）", "高程计算表",
                            "支导线坐标计算表（支线）", "高程计算表", "控制点成果表"}) {
    at = html.find(title, at);
    ASSERT_NE(at, std::string::npos) << title;
  }
}

// The JSON keeps the job's schema: each traverse's heights where one
// traverse's sheet has them, h_m in its points and the 成果表.
TEST(JobHeights, JsonCarriesEachTraversesHeights) {
  const std::filesystem::path path = std::filesystem::temp_directory_path() / "job-heights-test.json";
  const SheetRun run = Sheet({"--grade", "mapping", "--height-grade", "mapping-levelling", "-o", path.string()}, kBook);
  ASSERT_EQ(run.status, 0) << run.err;
  const nlohmann::json doc = nlohmann::json::parse(Slurp(path));
  std::filesystem::remove(path);
  const nlohmann::json& east = doc["traverses"][1];
  EXPECT_EQ(east["summary"]["heights"]["closed"], true);
  EXPECT_EQ(east["summary"]["heights"]["grade"], "mapping-levelling");  // the command line's over the book's
  EXPECT_NEAR(east["points"][1]["h_m"].get<double>(), 45.700, 0.0006);
  EXPECT_DOUBLE_EQ(doc["traverses"][0]["points"][0]["h_m"].get<double>(), 45.12);
  EXPECT_EQ(doc["height_warnings"].size(), 1u);
  for (const nlohmann::json& row : doc["control_points"]) {
    if (row["name"] == "C1") {
      EXPECT_DOUBLE_EQ(row["h_m"].get<double>(), 45.700);
    }
  }
}

}  // namespace
}  // namespace traverse
