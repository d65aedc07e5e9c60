#include "survey/height_closure.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "base/run_failure.h"

namespace traverse {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::ThrowsMessage;

// A 附合 route of four sides worked by hand as a 高程误差配赋表 does:
// H_A 56.345, H_B 59.039, Σh̄ 2.741, f_h +47 mm over 3.9 km (limit 40√3.9 =
// 79 mm); corrections −9.6, −15.7, −13.3, −8.4 mm round to −10, −16, −13, −8
// with the two left-over units on the largest remainders.
HeightRoute WorkedRoute() {
  HeightRoute r;
  r.start_height_m = 56.345;
  r.end_height_m = 59.039;
  r.sides = {{2.785, 800, 0}, {-4.369, 1300, 0}, {1.980, 1100, 0}, {2.345, 700, 0}};
  return r;
}

TEST(HeightClosure, WorkedRouteAgreesWithTheHandTableToTheMillimetre) {
  const HeightRoute route = WorkedRoute();
  const HeightClosure c = CloseHeights(route, HeightGrade::kMappingLevel, "路线");
  EXPECT_NEAR(c.closure_m, 0.047, 1e-12);
  EXPECT_DOUBLE_EQ(c.length_m, 3900);
  ASSERT_TRUE(c.limit_m);
  EXPECT_NEAR(*c.limit_m, 0.040 * std::sqrt(3.9), 1e-12);
  EXPECT_TRUE(c.passed);
  EXPECT_FALSE(c.hilly);
  EXPECT_EQ(c.height_m.back(), 59.039);

  const PrintedHeights p = PrintHeights(route, c);
  EXPECT_EQ(p.closure, 47);
  std::vector<long long> corrections, heights = p.height;
  for (const PrintedHeightSide& s : p.sides) corrections.push_back(s.correction);
  EXPECT_THAT(corrections, ElementsAre(-10, -16, -13, -8));
  EXPECT_THAT(heights, ElementsAre(56345, 59120, 54735, 56702, 59039));
  EXPECT_EQ(p.sum.correction, -47);
  EXPECT_EQ(p.sum.dh, 2741);
  EXPECT_EQ(p.sum.adjusted, 59039 - 56345);
}

// Whatever the digits, the printed columns must check: Σv = −F, each height
// the previous plus h̄ + v, the last one the known height, and no correction
// more than a unit from its exact share.
TEST(HeightClosure, PrintedColumnsAlwaysCheck) {
  std::mt19937 random(7);
  std::uniform_real_distribution<double> dh(-30, 30), length(0, 900), height(-100, 4000);
  for (int trial = 0; trial < 300; ++trial) {
    HeightRoute r;
    r.start_height_m = height(random);
    const std::size_t n = 1 + static_cast<std::size_t>(trial % 17);
    double sum = 0;
    for (std::size_t k = 0; k < n; ++k) {
      // Some sides of no length: they get no share.
      const double d = trial % 5 == 0 && k % 3 == 1 ? 0 : length(random) + 1;
      r.sides.push_back({dh(random), d, 0});
      sum += r.sides.back().dh_m;
    }
    if (trial % 4 != 0) r.end_height_m = r.start_height_m + sum + (dh(random) / 200);
    const HeightClosure c = CloseHeights(r, HeightGrade::kFifth, "路线");
    const PrintedHeights p = PrintHeights(r, c);
    SCOPED_TRACE(trial);
    EXPECT_EQ(p.sum.correction, -p.closure);
    EXPECT_EQ(p.height.back(), std::llround(r.end_height_m.value_or(r.start_height_m) * 1000));
    for (std::size_t k = 0; k < n; ++k) {
      EXPECT_EQ(p.height[k + 1], p.height[k] + p.sides[k].dh + p.sides[k].correction);
      const double share = -static_cast<double>(p.closure) * r.sides[k].length_m / c.length_m;
      EXPECT_LT(std::abs(static_cast<double>(p.sides[k].correction) - share), 1.0);
      EXPECT_NEAR(c.height_m[k + 1] - c.height_m[k], r.sides[k].dh_m + c.correction_m[k], 1e-9);
    }
  }
}

TEST(HeightClosure, LoopClosesOnItsStart) {
  HeightRoute r;
  r.start_height_m = 100;
  r.sides = {{1.234, 300, 0}, {-0.500, 300, 0}, {-0.722, 400, 0}};
  const HeightClosure c = CloseHeights(r, HeightGrade::kFourth, "闭合路线");
  EXPECT_NEAR(c.closure_m, 0.012, 1e-12);
  EXPECT_NEAR(*c.limit_m, 0.020, 1e-12);  // 20√1 mm
  EXPECT_TRUE(c.passed);
  EXPECT_EQ(c.height_m.back(), 100);
  EXPECT_NEAR(c.height_m[1], 101.234 - 0.0036, 1e-12);
}

// 图根水准 takes 12√n where the route has more than 16 set-ups per km, and
// only when every side says its set-ups; the trigonometric grades never.
TEST(HeightClosure, LimitsPerGrade) {
  struct Row {
    HeightGrade grade;
    double length_m;
    std::size_t setups;
    double limit_mm;
    bool hilly;
  };
  const Row rows[] = {
      {HeightGrade::kFourth, 4000, 0, 40, false},
      {HeightGrade::kFifth, 4000, 0, 60, false},
      {HeightGrade::kMappingTrig, 4000, 0, 80, false},
      {HeightGrade::kMappingLevel, 4000, 0, 80, false},
      {HeightGrade::kMappingLevel, 4000, 64, 80, false},   // 16 per km: still 平地
      {HeightGrade::kMappingLevel, 1000, 36, 72, true},    // 36 per km: 12√36
      {HeightGrade::kMappingTrig, 1000, 36, 40, false},
  };
  for (const Row& r : rows) {
    bool hilly = !r.hilly;
    EXPECT_NEAR(HeightClosureLimitM(r.grade, r.length_m, r.setups, hilly) * 1000, r.limit_mm, 1e-9)
        << InfoOf(r.grade).name << " " << r.length_m;
    EXPECT_EQ(hilly, r.hilly);
  }
  HeightRoute route;
  route.start_height_m = 10;
  route.end_height_m = 10.1;
  route.sides = {{0.05, 500, 20}, {0.05, 500, 0}};  // one side without set-ups: 40√L
  EXPECT_FALSE(CloseHeights(route, HeightGrade::kMappingLevel, "路线").hilly);
  route.sides[1].setups = 20;
  EXPECT_TRUE(CloseHeights(route, HeightGrade::kMappingLevel, "路线").hilly);
}

TEST(HeightClosure, OverTheLimitFailsAndNoGradeJudgesNothing) {
  HeightRoute r = WorkedRoute();
  r.end_height_m = 59.039 - 0.050;  // f_h 97 mm > 79 mm
  EXPECT_FALSE(CloseHeights(r, HeightGrade::kMappingLevel, "路线").passed);
  const HeightClosure none = CloseHeights(r, std::nullopt, "路线");
  EXPECT_TRUE(none.passed);
  EXPECT_FALSE(none.limit_m);
}

TEST(HeightClosure, UnusableRoutesAreNamed) {
  struct Row {
    HeightRoute route;
    const char* message;
  };
  const double inf = std::numeric_limits<double>::infinity();
  const Row rows[] = {
      {{0, 1.0, {}}, "高程路线没有边"},
      {{0, 1.0, {{1, 0, 0}, {0, 0, 0}}}, "路线总长为 0"},
      {{0, 1.0, {{1, 10, 0}, {0, -1, 0}}}, "第 2 条边的长度为负"},
      {{0, 1.0, {{std::nan(""), 10, 0}}}, "第 1 条边的高差不是可用的数"},
      {{inf, 1.0, {{1, 10, 0}}}, "起点高程不是可用的数"},
      {{0, 1e12, {{1, 10, 0}}}, "终点高程不是可用的数"},
  };
  for (const Row& r : rows) {
    EXPECT_THAT([&] { CloseHeights(r.route, std::nullopt, "第一条路线"); },
                ThrowsMessage<RunFailure>(HasSubstr(r.message)))
        << r.message;
  }
}

}  // namespace
}  // namespace traverse
