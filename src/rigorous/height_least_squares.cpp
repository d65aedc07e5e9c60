#include "rigorous/height_least_squares.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <utility>

#include "rigorous/least_squares.h"
#include "rigorous/rigorous_failure.h"

namespace traverse {
namespace {

[[noreturn]] void Fail(ProblemCode code, std::size_t observation = 0, std::size_t side = 0) {
  Problem p;
  p.code = code;
  p.place.observation = observation;
  p.place.side = side;
  throw RigorousFailure(std::move(p));
}

}  // namespace

HeightAdjustmentResult AdjustHeights(const HeightAdjustmentInput& in) {
  const std::size_t n = in.sides;
  if (n == 0) Fail(ProblemCode::kHeightNoSide);
  if (!std::isfinite(in.start_height_m) ||
      (in.end == HeightRouteEnd::kKnown && !std::isfinite(in.end_height_m))) {
    Fail(ProblemCode::kHeightKnownNotFinite);
  }
  // Per side: Σp (1/mm²) and Σp·l (m/mm²).
  std::vector<double> weight(n + 1, 0), weighted(n + 1, 0);
  for (std::size_t i = 0; i < in.observations.size(); ++i) {
    const HeightObservation& o = in.observations[i];
    if (o.side < 1 || o.side > n) Fail(ProblemCode::kHeightObservationOffRoute, i + 1);
    if (!std::isfinite(o.dh_m) || !std::isfinite(o.sigma_mm)) Fail(ProblemCode::kHeightObservationNotFinite, i + 1);
    if (!(o.sigma_mm > 0)) Fail(ProblemCode::kHeightObservationSigma, i + 1);
    const double p = 1 / (o.sigma_mm * o.sigma_mm);
    weight[o.side] += p;
    weighted[o.side] += p * o.dh_m;
  }
  HeightAdjustmentResult r;
  // The cofactors and means take the sums' places: a million sides touch
  // less memory.
  std::vector<double>& q = weight;
  std::vector<double>& mean = weighted;
  double big_q = 0, sum_mean = 0;
  for (std::size_t k = 1; k <= n; ++k) {
    if (!(weight[k] > 0)) Fail(ProblemCode::kHeightSideUnobserved, 0, k);
    mean[k] = weighted[k] / weight[k];
    q[k] = 1 / weight[k];
    big_q += q[k];
    sum_mean += mean[k];
  }
  const bool closed = in.end != HeightRouteEnd::kFree;
  double misclosure = 0;  // m
  if (closed) {
    const double end = in.end == HeightRouteEnd::kKnown ? in.end_height_m : in.start_height_m;
    misclosure = sum_mean - (end - in.start_height_m);
  }
  if (!std::isfinite(misclosure) || !std::isfinite(big_q)) Fail(ProblemCode::kHeightOutOfRange);

  r.height_m.resize(n + 1);
  r.sigma_mm.resize(n + 1);
  r.height_m[0] = in.start_height_m;
  const auto adjusted = [&](std::size_t k) { return closed ? mean[k] - misclosure * q[k] / big_q : mean[k]; };
  double s = 0, walked = 0;
  for (std::size_t k = 1; k <= n; ++k) {
    s += q[k];
    walked += mean[k];
    // From the cumulative sums, so that the last point meets its known
    // height to rounding instead of carrying N rounded corrections.
    r.height_m[k] = in.start_height_m + walked - (closed ? misclosure * s / big_q : 0);
    const double var = closed ? s * (big_q - s) / big_q : s;
    r.sigma_mm[k] = std::sqrt(std::max(var, 0.0));
  }
  if (in.end == HeightRouteEnd::kKnown) r.height_m[n] = in.end_height_m;
  if (in.end == HeightRouteEnd::kLoop) r.height_m[n] = in.start_height_m;
  if (closed) r.sigma_mm[n] = 0;

  r.redundancy = in.observations.size() - n + (closed ? 1 : 0);
  r.observations.resize(in.observations.size());
  double largest = 0;
  for (std::size_t i = 0; i < in.observations.size(); ++i) {
    const HeightObservation& o = in.observations[i];
    HeightAdjustedObservation& a = r.observations[i];
    const std::size_t k = o.side;
    a.residual_mm = (adjusted(k) - o.dh_m) * 1000;
    const double p = 1 / (o.sigma_mm * o.sigma_mm);
    r.vtpv += p * a.residual_mm * a.residual_mm;
    const double q_hat = closed ? q[k] - q[k] * q[k] / big_q : q[k];
    a.redundancy = std::max(0.0, 1 - p * q_hat);
    if (a.redundancy < kUncontrolledRedundancy) {
      a.error_mm = a.mdb_mm = std::numeric_limits<double>::infinity();
      continue;
    }
    const double root = std::sqrt(a.redundancy);
    a.w = a.residual_mm / (o.sigma_mm * root);
    a.error_mm = -a.residual_mm / a.redundancy;
    a.mdb_mm = kBaardaMdbFactor * o.sigma_mm / root;
    largest = std::max(largest, std::abs(a.w));
  }
  if (r.redundancy > 0) r.sigma0 = std::sqrt(r.vtpv / static_cast<double>(r.redundancy));
  for (std::size_t k = 1; k <= n; ++k) {
    if (r.sigma_mm[k] > r.sigma_mm[r.weakest_point]) r.weakest_point = k;
  }
  if (largest > kBaardaCritical) {
    for (std::size_t i = 0; i < r.observations.size(); ++i) {
      if (std::abs(r.observations[i].w) >= largest * (1 - kSameWRelative)) r.suspects.push_back(i);
    }
  }
  return r;
}

}  // namespace traverse
