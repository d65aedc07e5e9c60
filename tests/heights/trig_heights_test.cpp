#include "survey/trig_heights.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "adjust/angle_conversion.h"
#include "base/run_failure.h"

namespace traverse {
namespace {

using ::testing::HasSubstr;
using ::testing::ThrowsMessage;

TrigHeight Observe(const char* vertical, double distance, double i, double v, VerticalMode vm,
                   DistanceMode dm, Refraction refraction = {}) {
  TrigObservation o;
  o.vertical_deg = ToDecimalDegrees(vertical, "竖直角");
  o.distance_m = distance;
  o.instrument_m = i;
  o.target_m = v;
  o.vertical = vm;
  o.distance = dm;
  return ComputeTrigHeight(o, refraction, "测试");
}

// One sight recorded four ways (vertical angle or zenith distance, slope or
// horizontal distance) is one height: a mode read the wrong way round moves
// it by metres. Hand-computed: S = 600 m, α = −2°23′15″, I = 1.452, V = 1.800,
// k = 0.14: D = 599.479165, c = 0.024255, h = −25.318351.
TEST(TrigHeight, EveryModeOfOneSightGivesOneHeight) {
  const double slope = 600.000;
  const double horizontal = 599.4791654;  // S·cos α, to 0.1 mm
  struct Row {
    const char* vertical;
    double distance;
    VerticalMode vm;
    DistanceMode dm;
  };
  const Row rows[] = {
      {"-2.2315", slope, VerticalMode::kAngle, DistanceMode::kSlope},
      {"92.2315", slope, VerticalMode::kZenith, DistanceMode::kSlope},
      {"-2.2315", horizontal, VerticalMode::kAngle, DistanceMode::kHorizontal},
      {"92.2315", horizontal, VerticalMode::kZenith, DistanceMode::kHorizontal},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.vertical) + (r.dm == DistanceMode::kSlope ? " slope" : " horizontal"));
    const TrigHeight t = Observe(r.vertical, r.distance, 1.452, 1.800, r.vm, r.dm);
    EXPECT_NEAR(t.horizontal_m, 599.479165, 1e-6);
    EXPECT_NEAR(t.correction_m, 0.024255, 1e-6);
    EXPECT_NEAR(t.h_m, -25.318351, 2e-6);
    EXPECT_DOUBLE_EQ(t.h_m, t.uncorrected_m + t.correction_m);
  }
}

// A minus sign before zero degrees: "-0.4248" is −0°42′48″, not +0°42′48″.
TEST(TrigHeight, NegativeAngleBelowOneDegreeKeepsItsSign) {
  const TrigHeight t =
      Observe("-0.4248", 1000, 1.55, 1.50, VerticalMode::kAngle, DistanceMode::kHorizontal);
  EXPECT_NEAR(t.uncorrected_m, -12.400659, 1e-6);  // hand-computed
}

// Hand-computed reciprocal pair over D = 1 km: forward +0°42′33″, I 1.500,
// V 1.600; backward −0°42′48″, I 1.550, V 1.500; c = 67.5 mm each way. The
// raw sum −122.7 mm fails even 图根's 80 mm; corrected it is 12.3 mm.
TEST(TrigHeight, ReciprocalPairPassesOnlyWithTheTwoDifferenceCorrection) {
  const auto pair = [](Refraction refraction) {
    const std::vector<TrigHeight> forward = {Observe(
        "0.4233", 1000, 1.500, 1.600, VerticalMode::kAngle, DistanceMode::kHorizontal, refraction)};
    const std::vector<TrigHeight> backward = {Observe(
        "-0.4248", 1000, 1.550, 1.500, VerticalMode::kAngle, DistanceMode::kHorizontal, refraction)};
    return CombineSide(forward, backward, HeightGrade::kFourth, "A-B");
  };
  const SideHeight corrected = pair(Refraction{});
  EXPECT_TRUE(corrected.reciprocal);
  EXPECT_NEAR(corrected.reciprocal_difference_m, 0.012253, 1e-6);
  ASSERT_TRUE(corrected.reciprocal_limit_m);
  EXPECT_DOUBLE_EQ(*corrected.reciprocal_limit_m, 0.040);
  EXPECT_TRUE(corrected.reciprocal_passed);
  EXPECT_NEAR(corrected.h_m, 12.339292, 1e-6);

  const SideHeight uncorrected = pair(Refraction{false, 0});
  EXPECT_NEAR(uncorrected.reciprocal_difference_m, -0.122733, 1e-6);
  EXPECT_FALSE(uncorrected.reciprocal_passed);
  // Equal corrections both ways cancel in the mean.
  EXPECT_NEAR(uncorrected.h_m, corrected.h_m, 1e-9);
}

