#pragma once
// The least-squares adjustment of a height route (the rigorous cross-check of
// the classical height distribution), with every point's σ and Baarda's data
// snooping, in O(N) time and memory.
//
// Points 0..N; side k (1..N) joins points k-1 and k and carries one or more
// observed height differences, each in the direction k-1 → k (a reverse
// observation is entered with its sign changed) with its own σ. Point 0 is
// known; point N is known too (附合), or is point 0 again (闭合), or free
// (支线: only repeated observations give redundancy).
//
// Each side's observations reduce to their weighted mean (cofactor q_k =
// 1/Σp); with a closure, w = Σ means − (H_N − H_0) is spread as v_k = −q_k w/Q,
// Q = Σq_k. Precision uses the a-priori σ0 = 1, as the plane adjustment does:
// σ of H_k is √(s_k (Q − s_k)/Q) with a closure and √s_k without, s_k the
// cofactors summed up to side k. An observation's redundancy number is
// 1 − p·q̂_k, q̂_k = q_k − q_k²/Q (q_k without a closure); w, the estimated
// error and the MDB follow least_squares.h's constants.
//
// One observation per side with a closure gives every observation the same
// |w|: the data cannot say where a height blunder is, and all are named.
// Observing a side both ways narrows it to that side.

#include <cstddef>
#include <optional>
#include <vector>

namespace traverse {

struct HeightObservation {
  std::size_t side = 1;  // 1..N
  double dh_m = 0;       // in the direction of the route
  double sigma_mm = 0;   // > 0
};

enum class HeightRouteEnd { kKnown, kLoop, kFree };

struct HeightAdjustmentInput {
  std::size_t sides = 0;  // N >= 1
  double start_height_m = 0;
  HeightRouteEnd end = HeightRouteEnd::kKnown;
  double end_height_m = 0;  // with kKnown only
  std::vector<HeightObservation> observations;  // every side at least one
};

struct HeightAdjustedObservation {
  double residual_mm = 0;  // adjusted − observed
  double redundancy = 0;
  double w = 0;               // 0 where the redundancy is below kUncontrolledRedundancy
  double error_mm = 0;        // estimated error −v/r; not finite when uncontrolled
  double mdb_mm = 0;          // minimal detectable bias; not finite when uncontrolled
};

struct HeightAdjustmentResult {
  std::vector<double> height_m;   // N + 1
  std::vector<double> sigma_mm;   // N + 1; 0 at the known points
  std::vector<HeightAdjustedObservation> observations;  // as in the input
  std::size_t redundancy = 0;
  double vtpv = 0;
  double sigma0 = 0;        // √(vᵀPv / redundancy); 0 without redundancy
  std::size_t weakest_point = 0;  // largest σ, first of equals
  // Observations (indices into the input) whose |w| exceeds kBaardaCritical
  // with the largest, and every other within kSameWRelative of it; in input
  // order. Empty when none exceeds.
  std::vector<std::size_t> suspects;
};

// Throws RigorousFailure (Chinese) for no sides, a side out of range or
// without an observation, a value that is not finite or a σ that is not
// positive.
HeightAdjustmentResult AdjustHeights(const HeightAdjustmentInput& input);

}  // namespace traverse
