#pragma once
// The classical table of one traverse: its points and its closures, the
// window's own doubles and field texts. What the 严密平差 block and the
// 粗差检查 read.

#include <cstddef>
#include <string>

namespace traverse {

// One point of the table: a million of them are held while the sheet is
// written, so only what is not derivable is kept here. A station's remark and
// typed right angle sit in SheetTable (kept only where a book has them), the
// angle correction, the same for every angle, in SheetSummary.
struct SheetPoint {
  std::string name;
  double angle_observed_deg = 0;    // ToDecimalDegrees of the left angle as typed
  double angle_adjusted_deg = 0;    // the window's corrected angle

  // The side leading to this point; point 0 (A) has none, its side fields
  // stay 0 and are shown empty. Its vx, vy: VxMm, VyMm.
  double azimuth_deg = 0;           // corrected azimuth of the side
  double side_m = 0;
  double dx_m = 0, dy_m = 0;        // increments from the corrected azimuth
  double dx_adjusted_m = 0, dy_adjusted_m = 0;  // side × (cos a + vx per metre)

  double x_m = 0, y_m = 0;  // adjusted; A and B are the known values
};

// How an exact closure shows: m is +infinity, K shown as 1/∞.
struct SheetSummary {
  std::size_t n = 0;                  // N, the number of sides; N + 1 angles
  double ta_deg = 0, tb_deg = 0;      // the known outward azimuths
  double azimuth_into_a_deg = 0;      // Ta + 180 (reduced), the arrival at A
  double azimuth_out_of_b_deg = 0;    // computed outward azimuth at B, before correction
  double xa_m = 0, ya_m = 0, xb_m = 0, yb_m = 0;

  double angle_correction_sec = 0;     // the same for every angle: -fb / (N + 1)
  double sum_angles_observed_deg = 0;  // Σβ observed
  double sum_angles_adjusted_deg = 0;  // Σβ adjusted
  double total_length_m = 0;           // ΣS = [S]
  double sum_dx_m = 0, sum_dy_m = 0;   // ΣΔx, ΣΔy (computed increments)
  double sum_dx_adjusted_m = 0, sum_dy_adjusted_m = 0;

  double vx_per_metre = 0, vy_per_metre = 0;  // the closure distributed per metre of side
  double fb_sec = 0;
  double fx_before_mm = 0, fy_before_mm = 0;  // first pass, before the angle correction
  double fx_after_mm = 0, fy_after_mm = 0;    // after it; what is distributed
  double f_mm = 0;                             // √(fx² + fy²) after
  double m = 0;                                // K = 1/M; +infinity for an exact closure

  // The window's own field texts for the same values.
  std::string fb_text;           // kFbField, e.g. "  25秒"
  std::string fx_before_text;    // kFxBeforeField, "…毫米"
  std::string fy_before_text;    // kFyBeforeField
  std::string fx_after_text;     // kFxAfterField
  std::string fy_after_text;     // kFyAfterField
  std::string total_length_text; // kTotalLengthField, "…米"
  std::string relative_text;     // kRelativeClosureField, "1/…" or "1/∞"
};

// A side's share of the closure, (adjusted - computed) × 1000, as the window
// computes it; 0 at A.
inline double VxMm(const SheetPoint& p, const SheetSummary& s) { return p.side_m * s.vx_per_metre * 1000; }
inline double VyMm(const SheetPoint& p, const SheetSummary& s) { return p.side_m * s.vy_per_metre * 1000; }

}  // namespace traverse
