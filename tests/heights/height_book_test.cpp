#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "base/run_failure.h"
#include "book/field_book.h"
#include "book/sheet_table.h"
#include "sheet/csv_sheet.h"
#include "sheet/html_sheet.h"
#include "sheet/sheet_document.h"
#include "sheet/json_sheet.h"
#include "sheet/text_sheet.h"

namespace traverse {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::ThrowsMessage;

// The two-side traverse A–导1–B with heights H_A 50.000, H_导1 51.234 and
// H_B 52.330, its sights made from those heights (k = 0.14) and rounded to
// whole seconds and 0.1 mm: side 1 by vertical angles over a horizontal
// distance, side 2 by zenith distances over slope distances with its SIDE
// left empty. Hand-computed: h̄ 1.234072 and 1.096013, f_h +0.08 mm.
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
    "station,A,90.0000,100\n"
    "station,导1,270.0000,\n"
    "station,B,180.0000\n";

SheetTable Compute(const std::string& book, SheetOptions options = {}) {
  std::istringstream in(book);
  return ComputeSheet(ReadFieldBook(in, "heights.csv"), options);
}

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  text.replace(text.find(from), from.size(), to);
  return text;
}

TEST(HeightBook, TwoSideTraverseAgreesWithTheHandComputation) {
  const SheetTable t = Compute(kBook);
  ASSERT_TRUE(t.heights) << t.heights_failure;
  const HeightTable& h = *t.heights;
  // The empty SIDE is the mean horizontal distance of both directions.
  EXPECT_NEAR(t.points[2].side_m, 50.0000, 1e-4);
  EXPECT_NEAR(h.sides[0].dh_m, 1.234072, 1e-6);
  EXPECT_NEAR(h.sides[1].dh_m, 1.096013, 1e-6);
  EXPECT_TRUE(h.closed);
  EXPECT_NEAR(h.closure.closure_m * 1000, 0.084, 1e-3);
  ASSERT_TRUE(h.grade);
  EXPECT_EQ(*h.grade, HeightGrade::kMappingTrig);
  EXPECT_TRUE(h.ok());
  EXPECT_THAT(h.printed.height, ElementsAre(50000, 51234, 52330));
  EXPECT_NEAR(h.points[1].h_m, 51.23402, 1e-5);
  ASSERT_TRUE(h.least_squares);
  EXPECT_TRUE(h.suspect_sides.empty());
  EXPECT_GT(h.points[1].sigma_mm, 0);
  EXPECT_THAT(h.notes, testing::Contains(HasSubstr("第 2 条边的边长取自三角高程观测")));
}

// A target height misread by 0.1 m on one sight: the reciprocal difference
// of that side exceeds 图根's 80√D, and the least squares name that side.
TEST(HeightBook, PlantedTargetHeightBlunderIsNamed) {
  const SheetTable t = Compute(Replaced(kBook, "0.4550,100,1.500,1.600", "0.4550,100,1.500,1.700"));
  ASSERT_TRUE(t.heights) << t.heights_failure;
  EXPECT_THAT(t.heights->reciprocal_exceeded, ElementsAre(1u));
  EXPECT_THAT(t.heights->suspect_sides, ElementsAre(1u));
  EXPECT_FALSE(t.heights->ok());
  std::ostringstream text;
  WriteTextSheet(t, text);
  EXPECT_THAT(text.str(), HasSubstr("往返较差超限：A—导1"));
  EXPECT_THAT(text.str(), HasSubstr("高程超限"));
  // Named in 粗差检查 as the plane's suspects are, though the plane is within its limits.
  const std::string blunders = text.str().substr(text.str().find("\n粗差检查\n"));
  const std::string heightBlunders = blunders.substr(blunders.find("高程粗差"));
  EXPECT_THAT(heightBlunders.substr(0, heightBlunders.find("\n\n")), ::testing::ContainsRegex("1\\. A—导1 +高差可疑"));
  std::ostringstream json;
  WriteJsonSheet(t, json);
  const nlohmann::json j = nlohmann::json::parse(json.str())["summary"]["heights"];
  EXPECT_EQ(j["verdict"], "超限");
  EXPECT_EQ(j["suspect_sides"], nlohmann::json::parse(R"([["A","导1"]])"));
}

