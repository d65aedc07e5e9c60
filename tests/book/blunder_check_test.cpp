#include "book/blunder_check.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "base/pi.h"
#include "book/field_book.h"
#include "book/sheet_table.h"
#include "sheet/json_sheet.h"
#include "sheet/text_sheet.h"
#include "sheet/sheet_test_support.h"

namespace traverse::test {
namespace {

// Seconds of arc: a closure of a few planted seconds, formed from azimuths
// in degrees.
constexpr double kArcSecondTolerance = 1e-6;

enum class Shape { kStraight, kWinding };

// Whole seconds, so that a typed DDD.MMSS holds the angle exactly.
std::string AngleText(long seconds) {
  seconds = ((seconds % 1296000) + 1296000) % 1296000;
  char text[32];
  std::snprintf(text, sizeof text, "%ld.%02ld%02ld", seconds / 3600, seconds / 60 % 60,
                seconds % 60);
  return text;
}

// A traverse whose observations are exact but for one planted error: the
// known points and directions are computed from the true angles and sides.
// Straight: every angle 180°. Winding: angles of 140° to 220° in no pattern,
// so that no two sides are parallel.
struct Planted {
  const char* name;
  Shape shape;
  std::size_t n;
  Observation::Kind kind;
  std::size_t index;   // station 0..N or side 1..N
  double error;        // seconds or millimetres, added to the true value
};

FieldBook BookOf(const Planted& c) {
  const double radPerSec = kPi / 648000;
  std::vector<long> angles(c.n + 1);
  for (std::size_t k = 0; k <= c.n; ++k) {
    angles[k] = c.shape == Shape::kStraight
                    ? 648000
                    : 504000 + static_cast<long>((k * 7919 + 31) % 288000);
  }
  const double sides[] = {200, 250, 180, 320, 275};
  const long ta = 45 * 3600 + 17;
  long azimuth = ta;  // of the side leaving station k, seconds
  double x = 1000, y = 2000;
  FieldBook book;
  book.xa = "1000";
  book.ya = "2000";
  book.ta = AngleText(ta);
  for (std::size_t k = 0; k <= c.n; ++k) {
    FieldBookStation s;
    s.name = k == 0 ? "A" : k == c.n ? "B" : "P" + std::to_string(k);
    const bool plantedAngle = c.kind == Observation::Kind::kAngle && c.index == k;
    s.angle = AngleText(angles[k] + (plantedAngle ? static_cast<long>(c.error) : 0));
    azimuth += angles[k] - (k == 0 ? 0 : 648000);
    if (k < c.n) {
      const double side = sides[k % 5];
      const bool plantedSide = c.kind == Observation::Kind::kSide && c.index == k + 1;
      char text[32];
      std::snprintf(text, sizeof text, "%.4f", side + (plantedSide ? c.error / 1000 : 0));
      s.side = text;
      x += side * std::cos(static_cast<double>(azimuth) * radPerSec);
      y += side * std::sin(static_cast<double>(azimuth) * radPerSec);
    }
    book.stations.push_back(s);
  }
  char text[32];
  std::snprintf(text, sizeof text, "%.5f", x);
  book.xb = text;
  std::snprintf(text, sizeof text, "%.5f", y);
  book.yb = text;
  book.tb = AngleText(azimuth);
  return book;
}

constexpr auto kAngle = Observation::Kind::kAngle;
constexpr auto kSide = Observation::Kind::kSide;

const Planted kPlanted[] = {
    {"Straight20SecFirst", Shape::kStraight, 8, kAngle, 0, 20},
    {"Straight1MinMiddle", Shape::kStraight, 8, kAngle, 4, -60},
    {"Straight10MinLast", Shape::kStraight, 8, kAngle, 8, 600},
    {"Winding20SecMiddle", Shape::kWinding, 9, kAngle, 5, -20},
    {"Winding1MinFirst", Shape::kWinding, 9, kAngle, 0, 60},
    {"Winding10MinLast", Shape::kWinding, 9, kAngle, 9, -600},
    {"Winding2MinLong", Shape::kWinding, 40, kAngle, 23, 120},
    {"Straight5CmFirstSide", Shape::kStraight, 8, kSide, 1, 50},
    {"Straight1MMiddleSide", Shape::kStraight, 8, kSide, 4, -1000},
    {"Winding5CmLastSide", Shape::kWinding, 9, kSide, 9, 50},
    {"Winding20CmFirstSide", Shape::kWinding, 9, kSide, 1, -200},
    {"Winding1MMiddleSide", Shape::kWinding, 9, kSide, 5, 1000},
};

// Instruments of 2″ and 2 mm + 1 ppm: a planted 20″ or 5 cm lies above the
// smallest error the least squares can find on these traverses.
SheetOptions Precise() {
  SheetOptions options;
  options.sigma_angle_sec = 2;
  options.sigma_distance = DistanceSigma{2, 1};
  return options;
}

class PlantedBlunder : public ::testing::TestWithParam<Planted> {};

// Both methods name the planted observation, or a group that holds it where
// the geometry cannot tell its members apart; removing the estimated error
// explains the misclosure.
TEST_P(PlantedBlunder, BothMethodsNameIt) {
  const Planted& c = GetParam();
  const SheetTable t = ComputeSheet(BookOf(c), Precise());
  ASSERT_TRUE(t.rigorous) << t.rigorous_failure;
  const BlunderCheck& b = t.blunders;
  const Observation planted{c.kind, c.index};

  const std::vector<Observation>& group = t.rigorous->result.Suspects;
  ASSERT_FALSE(group.empty());
  EXPECT_NE(std::find(group.begin(), group.end(), planted), group.end());
  // Sides of one straight line have one and the same w: all of them named.
  if (c.kind == kSide && c.shape == Shape::kStraight) {
    EXPECT_EQ(group.size(), c.n);
  }
  const RigorousPoint& p = t.rigorous->result.Points[c.index];
  const double estimated = c.kind == kAngle ? p.AngleErrorSec : p.SideErrorMm;
  if (group.size() == 1) {
    EXPECT_NEAR(estimated, c.error, 0.02 * std::fabs(c.error));
  }
  EXPECT_TRUE(b.shown);

  if (c.kind == kAngle) {
    ASSERT_FALSE(b.angle_suspects.empty());
    const AngleSuspect& first = b.angle_suspects.front();
    EXPECT_EQ(first.point, c.index);
    EXPECT_NEAR(first.error_sec, c.error, 0.02 * std::fabs(c.error));
    EXPECT_NEAR(t.summary.fb_sec, c.error, kArcSecondTolerance);
  } else {
    ASSERT_FALSE(b.side_suspects.empty());
    const SideSuspect& first = b.side_suspects.front();
    if (c.shape == Shape::kStraight) {
      EXPECT_EQ(b.same_direction_sides, c.n);  // every side lies along f
    } else {
      EXPECT_EQ(first.side, c.index);
      EXPECT_EQ(b.same_direction_sides, 1u);
    }
    EXPECT_NEAR(first.error_mm, c.error, 0.02 * std::fabs(c.error));
  }

  // The first what-if is the classical suspect's of the right kind, and it
  // closes the traverse.
  ASSERT_FALSE(b.what_ifs.empty());
  const WhatIf& w = b.what_ifs.front();
  if (c.kind == kAngle || c.shape == Shape::kWinding) {
    EXPECT_EQ(w.observation, planted);
  } else {
    EXPECT_EQ(w.observation.kind, kSide);
  }
  EXPECT_LT(std::fabs(w.fb_sec), 0.5);
  EXPECT_GT(w.m, 200000);
}

INSTANTIATE_TEST_SUITE_P(Traverses, PlantedBlunder, ::testing::ValuesIn(kPlanted),
                         [](const auto& row) { return std::string(row.param.name); });

// Observations without a blunder: the least squares flag nothing, and the
// block stays away unless asked for or a limit is exceeded.
TEST(BlunderCheck, CleanTraversesFlagNothing) {
  for (const char* book : {"station-example.csv"}) {
    std::istringstream in(ReadFile(DataPath(book)));
    const FieldBook fieldBook = ReadFieldBook(in, book);
    const SheetTable t = ComputeSheet(fieldBook, {});
    ASSERT_TRUE(t.rigorous) << book;
    EXPECT_TRUE(t.rigorous->result.Suspects.empty()) << book;
    EXPECT_FALSE(t.blunders.shown) << book;
    EXPECT_TRUE(t.blunders.what_ifs.empty()) << book;
    SheetOptions asked;
    asked.blunders = true;
    const SheetTable shown = ComputeSheet(fieldBook, asked);
    EXPECT_TRUE(shown.blunders.shown) << book;
    EXPECT_FALSE(shown.blunders.what_ifs.empty()) << book;
  }
  const Planted exact{"Exact", Shape::kWinding, 9, kAngle, 0, 0};
  const SheetTable t = ComputeSheet(BookOf(exact), Precise());
  ASSERT_TRUE(t.rigorous);
  EXPECT_TRUE(t.rigorous->result.Suspects.empty());
  EXPECT_FALSE(t.blunders.shown);
}

// The what-if goes through the window's functions: no correction gives the
// sheet's own closures digit for digit.
TEST(BlunderCheck, WhatIfWithoutCorrectionIsTheSheet) {
  std::istringstream in(ReadFile(DataPath("station-example.csv")));
  const SheetTable t = ComputeSheet(ReadFieldBook(in, "station-example.csv"), {});
  for (const Observation o : {Observation{kAngle, 0}, Observation{kSide, 2}}) {
    const WhatIf w = ClosuresAfterCorrection(t.points, t.summary, o, 0);
    EXPECT_EQ(w.fb_sec, t.summary.fb_sec);
    EXPECT_EQ(w.m, t.summary.m);
  }
  const WhatIf w = ClosuresAfterCorrection(t.points, t.summary, {kAngle, 1}, 30);
  EXPECT_NEAR(w.fb_sec, t.summary.fb_sec + 30, kArcSecondTolerance);
}

// The text sheet and the JSON name the planted angle the same way: the text
// block with its what-if, the JSON's suspects and the point's snooping keys.
TEST(BlunderCheck, TextAndJsonNameThePlantedAngle) {
  const Planted c{"Winding1MinP4", Shape::kWinding, 9, kAngle, 4, 60};
  const SheetTable t = ComputeSheet(BookOf(c), Precise());
  std::ostringstream text, json;
  WriteTextSheet(t, text);
  WriteJsonSheet(t, json);
  const std::string sheet = text.str();
  const std::size_t block = sheet.find("\n粗差检查\n");
  ASSERT_NE(block, std::string::npos);
  EXPECT_LT(block, sheet.find("严密平差"));
  EXPECT_NE(sheet.find("1. P4", block), std::string::npos);
  EXPECT_NE(sheet.find("若 P4 角改正 -1′00″（经典定位），fβ = 0.0″", block), std::string::npos);

  const nlohmann::json j = nlohmann::json::parse(json.str());
  const nlohmann::json& b = j["summary"]["blunders"];
  EXPECT_TRUE(b["shown"].get<bool>());
  EXPECT_EQ(b["angle_suspects"][0]["point"], "P4");
  EXPECT_EQ(b["least_squares"]["suspects"][0]["observation"], "angle");
  EXPECT_EQ(b["least_squares"]["suspects"][0]["point"], "P4");
  EXPECT_EQ(b["what_ifs"][0]["method"], "classical");
  const RigorousPoint& p = t.rigorous->result.Points[4];
  EXPECT_EQ(j["points"][4]["angle_w"].get<double>(), p.AngleW);
  EXPECT_EQ(j["points"][4]["angle_estimated_error_sec"].get<double>(), p.AngleErrorSec);
  EXPECT_TRUE(j["points"][0]["side_w"].is_null());
}

}  // namespace
}  // namespace traverse::test

