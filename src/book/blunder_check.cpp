#include "book/blunder_check.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "adjust/azimuth.h"
#include "base/pi.h"
#include "base/run_failure.h"
#include "book/large_arrays.h"
#include "libm/portable_math.h"
#include "run/adjustment_sequence.h"

namespace traverse {
namespace {

// Positions only rank the stations: they take base/pi.h's full precision
// (kRadPerDeg), not the record's PI.
constexpr double kSecPerDeg = 3600;

// Into (-180, 180] degrees.
double WrapDeg(double a) {
  a = std::remainder(a, 360.0);
  return a == -180 ? 180 : a;
}

// The kSuspectsListed smallest keys, smallest first; the earlier index wins a tie.
template <typename T>
class Nearest {
 public:
  void Offer(double key, const T& value) {
    if (!std::isfinite(key)) return;
    if (count_ == kSuspectsListed && !(key < items_[count_ - 1].first)) return;
    std::size_t at = count_ < kSuspectsListed ? count_++ : count_ - 1;
    while (at > 0 && key < items_[at - 1].first) {
      items_[at] = items_[at - 1];
      --at;
    }
    items_[at] = {key, value};
  }
  std::vector<T> Values() const {
    std::vector<T> out;
    for (std::size_t i = 0; i < count_; ++i) out.push_back(items_[i].second);
    return out;
  }

