#include "survey/known_points.h"

#include <gtest/gtest.h>

#include <cmath>

#include "base/pi.h"

namespace traverse {
namespace {

struct InverseCase {
  double dx, dy;
  double azimuth_deg;  // by hand: the quadrant from the signs
};

// One row per quadrant and axis: atan(dy/dx) alone is 180° off in the second
// and third rows of each pair, the slip this guards against.
constexpr InverseCase kInverse[] = {
    {100, 100, 45},   {-100, 100, 135}, {-100, -100, 225}, {100, -100, 315},
    {100, 0, 0},      {0, 100, 90},     {-100, 0, 180},    {0, -100, 270},
    {-3, 4, 126.86989764584402},  // 180° − atan(4/3)
    {3, -4, 306.86989764584402},
};

TEST(Inverse, AzimuthFollowsTheQuadrantOfTheIncrements) {
  for (const InverseCase& c : kInverse) {
    const auto r = Inverse(1000, 2000, 1000 + c.dx, 2000 + c.dy);
    ASSERT_TRUE(r.has_value());
    EXPECT_NEAR(r->azimuth_deg, c.azimuth_deg, 1e-12) << c.dx << "," << c.dy;
    EXPECT_GE(r->azimuth_deg, 0);
    EXPECT_LT(r->azimuth_deg, 360);
    EXPECT_EQ(r->dx, c.dx);
    EXPECT_EQ(r->dy, c.dy);
    EXPECT_DOUBLE_EQ(r->distance, std::hypot(c.dx, c.dy));
  }
}

TEST(Inverse, AzimuthAndDistanceLeadBackToThePoint) {
  const auto r = Inverse(3456789.123, 512345.678, 3455111.002, 511999.321);
  ASSERT_TRUE(r.has_value());
  const double a = r->azimuth_deg * kRadPerDeg;
  EXPECT_NEAR(3456789.123 + r->distance * std::cos(a), 3455111.002, 1e-9);
  EXPECT_NEAR(512345.678 + r->distance * std::sin(a), 511999.321, 1e-9);
}

TEST(Inverse, TwoPointsAtOnePlaceHaveNoDirection) {
  EXPECT_FALSE(Inverse(1, 2, 1, 2).has_value());
}

TEST(KnownPointTable, ANameIsTakenOnce) {
  KnownPointTable table;
  EXPECT_TRUE(table.Add({"GP1", 1, 2, 3.5, 4}));
  EXPECT_TRUE(table.Add({"GP2", 5, 6, std::nullopt, 5}));
  EXPECT_FALSE(table.Add({"GP1", 9, 9, std::nullopt, 6}));
  ASSERT_EQ(table.Points().size(), 2u);
  ASSERT_NE(table.Find("GP1"), nullptr);
  EXPECT_EQ(table.Find("GP1")->x, 1);
  EXPECT_EQ(table.Find("GP1")->line, 4u);
  EXPECT_EQ(table.Find("GP3"), nullptr);
}

}  // namespace
}  // namespace traverse