// The command line's settings win over the book's rows.
TEST(HeightBook, SettingsOverTheBooksRows) {
  SheetOptions options;
  options.heights.refraction = Refraction{false, 0};
  options.heights.grade = HeightGrade::kFourth;
  const SheetTable t = Compute(kBook, options);
  ASSERT_TRUE(t.heights);
  EXPECT_FALSE(t.heights->refraction.corrected);
  EXPECT_EQ(t.heights->grade, HeightGrade::kFourth);
  EXPECT_EQ(t.heights->sides[0].forward[0].correction_m, 0);
  EXPECT_THAT(t.heights->notes, testing::Contains(HasSubstr("未加球气差改正")));
}

TEST(HeightBook, EveryFormatCarriesTheHeights) {
  const SheetTable t = Compute(kBook);
  std::ostringstream text, csv, json;
  WriteTextSheet(t, text);
  WriteCsvSheet(t, csv);
  WriteJsonSheet(t, json);
  EXPECT_THAT(text.str(), HasSubstr("高程计算表"));
  EXPECT_THAT(text.str(), HasSubstr("51.234"));
  const std::string header = csv.str().substr(0, csv.str().find('\n'));
  EXPECT_THAT(header, HasSubstr(",h_m,"));
  const nlohmann::json j = nlohmann::json::parse(json.str());
  EXPECT_NEAR(j["points"][1]["h_m"].get<double>(), 51.23402, 1e-5);
  EXPECT_EQ(j["points"][2]["h_m"].get<double>(), 52.330);
  const nlohmann::json& summary = j["summary"]["heights"];
  EXPECT_NEAR(summary["closure_mm"].get<double>(), 0.084, 1e-3);
  EXPECT_NEAR(summary["limit_mm"].get<double>(), 40 * std::sqrt(0.150), 0.1);
  EXPECT_EQ(summary["verdict"], "合格");

  // One document for every device: the heights after the plane's 辅助计算,
  // their settings in 说明; text and HTML show them from it.
  const SheetDocument doc = BuildSheetDocument(t);
  std::vector<std::string> sections;
  for (const Block& b : doc.blocks) {
    if (b.kind == BlockKind::kSection) sections.push_back(b.name);
  }
  EXPECT_THAT(sections, ElementsAre("计算表", "辅助计算", "高程计算表", "说明", "粗差检查", "导线略图", "严密平差"));
  std::ostringstream html;
  WriteHtmlSheet(t, html);
  EXPECT_THAT(html.str(), HasSubstr("<section class=\"heights\">\n<h2>高程计算表</h2>\n<table class=\"sheet heights\">"));
  EXPECT_THAT(html.str(), HasSubstr("<td>51.234</td>"));
  EXPECT_THAT(text.str().substr(text.str().find("说明")), HasSubstr("折光系数 k = 0.14"));

  // A book without height rows has no block and no height columns.
  const SheetTable plain = Compute(
      "start,1000,1000,0.0000\nend,950.010,1099.980,180.0010\n"
      "station,A,90.0000,100\nstation,导1,270.0000,50\nstation,B,180.0000\n");
  std::ostringstream plain_text, plain_csv;
  WriteTextSheet(plain, plain_text);
  WriteCsvSheet(plain, plain_csv);
  EXPECT_THAT(plain_text.str(), Not(HasSubstr("高程")));
  EXPECT_THAT(plain_csv.str(), Not(HasSubstr("h_m")));
}

