#pragma once
// The 粗差检查 block of a sheet: which angle or side to measure again.

#include <cstddef>
#include <vector>

#include "book/classical_table.h"
#include "book/grades.h"
#include "book/rigorous_block.h"
#include "book/settings.h"
#include "survey/traverse_forms.h"

namespace traverse {

// Classical localisation of one wrong angle: the station where the traverse
// carried forward from A (observed angles, Ta) and backward from B (Tb)
// nearly meet.
struct AngleSuspect {
  std::size_t point = 0;   // station 0..N
  double distance_m = 0;   // between the forward and the backward position
  double error_sec = 0;    // the angle error this implies, ≈ fβ at the right station
};

// Classical localisation of one wrong side: a side whose azimuth, or its
// reverse, lies along the closure vector f.
struct SideSuspect {
  std::size_t side = 0;          // 1..N, from point side - 1 to point side
  double direction_diff_deg = 0; // between the side's line and f's, [0, 90]
  // The line lies within kSameDirectionDeg of f's: only then does f tell
  // the side's error.
  bool fits = false;
  double error_mm = 0;           // ±|f|: + when measured too long
};

// Why the block is shown, in the order a sheet names them.
enum class BlunderReason { kAngleClosure, kRelativeClosure, kLeastSquares, kAsked };

// The closures after one observation is corrected, recomputed by the
// classical functions.
struct WhatIf {
  Observation observation;
  bool least_squares = false;  // the correction is the least squares' ∇, else the classical one
  double correction = 0;  // added to it: seconds for an angle, mm for a side
  double fb_sec = 0;
  double m = 0;           // K = 1/M, +infinity for an exact closure
};

struct BlunderCheck {
  // The grade's limit of |fβ|, or without a grade 2σ√(N + 1) with the σ of
  // the angles the least squares use; beyond it an angle is suspected.
  double fb_limit_sec = 0;
  bool angle_closure_exceeded = false;
  // Nearest first, at most kSuspectsListed each. The angles always; the
  // sides when fβ is within its limit and K is not (any f without a grade).
  std::vector<AngleSuspect> angle_suspects;
  std::vector<SideSuspect> side_suspects;
  double closure_azimuth_deg = 0;  // of f after the angle correction
  // How many sides fit f's direction: more than one cannot be told apart
  // by f, as on a straight traverse, and any of them explains the closure.
  std::size_t same_direction_sides = 0;
  // The block is shown: fβ or K beyond the grade's limit, --blunders asks
  // for it, or the least squares flag a suspect (a length or a mean side
  // beyond its limit is no blunder to look for). Only then are the what-ifs
  // made.
  bool shown = false;
  std::vector<BlunderReason> reasons;  // empty unless shown
  // The first classical angle suspect when fβ exceeds its limit, the side
  // suspect when it alone fits f, then the first kSuspectsListed
  // least-squares suspects (rigorous->result.Suspects) in their order.
  std::vector<WhatIf> what_ifs;
};

constexpr std::size_t kSuspectsListed = 3;
// f's direction is known to about σ/|f| radians; sides closer than this to
// the best one's line are named together.
constexpr double kSameDirectionDeg = 0.5;

// The block from the classical table, its verdict (with a grade) and its
// 严密平差 block (when computed). O(N), plus one classical recomputation per
// what-if when shown. Never throws but std::bad_alloc.
BlunderCheck CheckBlunders(const std::vector<SheetPoint>& points, const SheetSummary& summary,
                           const SheetVerdict* verdict, const RigorousBlock* rigorous,
                           const SheetOptions& options);

// The block for a traverse of another form, by the same method where the
// form allows it: `points` and `summary` hold the form's values as the
// connecting traverse's table does (FormPointsOf); `verdict` is the form's
// (n its own angle count), `angle_checked` whether it judged fβ. The
// closed loop is carried forward from A and back round to A; a form without
// an angle condition has no classical angle localisation (its angle
// blunders show only in the coordinates, and the least squares may name
// them); the unoriented form's one condition, the chord's length, cannot
// place a side. The what-ifs are recomputed by ComputeForm.
BlunderCheck CheckFormBlunders(const FormObservations& observations, const FormResult& classical,
                               const std::vector<SheetPoint>& points, const SheetSummary& summary,
                               const SheetVerdict* verdict, bool angle_checked,
                               const RigorousBlock* rigorous, const SheetOptions& options);

// A form's points and closures in the connecting traverse's table (names
// apart): angles as observed (left), sides, azimuths, coordinates; the
// loop's end is A again and its Tb the direction of side 1; fβ, f and K
// the form's (the unoriented form's f its chord's length misclosure).
void FormPointsOf(const FormObservations& observations, const FormResult& classical,
                  std::vector<SheetPoint>& points, SheetSummary& summary);

// The closures of the table's observations with one of them corrected by
// `correction` (seconds for an angle, millimetres for a side), through the
// window's own functions. Throws RunFailure as the computation would.
WhatIf ClosuresAfterCorrection(const std::vector<SheetPoint>& points, const SheetSummary& summary,
                               const Observation& observation, double correction);

}  // namespace traverse
