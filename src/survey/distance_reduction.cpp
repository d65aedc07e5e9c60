#include "survey/distance_reduction.h"

#include <cmath>
#include <string>

#include "base/number_text.h"
#include "base/pi.h"
#include "base/run_failure.h"
#include "libm/portable_math.h"

namespace traverse {
namespace {

// CGCS2000: a and 1/f as defined.
constexpr double kA = 6378137.0;
constexpr double kF = 1 / 298.257222101;
constexpr double kE2 = kF * (2 - kF);
constexpr double kN = kF / (2 - kF);  // third flattening

// A Gauss–Krüger Y further off its meridian than this is a typing error.
constexpr double kLargestOffsetM = 1e6;
constexpr double kQuarterMeridianM = 10001965.7;

[[noreturn]] void Fail(std::string_view where, std::string_view what, double value) {
  const std::string shown = std::isfinite(value) ? GeneralText(value) : std::string("非数值");
  throw FailureOf({where, "：", what, "（", shown, "）"});
}

// The latitude whose meridian arc is `x` (series in n, far finer than the
// radii below need).
double FootpointLatitude(double x) {
  const double n2 = kN * kN, n3 = n2 * kN, n4 = n3 * kN;
  const double mu = x / (kA / (1 + kN) * (1 + n2 / 4 + n4 / 64));
  return mu + (3 * kN / 2 - 27 * n3 / 32) * portable::sin(2 * mu) +
         (21 * n2 / 16 - 55 * n4 / 32) * portable::sin(4 * mu) + (151 * n3 / 96) * portable::sin(6 * mu) +
         (1097 * n4 / 512) * portable::sin(8 * mu);
}

}  // namespace

double GaussOffsetM(double written_y, double false_easting_m, long long& zone) {
  zone = 0;
  double y = written_y;
  if (y >= 1e6) {
    zone = static_cast<long long>(std::floor(y / 1e6));
    y -= static_cast<double>(zone) * 1e6;
  }
  return y - false_easting_m;
}

ReducedSide ReduceSide(double horizontal_m, double mean_height_m, const SideEnds& e,
                       const ReductionSettings& settings, std::string_view where) {
  for (double v : {horizontal_m, mean_height_m, e.x1, e.y1, e.x2, e.y2, settings.height_anomaly_m,
                   settings.false_easting_m}) {
    if (!std::isfinite(v)) Fail(where, "归算所用的值不是有限的数", v);
  }
  if (!(horizontal_m > 0)) Fail(where, "平距应大于 0", horizontal_m);
  ReducedSide r;
  r.horizontal_m = horizontal_m;
  r.used_m = horizontal_m;
  if (!settings.to_ellipsoid && !settings.to_gauss_plane) return r;

  const double xm = (e.x1 + e.x2) / 2;
  if (std::abs(xm) > kQuarterMeridianM) Fail(where, "纵坐标 X 超出高斯投影的范围", xm);
  const double phi = FootpointLatitude(std::abs(xm));
  const double w2 = 1 - kE2 * portable::sin(phi) * portable::sin(phi);
  const double big_n = kA / std::sqrt(w2);
  const double big_m = kA * (1 - kE2) / (w2 * std::sqrt(w2));

  if (settings.to_ellipsoid) {
    const double dx = e.x2 - e.x1, dy = e.y2 - e.y1;
    const double len2 = dx * dx + dy * dy;
    // Euler: 1/R_A = cos²A/M + sin²A/N; a side of no extent takes √(MN).
    const double r_a = len2 > 0 ? big_m * big_n * len2 / (big_n * dx * dx + big_m * dy * dy)
                                : std::sqrt(big_m * big_n);
    const double h = mean_height_m + settings.height_anomaly_m;
    if (!(r_a + h > 0)) Fail(where, "平均高程不合理", mean_height_m);
    r.ellipsoid_correction_m = -horizontal_m * h / (r_a + h);
  }
  if (settings.to_gauss_plane) {
    long long zone1 = 0, zone2 = 0;
    const double y1 = GaussOffsetM(e.y1, settings.false_easting_m, zone1);
    const double y2 = GaussOffsetM(e.y2, settings.false_easting_m, zone2);
    if (zone1 != zone2) {
      throw FailureOf({where, "：边的两端不在同一投影带（带号 ", std::to_string(zone1), " 与 ",
                       std::to_string(zone2), "）"});
    }
    for (double y : {y1, y2}) {
      if (std::abs(y) > kLargestOffsetM) Fail(where, "横坐标 Y 离中央子午线超过 1000 km", y);
    }
    const double r2 = big_m * big_n;
    const auto scale_minus_one = [r2](double y) {
      const double q = y * y / r2;
      return q / 2 + q * q / 24;
    };
    const double ym = (y1 + y2) / 2;
    const double k_minus_one =
        (scale_minus_one(y1) + 4 * scale_minus_one(ym) + scale_minus_one(y2)) / 6;
    r.gauss_correction_m = (horizontal_m + r.ellipsoid_correction_m) * k_minus_one;
  }
  r.used_m = horizontal_m + r.ellipsoid_correction_m + r.gauss_correction_m;
  // Shown in millimetres: a side near a double's limit has no such digits.
  if (!std::isfinite(r.used_m * 1000)) Fail(where, "归算后的边长超出数值范围", r.used_m);
  return r;
}

}  // namespace traverse