 private:
  std::array<std::pair<double, T>, kSuspectsListed> items_{};
  std::size_t count_ = 0;
};

// Forward from A with Ta and the observed angles, backward from B with Tb:
// a single wrong angle leaves both right only at its own station.
std::vector<AngleSuspect> AngleSuspects(const std::vector<SheetPoint>& points, const SheetSummary& s) {
  const std::size_t n = points.size() - 1;
  std::vector<double> fx, fy;
  ReserveLarge(fx, n + 1);
  ReserveLarge(fy, n + 1);
  fx.push_back(s.xa_m);
  fy.push_back(s.ya_m);
  double azimuth = s.ta_deg + 180;
  for (std::size_t k = 1; k <= n; ++k) {
    azimuth = NormalizeAzimuth(azimuth + points[k - 1].angle_observed_deg - 180);
    const double a = azimuth * kRadPerDeg, side = points[k].side_m;
    fx.push_back(fx.back() + side * portable::cos(a));
    fy.push_back(fy.back() + side * portable::sin(a));
  }
  Nearest<AngleSuspect> nearest;
  double bx = s.xb_m, by = s.yb_m;
  azimuth = s.tb_deg;  // of the direction leaving station k, going back
  for (std::size_t k = n + 1; k-- > 0;) {
    AngleSuspect suspect;
    suspect.point = k;
    suspect.distance_m = portable::hypot(fx[k] - bx, fy[k] - by);
    // Rotating the forward traverse about station k by the angle's error
    // would carry its B onto the known B; at B itself only fβ shows it.
    const double toComputed = portable::atan2(fy[n] - fy[k], fx[n] - fx[k]);
    const double toKnown = portable::atan2(s.yb_m - fy[k], s.xb_m - fx[k]);
    suspect.error_sec = k == n ? s.fb_sec
                               : WrapDeg((toComputed - toKnown) / kRadPerDeg) * kSecPerDeg;
    nearest.Offer(suspect.distance_m, suspect);
    if (k == 0) break;
    azimuth = NormalizeAzimuth(azimuth - points[k].angle_observed_deg + 180);
    const double a = azimuth * kRadPerDeg, side = points[k].side_m;
    bx -= side * portable::cos(a);
    by -= side * portable::sin(a);
  }
  return nearest.Values();
}

// A side measured e too long moves the computed B by e along the side: the
// closure vector f lies along the wrong side, forward or reversed.
SideSuspect SideAlongClosure(const std::vector<SheetPoint>& points, double fMm, std::size_t k,
                             double closureAzimuthDeg) {
  const double diff = WrapDeg(points[k].azimuth_deg - closureAzimuthDeg);
  SideSuspect suspect;
  suspect.side = k;
  suspect.direction_diff_deg = std::fabs(diff) <= 90 ? std::fabs(diff) : 180 - std::fabs(diff);
  suspect.fits = suspect.direction_diff_deg <= kSameDirectionDeg;
  suspect.error_mm = std::fabs(diff) <= 90 ? fMm : -fMm;
  return suspect;
}

void SideSuspects(const std::vector<SheetPoint>& points, double fMm, BlunderCheck& b) {
  Nearest<SideSuspect> nearest;
  for (std::size_t k = 1; k < points.size(); ++k) {
    const SideSuspect suspect = SideAlongClosure(points, fMm, k, b.closure_azimuth_deg);
    nearest.Offer(suspect.direction_diff_deg, suspect);
    if (suspect.fits) ++b.same_direction_sides;
  }
  b.side_suspects = nearest.Values();
}

// One what-if an observation: the least squares' estimate of an error the
// classical localisation already removed would tell nothing new.
template <typename Closures>
void AddWhatIf(const Closures& closures, const Observation& o, double correction, bool leastSquares,
               std::vector<WhatIf>& out) {
  if (!std::isfinite(correction)) return;
  for (const WhatIf& w : out) {
    if (w.observation == o) return;
  }
  try {
    out.push_back(closures(o, correction));
    out.back().least_squares = leastSquares;
  } catch (const RunFailure&) {
    // A correction the computation cannot take is no explanation to offer.
  }
}

void AddWhatIf(const std::vector<SheetPoint>& points, const SheetSummary& summary,
               const Observation& o, double correction, bool leastSquares, std::vector<WhatIf>& out) {
  AddWhatIf([&](const Observation& obs, double c) { return ClosuresAfterCorrection(points, summary, obs, c); },
            o, correction, leastSquares, out);
}

// The grade's limit of |fβ|; without a grade the angles are judged as a
// grade's limit is made: twice the standard error of fβ, with the σ the
// least squares take.
double AngleClosureLimit(const SheetVerdict* verdict, const SheetOptions& options, std::size_t angles) {
  if (verdict) return verdict->fb_limit_sec;
  return 2 * SigmaAngleSec(options) * std::sqrt(static_cast<double>(angles));
}

// Why the block is shown, with the grade's verdict where there is one.
void Reasons(const SheetVerdict* verdict, bool angleChecked, const RigorousResult* ls,
             const SheetOptions& options, BlunderCheck& b) {
  if (verdict && angleChecked && !verdict->fb_ok) b.reasons.push_back(BlunderReason::kAngleClosure);
  if (verdict && !verdict->closure_ok()) b.reasons.push_back(BlunderReason::kRelativeClosure);
  if (ls && !ls->Suspects.empty()) b.reasons.push_back(BlunderReason::kLeastSquares);
  if (options.blunders) b.reasons.push_back(BlunderReason::kAsked);
  b.shown = !b.reasons.empty();
}

}  // namespace

WhatIf ClosuresAfterCorrection(const std::vector<SheetPoint>& points, const SheetSummary& s,
                               const Observation& o, double correction) {
  ObservedTraverse t;
  t.xa = s.xa_m;
  t.ya = s.ya_m;
  t.xb = s.xb_m;
  t.yb = s.yb_m;
  t.ta_deg = s.ta_deg;
  t.tb_deg = s.tb_deg;
  ReserveLarge(t.angles_deg, points.size());
  ReserveLarge(t.sides_m, points.size());
  for (const SheetPoint& p : points) {
    t.angles_deg.push_back(p.angle_observed_deg);
    t.sides_m.push_back(p.side_m);
  }
  const Closures c =
      ClosuresWithCorrection(t, o.kind == Observation::Kind::kAngle, o.Index, correction);
  WhatIf w;
  w.observation = o;
  w.correction = correction;
  w.fb_sec = c.fb_sec;
  w.m = c.m;
  return w;
}

BlunderCheck CheckBlunders(const std::vector<SheetPoint>& points, const SheetSummary& s,
                           const SheetVerdict* verdict, const RigorousBlock* rigorous,
                           const SheetOptions& options) {
  BlunderCheck b;
  if (points.size() < 2) return b;
  b.angle_suspects = AngleSuspects(points, s);
  b.closure_azimuth_deg =
      s.f_mm > 0 ? NormalizeAzimuth(portable::atan2(s.fy_after_mm, s.fx_after_mm) / kRadPerDeg) : 0;
  b.fb_limit_sec = AngleClosureLimit(verdict, options, s.n + 1);
  b.angle_closure_exceeded = !(std::fabs(s.fb_sec) <= b.fb_limit_sec);
  const bool kWithin = verdict && verdict->relative_ok;
  if (!b.angle_closure_exceeded && !kWithin && s.f_mm > 0 && std::isfinite(s.f_mm)) {
    SideSuspects(points, s.f_mm, b);
  }
  const RigorousResult* ls = rigorous ? &rigorous->result : nullptr;
  Reasons(verdict, true, ls, options, b);
  if (!b.shown) return b;
  if (b.angle_closure_exceeded && !b.angle_suspects.empty()) {
    const AngleSuspect& a = b.angle_suspects.front();
    AddWhatIf(points, s, {Observation::Kind::kAngle, a.point}, -a.error_sec, false, b.what_ifs);
  }
  // Sides that f cannot tell apart all explain it: no one of them is offered.
  if (!b.side_suspects.empty() && b.side_suspects.front().fits && b.same_direction_sides == 1) {
    const SideSuspect& side = b.side_suspects.front();
    AddWhatIf(points, s, {Observation::Kind::kSide, side.side}, -side.error_mm, false, b.what_ifs);
  }
  if (!ls) return b;
  for (std::size_t i = 0; i < ls->Suspects.size() && i < kSuspectsListed; ++i) {
    const Observation& o = ls->Suspects[i];
    const RigorousPoint& p = ls->Points[o.Index];
    AddWhatIf(points, s, o, o.kind == Observation::Kind::kAngle ? -p.AngleErrorSec : -p.SideErrorMm,
              true, b.what_ifs);
  }
  return b;
}

void FormPointsOf(const FormObservations& obs, const FormResult& r, std::vector<SheetPoint>& points,
                  SheetSummary& s) {
  const std::size_t n = r.sides;
  const bool closed = obs.form == TraverseForm::kClosed;
  s.n = n;
  s.ta_deg = obs.ta_deg;
  s.tb_deg = closed ? NormalizeAzimuth(obs.ta_deg + obs.angle_deg[0]) : obs.tb_deg;
  s.xa_m = obs.xa;
  s.ya_m = obs.ya;
  s.xb_m = closed ? obs.xa : obs.xb;
  s.yb_m = closed ? obs.ya : obs.yb;
  s.total_length_m = r.total_length;
  s.fb_sec = r.angle_condition ? r.f_beta_sec : 0;
  const bool unoriented = obs.form == TraverseForm::kUnoriented;
  s.fx_after_mm = s.fx_before_mm = unoriented ? 0 : r.fx * 1000;
  s.fy_after_mm = s.fy_before_mm = unoriented ? 0 : r.fy * 1000;
  s.f_mm = (unoriented ? std::fabs(r.length_misclosure) : r.f) * 1000;
  s.m = r.m;
  ReserveLarge(points, n + 1);
  for (std::size_t k = 0; k <= n; ++k) {
    SheetPoint& p = points.emplace_back();
    p.angle_observed_deg = obs.angle_deg[k];
    p.angle_adjusted_deg = r.corrected_angle_deg[k];
    p.x_m = r.x[k];
    p.y_m = r.y[k];
    if (k == 0) continue;
    p.side_m = obs.side_m[k];
    p.azimuth_deg = r.azimuth_deg[k];
    p.dx_m = r.dx[k];
    p.dy_m = r.dy[k];
    p.dx_adjusted_m = r.dx_adj[k];
    p.dy_adjusted_m = r.dy_adj[k];
  }
}

BlunderCheck CheckFormBlunders(const FormObservations& obs, const FormResult& r,
                               const std::vector<SheetPoint>& points, const SheetSummary& s,
                               const SheetVerdict* verdict, bool angleChecked, const RigorousBlock* rigorous,
                               const SheetOptions& options) {
  BlunderCheck b;
  if (points.size() < 2 || obs.form == TraverseForm::kOpen) return b;
  const bool angles = r.angle_condition;  // connecting, closed
  const bool coordinates = r.coordinate_condition;  // and start-oriented
  if (angles) b.angle_suspects = AngleSuspects(points, s);
  // The loop's connection angle turns both ways round alike: never the one.
  if (obs.form == TraverseForm::kClosed) {
    b.angle_suspects.erase(std::remove_if(b.angle_suspects.begin(), b.angle_suspects.end(),
                                          [](const AngleSuspect& a) { return a.point == 0; }),
                           b.angle_suspects.end());
  }
  b.closure_azimuth_deg = coordinates && s.f_mm > 0
                              ? NormalizeAzimuth(portable::atan2(s.fy_after_mm, s.fx_after_mm) / kRadPerDeg)
                              : 0;
  b.fb_limit_sec = angles ? AngleClosureLimit(verdict, options, r.angle_count) : 0;
  b.angle_closure_exceeded = angles && !(std::fabs(s.fb_sec) <= b.fb_limit_sec);
  const bool kWithin = verdict && verdict->relative_ok;
  if (coordinates && !b.angle_closure_exceeded && !kWithin && s.f_mm > 0 && std::isfinite(s.f_mm)) {
    SideSuspects(points, s.f_mm, b);
  }
  const RigorousResult* ls = rigorous ? &rigorous->result : nullptr;
  Reasons(verdict, angleChecked, ls, options, b);
  if (!b.shown) return b;
  const auto closures = [&](const Observation& o, double correction) {
    FormObservations changed = obs;
    if (o.kind == Observation::Kind::kAngle) changed.angle_deg[o.Index] += correction / kSecPerDeg;
    else changed.side_m[o.Index] += correction / 1000;
    const FormResult c = ComputeForm(changed);
    WhatIf w;
    w.observation = o;
    w.correction = correction;
    w.fb_sec = c.angle_condition ? c.f_beta_sec : 0;
    w.m = c.m;
    return w;
  };
  if (b.angle_closure_exceeded && !b.angle_suspects.empty()) {
    const AngleSuspect& a = b.angle_suspects.front();
    AddWhatIf(closures, {Observation::Kind::kAngle, a.point}, -a.error_sec, false, b.what_ifs);
  }
  if (!b.side_suspects.empty() && b.side_suspects.front().fits && b.same_direction_sides == 1) {
    const SideSuspect& side = b.side_suspects.front();
    AddWhatIf(closures, {Observation::Kind::kSide, side.side}, -side.error_mm, false, b.what_ifs);
  }
  // One condition cannot tell its suspects apart: no one of them is offered.
  if (!ls || ls->Redundancy < 2) return b;
  for (std::size_t i = 0; i < ls->Suspects.size() && i < kSuspectsListed; ++i) {
    const Observation& o = ls->Suspects[i];
    const RigorousPoint& p = ls->Points[o.Index];
    AddWhatIf(closures, o, o.kind == Observation::Kind::kAngle ? -p.AngleErrorSec : -p.SideErrorMm, true,
              b.what_ifs);
  }
  return b;
}

}  // namespace traverse
