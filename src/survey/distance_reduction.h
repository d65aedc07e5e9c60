#pragma once
// A horizontal side reduced to the reference ellipsoid and then to the Gauss
// plane, O(1) per side.
//
// To the ellipsoid: D₁ = D·R_A/(R_A + H_m + ζ), H_m the side's mean height,
// ζ the height anomaly, R_A the ellipsoid's radius of curvature along the
// side's azimuth at its mean latitude. To the plane: D₂ = D₁·(m₁ + 4m_m + m₂)/6
// (Simpson's rule over the Gauss–Krüger point scale m = 1 + y²/(2R²) +
// y⁴/(24R⁴), R² = M·N), which is the familiar D₁·(1 + y_m²/(2R²) + Δy²/(24R²))
// with the next term kept, so a side far off the central meridian still
// agrees with an exact projection to well under 0.1 mm per km.
//
// The ellipsoid is CGCS2000's; the latitude is the footpoint latitude of the
// mean X. Coordinates are as Chinese sheets write them: X northing, Y easting
// with the false easting (500 km) and perhaps the zone number in front
// (38 512 337.905 m is zone 38, 12 337.905 m east of the central meridian).

#include <string_view>

namespace traverse {

constexpr double kGaussFalseEastingM = 500000;

struct ReductionSettings {
  bool to_ellipsoid = false;      // reduce to the reference surface
  double height_anomaly_m = 0;    // ζ
  bool to_gauss_plane = false;    // then to the Gauss plane
  double false_easting_m = kGaussFalseEastingM;
};

// A side's two ends in the sheet's coordinates (approximate ones will do:
// metres of error change a correction by far less than a micrometre).
struct SideEnds {
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
};

struct ReducedSide {
  double horizontal_m = 0;          // D, as measured at the side's height
  double ellipsoid_correction_m = 0;  // D₁ − D; 0 when not asked for
  double gauss_correction_m = 0;      // D₂ − D₁; 0 when not asked for
  double used_m = 0;                  // D + both corrections
};

// The distance from the central meridian of a Y as written: the zone number
// (the millions, when Y >= 10⁶) and the false easting taken off. The zone is
// returned through `zone` (0 when none is written).
double GaussOffsetM(double written_y, double false_easting_m, long long& zone);

// Throws RunFailure (Chinese) naming `where` for a value that is not finite,
// a distance that is not positive, ends in two zones, an X beyond the quarter
// meridian or a Y more than 1 000 km off its meridian.
ReducedSide ReduceSide(double horizontal_m, double mean_height_m, const SideEnds& ends,
                       const ReductionSettings& settings, std::string_view where);

}  // namespace traverse
