#include "survey/distance_reduction.h"

#include <GeographicLib/Geocentric.hpp>
#include <GeographicLib/Geodesic.hpp>
#include <GeographicLib/TransverseMercatorExact.hpp>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "base/run_failure.h"

namespace traverse {
namespace {

using ::testing::HasSubstr;
using ::testing::ThrowsMessage;

// The independent computation: the exact transverse Mercator projection and
// geodesics of CGCS2000, with which the closed formulas share nothing.
constexpr double kA = 6378137.0;
constexpr double kF = 1 / 298.257222101;

struct Geographic {
  double lat = 0, lon = 0;
};

// A point written as a Chinese sheet has it: X northing, Y with the zone
// number and 500 km in front; the zone's central meridian `lon0`.
Geographic Unproject(double x, double written_y, double lon0) {
  static const GeographicLib::TransverseMercatorExact projection(kA, kF, 1);
  long long zone = 0;
  const double y = GaussOffsetM(written_y, kGaussFalseEastingM, zone);
  Geographic g;
  projection.Reverse(lon0, y, x, g.lat, g.lon);
  return g;
}

double EllipsoidDistance(const Geographic& a, const Geographic& b) {
  static const GeographicLib::Geodesic geodesic(kA, kF);
  double s = 0;
  geodesic.Inverse(a.lat, a.lon, b.lat, b.lon, s);
  return s;
}

TEST(DistanceReduction, ZonePrefixAndFalseEastingComeOff) {
  struct Row {
    double written;
    long long zone;
    double offset;
  };
  const Row rows[] = {
      {38512337.905, 38, 12337.905}, {38487662.095, 38, -12337.905},
      {512337.905, 0, 12337.905},    {20350000.0, 20, -150000.0},
  };
  for (const Row& r : rows) {
    long long zone = -1;
    EXPECT_NEAR(GaussOffsetM(r.written, kGaussFalseEastingM, zone), r.offset, 1e-8) << r.written;
    EXPECT_EQ(zone, r.zone) << r.written;
  }
}

// Sides of 1 to 5 km at 25° to 45° north, on the meridian and up to 300 km
// off it (a 6° zone's edge), in every direction: the ellipsoid's distance
// reduced to the plane must be the plane distance to 0.1 mm per km.
TEST(DistanceReduction, GaussPlaneAgreesWithTheExactProjection) {
  const double lon0 = 114;  // zone 38 of the 3° zones
  for (double x : {2770000.0, 3320000.0, 3870000.0, 4430000.0, 4990000.0}) {
    for (double y : {0.0, 12337.905, -50000.0, 150000.0, -220000.0, 300000.0}) {
      for (double azimuth_deg : {0.0, 37.0, 90.0, 141.0}) {
        for (double length : {1000.0, 5000.0}) {
          const double az = azimuth_deg * 3.14159265358979323846 / 180;
          SideEnds e;
          e.x1 = x;
          e.y1 = 38e6 + 500000 + y;
          e.x2 = x + length * std::cos(az);
          e.y2 = e.y1 + length * std::sin(az);
          const double plane = std::hypot(e.x2 - e.x1, e.y2 - e.y1);
          const double ellipsoid =
              EllipsoidDistance(Unproject(e.x1, e.y1, lon0), Unproject(e.x2, e.y2, lon0));
          ReductionSettings s;
          s.to_gauss_plane = true;
          const ReducedSide r = ReduceSide(ellipsoid, 0, e, s, "边");
          SCOPED_TRACE("x " + std::to_string(x) + " y " + std::to_string(y) + " A " +
                       std::to_string(azimuth_deg) + " D " + std::to_string(length));
          EXPECT_EQ(r.ellipsoid_correction_m, 0);
          EXPECT_NEAR(r.used_m, plane, 1e-4 * length / 1000);
          EXPECT_DOUBLE_EQ(r.used_m, r.horizontal_m + r.gauss_correction_m);
        }
      }
    }
  }
}

// A horizontal side measured at a height is, over a few km, the chord at
// that height; the same two verticals meet the ellipsoid in the shorter
// chord. Computed in earth-centred coordinates, independent of any radius.
TEST(DistanceReduction, EllipsoidReductionAgreesWithChordsAtHeight) {
  const GeographicLib::Geocentric earth(kA, kF);
  const auto chord = [&](const Geographic& a, const Geographic& b, double h) {
    double xa, ya, za, xb, yb, zb;
    earth.Forward(a.lat, a.lon, h, xa, ya, za);
    earth.Forward(b.lat, b.lon, h, xb, yb, zb);
    return std::hypot(xb - xa, yb - ya, zb - za);
  };
  const double lon0 = 114;
  for (double x : {2770000.0, 4430000.0}) {
    for (double azimuth_deg : {0.0, 45.0, 90.0}) {
      for (double height : {50.0, 1500.0, 4500.0}) {
        const double zeta = -25.0;  // the geoid below the ellipsoid, as in south China
        const double az = azimuth_deg * 3.14159265358979323846 / 180;
        SideEnds e;
        e.x1 = x;
        e.y1 = 38512337.905;
        e.x2 = x + 3000 * std::cos(az);
        e.y2 = e.y1 + 3000 * std::sin(az);
        const Geographic a = Unproject(e.x1, e.y1, lon0), b = Unproject(e.x2, e.y2, lon0);
        const double at_height = chord(a, b, height + zeta);
        const double on_ellipsoid = chord(a, b, 0);
        ReductionSettings s;
        s.to_ellipsoid = true;
        s.height_anomaly_m = zeta;
        const ReducedSide r = ReduceSide(at_height, height, e, s, "边");
        SCOPED_TRACE(std::to_string(x) + " " + std::to_string(azimuth_deg) + " " +
                     std::to_string(height));
        EXPECT_NEAR(r.used_m, on_ellipsoid, 1e-4 * 3);
        EXPECT_EQ(r.gauss_correction_m, 0);
        // 1 500 m up shortens a 3 km side by about 0.7 m.
        if (height == 1500.0) {
          EXPECT_NEAR(r.ellipsoid_correction_m, -3000 * 1475 / 6.37e6, 5e-3);
        }
      }
    }
  }
}

TEST(DistanceReduction, BothReductionsChainAndNoneLeavesTheSide) {
  SideEnds e{3320000, 38650000, 3321000, 38650000};
  ReductionSettings both;
  both.to_ellipsoid = true;
  both.to_gauss_plane = true;
  const ReducedSide r = ReduceSide(1000, 800, e, both, "边");
  EXPECT_LT(r.ellipsoid_correction_m, 0);
  EXPECT_GT(r.gauss_correction_m, 0);
  // 150 km off the meridian: y²/(2R²) ≈ 2.77e-4, 0.277 m on a km.
  EXPECT_NEAR(r.gauss_correction_m, 0.277, 0.002);
  EXPECT_DOUBLE_EQ(r.used_m, 1000 + r.ellipsoid_correction_m + r.gauss_correction_m);

  const ReducedSide none = ReduceSide(1000, 800, e, ReductionSettings{}, "边");
  EXPECT_EQ(none.used_m, 1000);
  EXPECT_EQ(none.ellipsoid_correction_m, 0);
  EXPECT_EQ(none.gauss_correction_m, 0);
}

TEST(DistanceReduction, UnusableSidesAreNamed) {
  ReductionSettings s;
  s.to_gauss_plane = true;
  struct Row {
    double d;
    SideEnds e;
    const char* message;
  };
  const Row rows[] = {
      {0, {3e6, 38.5e6, 3e6, 38.5e6}, "平距应大于 0"},
      {std::nan(""), {3e6, 38.5e6, 3e6, 38.5e6}, "归算所用的值不是有限的数"},
      {100, {3e6, 38.5e6, 3e6, 39.5e6}, "边的两端不在同一投影带（带号 38 与 39）"},
      {100, {2e7, 38.5e6, 2e7, 38.5e6}, "纵坐标 X 超出高斯投影的范围"},
      {100, {3e6, 1.6e6, 3e6, 1.6e6}, ""},  // 100 km east of zone 1's meridian: fine
  };
  for (const Row& r : rows) {
    if (*r.message == '\0') {
      EXPECT_NO_THROW(ReduceSide(r.d, 0, r.e, s, "第 4 条边"));
      continue;
    }
    EXPECT_THAT([&] { ReduceSide(r.d, 0, r.e, s, "第 4 条边"); },
                ThrowsMessage<RunFailure>(HasSubstr(std::string("第 4 条边：") + r.message)))
        << r.message;
  }
}

}  // namespace
}  // namespace traverse