TEST(TrigHeight, OneWaySideAndRepeatedSightsAreAveraged) {
  TrigHeight a, b;
  a.horizontal_m = 100.0, a.h_m = 2.000;
  b.horizontal_m = 100.2, b.h_m = 2.010;
  const SideHeight forward = CombineSide({a, b}, {}, HeightGrade::kFourth, "P-Q");
  EXPECT_FALSE(forward.reciprocal);
  EXPECT_DOUBLE_EQ(forward.h_m, 2.005);
  EXPECT_DOUBLE_EQ(forward.horizontal_m, 100.1);
  EXPECT_TRUE(forward.reciprocal_passed);
  EXPECT_FALSE(forward.reciprocal_limit_m);
  // Seen only from Q, the side's difference P → Q is the negated mean.
  EXPECT_DOUBLE_EQ(CombineSide({}, {a, b}, std::nullopt, "P-Q").h_m, -2.005);
  EXPECT_THAT([] { CombineSide({}, {}, std::nullopt, "P-Q"); },
              ThrowsMessage<RunFailure>(HasSubstr("P-Q：没有三角高程观测")));
}

TEST(TrigHeight, LimitsPerGradeScaleWithTheRootOfTheSideInKilometres) {
  struct Row {
    HeightGrade grade;
    double metres;
    std::optional<double> limit_m;
  };
  const Row rows[] = {
      {HeightGrade::kFourth, 250, 0.020},  {HeightGrade::kFifth, 250, 0.030},
      {HeightGrade::kMappingTrig, 250, 0.040}, {HeightGrade::kMappingTrig, 1000, 0.080},
      {HeightGrade::kMappingLevel, 250, std::nullopt},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(InfoOf(r.grade).name);
    const std::optional<double> limit = ReciprocalLimitM(r.grade, r.metres);
    ASSERT_EQ(limit.has_value(), r.limit_m.has_value());
    if (limit) {
      EXPECT_NEAR(*limit, *r.limit_m, 1e-12);
    }
  }
}

TEST(TrigHeight, GradesReadByOptionAndByChineseName) {
  const std::pair<const char*, HeightGrade> rows[] = {
      {"fourth", HeightGrade::kFourth},        {"四等", HeightGrade::kFourth},
      {"五等", HeightGrade::kFifth},           {"图根", HeightGrade::kMappingTrig},
      {"图根三角高程", HeightGrade::kMappingTrig}, {"图根水准", HeightGrade::kMappingLevel},
      {"mapping-levelling", HeightGrade::kMappingLevel},
  };
  for (const auto& [text, grade] : rows) {
    const HeightGradeInfo* info = HeightGradeOfText(text);
    ASSERT_NE(info, nullptr) << text;
    EXPECT_EQ(info->grade, grade) << text;
  }
  EXPECT_EQ(HeightGradeOfText("三等"), nullptr);
  EXPECT_EQ(HeightGradeOfText(""), nullptr);
}

TEST(TrigHeight, ImpossibleObservationsAreNamed) {
  struct Row {
    double vertical;
    VerticalMode vm;
    double distance;
    double k;
    const char* message;
  };
  const double nan = std::nan("");
  const Row rows[] = {
      {1, VerticalMode::kAngle, 0, 0.14, "距离应大于 0"},
      {1, VerticalMode::kAngle, -5, 0.14, "距离应大于 0"},
      {1, VerticalMode::kAngle, nan, 0.14, "距离不是有限的数"},
      {90, VerticalMode::kAngle, 100, 0.14, "竖直角应在 -90° 与 90° 之间"},
      {-90, VerticalMode::kAngle, 100, 0.14, "竖直角应在 -90° 与 90° 之间"},
      {0, VerticalMode::kZenith, 100, 0.14, "天顶距应在 0° 与 180° 之间"},
      {180, VerticalMode::kZenith, 100, 0.14, "天顶距应在 0° 与 180° 之间"},
      {1, VerticalMode::kAngle, 100, 5, "折光系数应在 -1 与 2 之间"},
  };
  for (const Row& r : rows) {
    TrigObservation o;
    o.vertical_deg = r.vertical;
    o.vertical = r.vm;
    o.distance_m = r.distance;
    const Refraction refraction{true, r.k};
    EXPECT_THAT([&] { ComputeTrigHeight(o, refraction, "第 3 行"); },
                ThrowsMessage<RunFailure>(HasSubstr(std::string("第 3 行：") + r.message)))
        << r.message;
  }
}

}  // namespace
}  // namespace traverse
