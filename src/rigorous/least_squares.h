#pragma once
// The least-squares adjustment of one traverse (the rigorous cross-check of
// the classical one), with every point's precision. Written for the
// connecting traverse; the other forms (traverse_observations.h) keep a
// subset of its three conditions, see the end of this comment.
//
// Unknowns are the turning points 1..N-1; A, B, Ta and Tb are fixed. The
// N + 1 angles and N sides are weighted 1/σ² (traverse_observations.h), the
// side's σ from its observed length; the redundancy is 3. Solved in the
// three-condition form (azimuth, X and Y closure), linearised again at the
// adjusted observations until the largest coordinate correction is below
// 1e-10 m. On a traverse so long that rounding of its coordinates exceeds
// that, a correction below 1e-12 × [S] that no longer halves also counts as
// converged. At most kRigorousMaxIterations linearisations; a correction
// that has not halved in 8 of them ends the attempt as not converging.
// Every point's 2 × 2 covariance comes from a forward and a backward sweep.
// Time and memory are O(N): three to five linearisations and the two
// sweeps, a few hundred bytes per station.
//
// Precision uses the a-priori σ0 = 1 (redundancy 3 is too small to rescale).
// Residuals v = adjusted - observed.
//
// Data snooping (Baarda) from the last linearisation, O(N): with three
// conditions, observation i's redundancy number is rᵢ = qᵢ bᵢᵀ (B Q Bᵀ)⁻¹ bᵢ
// (bᵢ its column of the condition matrix), and the rᵢ sum to 3. Its
// standardised residual wᵢ = vᵢ / (σᵢ √rᵢ) is tested against kBaardaCritical,
// its estimated error is ∇ᵢ = -vᵢ / rᵢ, its minimal detectable bias
// kBaardaMdbFactor σᵢ / √rᵢ.
//
// The other forms are the connecting traverse with some angles fixed (their
// variance 0) and only some combinations of the three conditions kept: the
// closed loop all three (B = A, Tb the direction of side 1, the connection
// angle fixed), the start-oriented traverse the two coordinate conditions
// (no angle at B), the unoriented one the length along the chord (no angle
// at A or B; the traverse is turned about A onto the chord at every
// linearisation). Their covariances are the connecting traverse's sweeps
// plus O(1) terms per point for the conditions dropped, the orientation by
// the chord and, on the loop, the connection angle's turn about A. An angle
// the form fixes or has not has rᵢ = 0: uncontrolled, never a suspect.
// A loop thousands of kilometres round (a hundred thousand sides on one
// circle) rounds its corrections above the 1e-12 × [S] floor and is
// reported as not converging.

#include <cstddef>
#include <vector>

#include "rigorous/traverse_observations.h"

namespace traverse {

// χ² at 3 degrees of freedom, 95 %: the test passes when vᵀPv <= this
// (one-sided: only a too-large vᵀPv means the observations or their σ are wrong).
constexpr double kChi2Critical95Df3 = 7.814727903251178;
constexpr double kChi2Critical95Df2 = 5.991464547107979;
constexpr double kChi2Critical95Df1 = 3.841458820694124;
constexpr int kRigorousMaxIterations = 50;
// Conditions of a connecting traverse between two known points and two known
// directions: the azimuth and the two coordinate closures.
constexpr int kRigorousRedundancy = 3;

// Data snooping: the two-sided normal quantile of α0 = 0.1 % (one
// observation tested among many must not be flagged by chance), and the
// non-centrality that gives the test β = 80 % power at that α0.
constexpr double kBaardaCritical = 3.29;
constexpr double kBaardaMdbFactor = 4.13;
// Tests whose |w| differ by less than this fraction cannot be told apart:
// for a single error their residuals are correlated above 0.99, as the
// sides of one straight line are. They are named together.
constexpr double kSameWRelative = 0.01;
// Below this redundancy number an observation is not controlled by the
// others: its w is 0, its error and its MDB are not finite.
constexpr double kUncontrolledRedundancy = 1e-9;

struct RigorousPoint {
  double X = 0, Y = 0;             // metres; A and B are Xa/Ya and Xb/Yb exactly
  double DiffXMm = 0, DiffYMm = 0; // (X - X0) × 1000, (Y - Y0) × 1000
  double SxMm = 0, SyMm = 0;       // standard errors; 0 at A and B
  double SpMm = 0;                 // M = √(mX² + mY²)
  double EllipseAMm = 0, EllipseBMm = 0;  // semi-axes, a >= b >= 0
  double EllipseAzimuthDeg = 0;    // major axis, from X toward Y, in [0, 180); 0 for a circle
  double AngleResidualSec = 0;     // of this station's angle
  double SideResidualMm = 0;       // of the side leading here; 0 at A

  // Data snooping of this station's angle (seconds) and of the side leading
  // here (millimetres; all 0 at A).
  double AngleRedundancy = 0, AngleW = 0, AngleErrorSec = 0, AngleMdbSec = 0;
  double SideRedundancy = 0, SideW = 0, SideErrorMm = 0, SideMdbMm = 0;
};

// One observation: the angle at station Index (0..N) or the side leading to
// point Index (1..N).
struct Observation {
  enum class Kind { kAngle, kSide } kind = Kind::kAngle;
  std::size_t Index = 0;
  bool operator==(const Observation& o) const { return kind == o.kind && Index == o.Index; }
};

struct RigorousResult {
  std::vector<RigorousPoint> Points;  // N + 1, A first
  double Vtpv = 0;                    // vᵀPv, dimensionless
  int Redundancy = kRigorousRedundancy;  // the form's: 3, 3, 2 or 1
  double Chi2Critical = kChi2Critical95Df3;  // at Redundancy degrees of freedom, 95 %
  double Sigma0 = 0;                  // a posteriori: √(vᵀPv / Redundancy)
  bool Chi2Passed = false;            // Vtpv <= Chi2Critical
  std::size_t WeakestPoint = 0;       // largest SpMm, first of equals; 0 when N = 1
  std::size_t LargestDiffPoint = 0;   // largest √(DiffX² + DiffY²), first of equals
  double LargestDiffMm = 0;
  int Iterations = 0;                 // linearisations solved
  // The observation with the largest |w| when that exceeds kBaardaCritical,
  // with every other whose |w| lies within kSameWRelative of it: the group
  // the data cannot tell apart, in the traverse's order (a station's angle,
  // then the side leaving it). Empty when none exceeds.
  std::vector<Observation> Suspects;
};

// Throws RigorousFailure (Chinese message) for input of the wrong size, a
// value that is not finite, a σ that is not positive, a side that is not
// positive, A and B at one place when N = 1 (an unoriented traverse: at
// any N), a closed traverse of fewer than 3 sides, coincident consecutive
// comparison points, a singular system, an adjusted side that is not
// positive, a result beyond a double's range, or no convergence.
RigorousResult AdjustRigorously(const RigorousInput& input);

// The redundancy of a form: 3, 3, 2, 1.
int RedundancyOf(RigorousForm form);

}  // namespace traverse
