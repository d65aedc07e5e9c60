#pragma once
// The classical computation of every traverse form, on numbers only (the
// field book's texts are read before, with the window's functions):
//   附合 connecting      angles at A..B, Ta and Tb: angle and coordinate conditions
//   闭合 closed          A, P1 … Pn−1, A: the connection angle at the first A
//                        orients, the polygon's n angles are checked
//   单定向 start-oriented angles at A..Pn−1 (none at B): coordinate condition only
//   无定向 unoriented     angles at P1..Pn−1 only: rotation and scale about A onto
//                        the known chord A→B, the chord's length checked
//   支导线 open           angles at A..Pn−1: no check
// Points 0..N (0 is A, N the last point; a closed traverse's N is A again),
// side k (1..N) from point k−1 to point k. Angles are left angles in decimal
// degrees; azimuths decimal degrees in [0, 360); corrections of angles and
// fβ seconds; lengths and coordinates metres. Each step is written as the
// window writes its own (adjust/azimuth.h, adjust/coordinates.h), with its
// ten-decimal π, so a form's numbers agree with the connecting traverse's to
// the last digit where the arithmetic is the same.

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

namespace traverse {

enum class TraverseForm { kConnecting, kClosed, kStartOriented, kUnoriented, kOpen };

struct FormName {
  TraverseForm form;
  std::string_view keyword;  // as the field book writes it: "closed"
  std::string_view chinese;  // "闭合"
  std::string_view title;    // "闭合导线坐标计算表"
};
const std::vector<FormName>& FormNames();
const FormName& NameOf(TraverseForm form);
// The form of a field book's keyword in either language; nullptr if none.
const FormName* FormOfKeyword(std::string_view keyword);

// Whether point `index` of an N-side traverse of `form` carries an angle.
bool HasAngle(TraverseForm form, std::size_t index, std::size_t sides);

struct FormObservations {
  TraverseForm form = TraverseForm::kConnecting;
  double xa = 0, ya = 0;
  double ta_deg = 0;     // A → its backsight; unused by the unoriented form
  double xb = 0, yb = 0;  // B: connecting, start-oriented, unoriented
  double tb_deg = 0;     // B → its foresight: connecting only
  std::vector<double> angle_deg;  // 0..N; read only where HasAngle
  std::vector<double> side_m;     // 1..N; [0] unused
  // Unoriented: the azimuth assumed for side 1; by default the chord A→B's.
  std::optional<double> assumed_azimuth_deg;
};

struct FormResult {
  TraverseForm form = TraverseForm::kConnecting;
  std::size_t sides = 0;                      // N
  std::vector<double> angle_correction_sec;   // 0..N; 0 where the form corrects none
  std::vector<double> corrected_angle_deg;    // 0..N; the observed one where uncorrected
  // 0..N (connecting: 0..N+1): [0] the direction arriving at A (Ta + 180°),
  // [k] side k as finally used; unoriented: side 1 is the assumed azimuth
  // turned by θ, [0] unused.
  std::vector<double> azimuth_deg;
  std::vector<double> dx, dy;          // 1..N: from the azimuths, before distribution
  std::vector<double> dx_adj, dy_adj;  // 1..N: what the coordinates add
  std::vector<double> x, y;            // 0..N
  double total_length = 0;             // [S]

  // The angle condition (connecting, closed).
  bool angle_condition = false;
  std::size_t angle_count = 0;    // n of the angle limit: the angles the form checks
  double angle_sum_deg = 0;       // closed: Σβ of the polygon's angles
  double angle_theory_deg = 0;    // closed: (n ∓ 2)·180°
  bool exterior = false;          // closed: the sum is the exterior angles'
  double f_beta_sec = 0;
  double angle_correction_sec_each = 0;

  // The coordinate condition (connecting, closed, start-oriented); the
  // unoriented form's f is its chord's length misclosure.
  bool coordinate_condition = false;
  double fx = 0, fy = 0, f = 0;
  double m = 0;  // K = 1/m; +infinity for an exact closure

  // Unoriented.
  double assumed_azimuth_deg = 0;
  double chord_computed = 0, chord_known = 0;   // S′ (assumed), S (known)
  double rotation_deg = 0;                      // θ, in (−180°, 180°]
  double scale = 1;                             // m = S / S′
  double length_misclosure = 0;                 // S′ − S
};

// Throws RunFailure (Chinese, what to do next) for a traverse that cannot be
// computed: no side, a zero [S], a closed traverse of fewer than 3 sides, an
// unoriented one whose A and B (known or computed) coincide, a value that
// leaves a double's range; and for observations that do not fit the form
// (vectors of the wrong length).
FormResult ComputeForm(const FormObservations& obs);

// The 图根支导线 rule: at most kOpenMaxSides sides, [S] at most half the
// 图根 traverse length (the map scale's denominator in metres).
constexpr std::size_t kOpenMaxSides = 4;
struct OpenTraverseCheck {
  bool sides_ok = true, length_ok = true;
  double length_limit_m = 0;
};
OpenTraverseCheck CheckOpenTraverse(const FormResult& result, double map_scale);

}  // namespace traverse