namespace traverse::test {
namespace {

std::string TextOf(const SheetTable& t) {
  std::ostringstream out;
  WriteTextSheet(t, out);
  return out.str();
}

// The block says why it is there, or is not there; a side's error is given
// only where its line fits f, and sides f cannot tell apart are named as a
// group to measure again, without one of them picked for a what-if.
TEST(BlunderCheck, ReasonAndSideWordsAgreeWithTheFigures) {
  std::istringstream in(ReadFile(DataPath("station-example.csv")));
  const FieldBook book = ReadFieldBook(in, "station-example.csv");
  SheetOptions lengthOnly;  // 图根 at 1:100: only the length is beyond its limit
  lengthOnly.grade = Grade::kMapping;
  lengthOnly.map_scale = 100;
  const SheetTable tooLong = ComputeSheet(book, lengthOnly);
  ASSERT_TRUE(tooLong.verdict);
  ASSERT_FALSE(tooLong.verdict->length_ok);
  ASSERT_TRUE(tooLong.verdict->fb_ok && tooLong.verdict->closure_ok());
  EXPECT_FALSE(tooLong.blunders.shown);
  EXPECT_EQ(TextOf(tooLong).find("检查原因"), std::string::npos);

  const SheetTable straight = ComputeSheet(BookOf({"Straight", Shape::kStraight, 8, kSide, 4, -1000}), Precise());
  const BlunderCheck& s = straight.blunders;
  ASSERT_TRUE(s.shown);
  EXPECT_EQ(s.same_direction_sides, 8u);
  for (const WhatIf& w : s.what_ifs) EXPECT_TRUE(w.least_squares || w.observation.kind == kAngle);
  const std::string text = TextOf(straight);
  EXPECT_NE(text.find("8 条边与 f 的方向相差不到 0.5°，无法区分：其中任何一条都可解释闭合差，应全部重测"),
            std::string::npos);

  const SheetTable winding = ComputeSheet(BookOf({"Winding", Shape::kWinding, 9, kSide, 5, 1000}), Precise());
  const BlunderCheck& w = winding.blunders;
  ASSERT_FALSE(w.side_suspects.empty());
  EXPECT_EQ(w.side_suspects.front().side, 5u);
  EXPECT_TRUE(w.side_suspects.front().fits);
  EXPECT_EQ(w.same_direction_sides, 1u);
  for (std::size_t i = 1; i < w.side_suspects.size(); ++i) {
    EXPECT_FALSE(w.side_suspects[i].fits);
    EXPECT_GT(w.side_suspects[i].direction_diff_deg, kSameDirectionDeg);
  }
  EXPECT_TRUE(std::any_of(w.what_ifs.begin(), w.what_ifs.end(), [](const WhatIf& x) {
    return !x.least_squares && x.observation == Observation{kSide, 5};
  }));
  const std::string windingText = TextOf(winding);
  EXPECT_NE(windingText.find("与 f 的方向不符"), std::string::npos);
  EXPECT_EQ(windingText.find("条边与 f 的方向相差不到"), std::string::npos);
}

}  // namespace
}  // namespace traverse::test