// What cannot be computed leaves the plane table whole and says why.
TEST(HeightBook, HeightsThatCannotBeComputedLeaveThePlaneTable) {
  struct Row {
    std::string book;
    const char* message;
  };
  const Row rows[] = {
      {Replaced(kBook, ",50.000\n", "\n"), "起始点 A 没有高程"},
      {Replaced(kBook, "trig,A,导1,", "trig,A,B,"), "不是导线上相邻的两点"},
      {Replaced(Replaced(kBook, "trig,A,导1,0.4550,100,1.500,1.600\n", ""),
                "trig,导1,A,-0.4410,100,1.550,1.500\n", ""),
       "第 1 条边（“A” 至 “导1”）没有高差或三角高程观测"},
      {Replaced(Replaced(kBook, "0.4550,100,", "0.4550,1e300,"), "-0.4410,100,", "-0.4410,1e300,"),
       "高差不是有限的数"},
  };
  for (const Row& r : rows) {
    const SheetTable t = Compute(r.book);
    EXPECT_FALSE(t.heights);
    EXPECT_THAT(t.heights_failure, HasSubstr(r.message));
    // The seed window's advice (its button) is no help on a sheet.
    EXPECT_THAT(t.heights_failure, Not(HasSubstr("平差计算")));
    EXPECT_EQ(t.points.size(), 3u);
  }
}

TEST(HeightBook, MalformedHeightRowsAreNamedWithLineAndColumn) {
  struct Row {
    std::string line;  // replaces `from`, the first trig row (line 5) unless said
    const char* message;
    std::string from = "trig,A,导1,0.4550,100,1.500,1.600";
  };
  const Row rows[] = {
      {"trig,A,导1,0.4550,100,1.500", "第 5 行第 7 列：缺少觇标高"},
      {"trig,A,导1,abc,100,1.500,1.600", "第 5 行第 4 列：竖直角应为 DDD.MMSS 形式的角度"},
      {"trig,A,导1,0.4550,1OO,1.500,1.600", "第 5 行第 5 列：平距应为数"},
      {"trig,A,A,0.4550,100,1.500,1.600", "第 5 行第 3 列：起点与终点是同一点"},
      {"trig,A,导1,0.4550,100,1.500,1.600,9", "第 5 行第 8 列：多余的一列"},
      {"dh,A,导1,", "第 5 行第 4 列：缺少高差"},
      {"vertical,sideways", "第 5 行第 2 列：竖直角的记法应为 angle 或 zenith"},
      {"距离,远", "第 5 行第 2 列：距离的种类应为 slope 或 horizontal"},
      {"refraction,3", "第 5 行第 2 列：折光系数的值应为 -1 到 2 之间的数，或 none（不改正）"},
      {"高程等级,三等", "第 3 行第 2 列：高程等级的值应为 fourth、fifth、mapping 或 mapping-levelling，或 四等",
       "高程等级,图根"},
      {"高程等级,四等", "第 5 行第 1 列：第二个高程等级：已在第 3 行给出"},
  };
  for (const Row& r : rows) {
    const std::string book = Replaced(kBook, r.from, r.line);
    std::istringstream in(book);
    EXPECT_THAT([&] { ReadFieldBook(in, "heights.csv"); },
                ThrowsMessage<FieldBookError>(HasSubstr(r.message)))
        << r.line;
  }
  // An empty SIDE with no trig rows for it is still a missing side.
  std::istringstream in(Replaced(Replaced(kBook, "trig,导1,B,88.4114,50.0131,1.450,1.500\n", ""),
                                 "三角高程,B,导1,91.1359,50.0116,1.480,1.500\n", ""));
  EXPECT_THAT([&] { ReadFieldBook(in, "heights.csv"); },
              ThrowsMessage<FieldBookError>(HasSubstr("第 10 行第 4 列：缺少边长")));
}

// Without HB nothing checks the heights: they are carried from A, unjudged,
// and the sheet says so.
// The table lays each side's sights side by side whatever the rows' order:
// sides and directions shuffled, a side observed twice one way, give the
// same sights, heights and CSV as the book in the traverse's order.
TEST(HeightBook, SightsInAnyOrderGiveTheSameTable) {
  const std::string head =
      "start,1000,1000,0.0000,50.000\n"
      "end,950.010,1099.980,180.0010,52.330\n"
      "高程等级,图根\n";
  const std::string stations =
      "station,A,90.0000,100\n"
      "station,导1,270.0000,\n"
      "station,B,180.0000\n";
  const std::string ordered = head +
      "distance,horizontal\n"
      "trig,A,导1,0.4550,100,1.500,1.600\n"
      "trig,A,导1,0.4552,100,1.500,1.600\n"
      "trig,导1,A,-0.4410,100,1.550,1.500\n"
      "距离,斜距\n竖直角,天顶距\n"
      "trig,导1,B,88.4114,50.0131,1.450,1.500\n"
      "trig,B,导1,91.1359,50.0116,1.480,1.500\n" + stations;
  const std::string shuffled = head + stations +
      "竖直角,天顶距\n"
      "trig,B,导1,91.1359,50.0116,1.480,1.500\n"
      "trig,导1,B,88.4114,50.0131,1.450,1.500\n"
      "distance,horizontal\n竖直角,竖直角\n"
      "trig,A,导1,0.4550,100,1.500,1.600\n"
      "trig,导1,A,-0.4410,100,1.550,1.500\n"
      "trig,A,导1,0.4552,100,1.500,1.600\n";
  const SheetTable a = Compute(ordered), b = Compute(shuffled);
  ASSERT_TRUE(a.heights) << a.heights_failure;
  ASSERT_TRUE(b.heights) << b.heights_failure;
  for (std::size_t k = 0; k < 2; ++k) {
    const HeightTableSide& x = a.heights->sides[k];
    const HeightTableSide& y = b.heights->sides[k];
    ASSERT_EQ(x.forward.size(), y.forward.size());
    ASSERT_EQ(x.backward.size(), y.backward.size());
    for (std::size_t i = 0; i < x.forward.size(); ++i) EXPECT_EQ(x.forward[i].h_m, y.forward[i].h_m);
    for (std::size_t i = 0; i < x.backward.size(); ++i) EXPECT_EQ(x.backward[i].h_m, y.backward[i].h_m);
    EXPECT_EQ(x.dh_m, y.dh_m);
  }
  EXPECT_EQ(a.heights->sides[0].forward.size(), 2u);
  std::ostringstream csv_a, csv_b;
  WriteCsvSheet(a, csv_a);
  WriteCsvSheet(b, csv_b);
  EXPECT_EQ(csv_a.str(), csv_b.str());
  // A copy of the table keeps its sights.
  const HeightTable copy = *a.heights;
  EXPECT_EQ(copy.sides[1].backward[0].h_m, a.heights->sides[1].backward[0].h_m);
}

TEST(HeightBook, WithoutAnEndHeightTheHeightsAreCarriedFromA) {
  const SheetTable t = Compute(Replaced(kBook, ",52.330\n", "\n"));
  ASSERT_TRUE(t.heights) << t.heights_failure;
  EXPECT_FALSE(t.heights->closed);
  EXPECT_NEAR(t.heights->points[2].h_m, 50 + 1.234072 + 1.096013, 2e-6);
  EXPECT_THAT(t.heights->notes, testing::Contains(HasSubstr("闭合点 B 没有高程")));
  std::ostringstream text;
  WriteTextSheet(t, text);
  EXPECT_THAT(text.str(), HasSubstr("52.330"));
  EXPECT_THAT(text.str(), Not(HasSubstr("高程闭合差")));
}

TEST(HeightBook, LevelledDifferencesAndAReversedRow) {
  const SheetTable t = Compute(
      "start,1000,1000,0.0000,50.000\nend,950.010,1099.980,180.0010,52.330\n"
      "height-grade,mapping-levelling\n"
      "dh,A,导1,1.240\n高差,B,导1,-1.100\n"
      "station,A,90.0000,100\nstation,导1,270.0000,50\nstation,B,180.0000\n");
  ASSERT_TRUE(t.heights) << t.heights_failure;
  const HeightTable& h = *t.heights;
  EXPECT_TRUE(h.sides[1].levelled);
  EXPECT_DOUBLE_EQ(h.sides[1].dh_m, 1.100);
  EXPECT_NEAR(h.closure.closure_m, 0.010, 1e-12);
  // 图根水准 40√L on 0.15 km: 15.5 mm.
  EXPECT_NEAR(*h.closure.limit_m, 0.040 * std::sqrt(0.15), 1e-12);
  EXPECT_TRUE(h.closure.passed);
  EXPECT_THAT(h.printed.height, ElementsAre(50000, 51233, 52330));
}

}  // namespace
}  // namespace traverse

namespace traverse {
namespace {

// A straight traverse 150 km east of its meridian: its two 1 km sides
// stretch by some 0.28 m each on the Gauss plane, and B was placed where
// the reduced sides lead, so the closure is there only without --reduce.
TEST(HeightBook, GaussReductionReplacesTheSidesBeforeTheComputation) {
  ReductionSettings gauss;
  gauss.to_gauss_plane = true;
  const double first = ReduceSide(1000, 0, {3320000, 38650000, 3321000, 38650000}, gauss, "").used_m;
  const double second = ReduceSide(1000, 0, {3321000, 38650000, 3322000, 38650000}, gauss, "").used_m;
  char end[96];
  std::snprintf(end, sizeof end, "end,%.4f,38650000,0.0000\n", 3320000 + first + second);
  const std::string book = std::string("start,3320000,38650000,180.0000\n") + end +
                           "station,A,180.0000,1000\nstation,P1,180.0000,1000\nstation,B,180.0000\n";
  SheetOptions options;
  EXPECT_GT(Compute(book, options).summary.f_mm, 500);

  options.reductions = gauss;
  const SheetTable t = Compute(book, options);
  EXPECT_LT(t.summary.f_mm, 0.1);
  ASSERT_EQ(t.reductions.size(), 2u);
  EXPECT_NEAR(t.reductions[0].gauss_correction_m, 0.277, 0.002);
  EXPECT_EQ(t.reductions[0].ellipsoid_correction_m, 0);
  EXPECT_NEAR(t.points[1].side_m, first, 1e-9);
  std::ostringstream text;
  WriteTextSheet(t, text);
  EXPECT_THAT(text.str(), HasSubstr("边长归算"));
  EXPECT_THAT(text.str(), HasSubstr("到高斯平面"));
  // The same from the book's own row.
  const SheetTable fromRow = Compute("归算,高斯平面\n" + book);
  ASSERT_EQ(fromRow.reductions.size(), 2u);
  EXPECT_EQ(fromRow.points[1].side_m, t.points[1].side_m);

  // To the ellipsoid the sides need heights, which this book has not.
  options.reductions.to_ellipsoid = true;
  EXPECT_THAT([&] { Compute(book, options); },
              ThrowsMessage<RunFailure>(HasSubstr("边长归算到参考椭球面需要各边的高程")));
}

}  // namespace
}  // namespace traverse

namespace traverse {
namespace {

// A reciprocal pair over 1 km (the sights of the trigonometric heights'
// hand computation): 四等's 40 mm holds only with the two-difference
// correction, whichever front end leaves it out.
TEST(HeightBook, TheRefractionSettingDecidesTheReciprocalVerdict) {
  const std::string sights =
      "start,1000,1000,0.0000,100.000\nend,1000,2000,0.0000,112.339\n"
      "distance,horizontal\n"
      "trig,A,B,0.4233,1000,1.500,1.600\ntrig,B,A,-0.4248,1000,1.550,1.500\n"
      "station,A,90.0000,1000\nstation,B,270.0000\n";
  SheetOptions none;
  none.heights.refraction = Refraction{false, 0};
  const struct {
    const char* what;
    std::string book;
    SheetOptions options;
    bool passes;
  } cases[] = {
      {"default k", "高程等级,四等\n" + sights, {}, true},
      {"book row", "高程等级,四等\n折光系数,不改正\n" + sights, {}, false},
      {"English row", "height-grade,fourth\nrefraction,none\n" + sights, {}, false},
      {"command line over the book", "高程等级,四等\n折光系数,0.14\n" + sights, none, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const SheetTable t = Compute(c.book, c.options);
    ASSERT_TRUE(t.heights) << t.heights_failure;
    EXPECT_EQ(t.heights->reciprocal_exceeded.empty(), c.passes);
    EXPECT_NEAR(t.heights->sides[0].dh_m, 12.339292, 1e-6);  // the mean cancels the correction
    EXPECT_NEAR(t.heights->closure.closure_m, 0.000292, 1e-6);
  }
}

}  // namespace
}  // namespace traverse
