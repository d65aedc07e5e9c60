#include "book/blunder_check.h"

#include <algorithm>
#include <array>
#include "base/float_chars.h"  // std::to_chars of doubles, also under Emscripten
#include <cmath>
#include <string>
#include <vector>

#include "adjust/azimuth.h"
#include "adjust/coordinates.h"
#include "adjust/traverse_record.h"
#include "base/pi.h"
#include "base/run_failure.h"
#include "book/large_arrays.h"
#include "book/rigorous_block.h"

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
std::vector<AngleSuspect> AngleSuspects(const SheetTable& t) {
  const std::size_t n = t.points.size() - 1;
  const SheetSummary& s = t.summary;
  std::vector<double> fx, fy;
  ReserveLarge(fx, n + 1);
  ReserveLarge(fy, n + 1);
  fx.push_back(s.xa_m);
  fy.push_back(s.ya_m);
  double azimuth = s.ta_deg + 180;
  for (std::size_t k = 1; k <= n; ++k) {
    azimuth = NormalizeAzimuth(azimuth + t.points[k - 1].angle_observed_deg - 180);
    const double a = azimuth * kRadPerDeg, side = t.points[k].side_m;
    fx.push_back(fx.back() + side * std::cos(a));
    fy.push_back(fy.back() + side * std::sin(a));
  }
  Nearest<AngleSuspect> nearest;
  double bx = s.xb_m, by = s.yb_m;
  azimuth = s.tb_deg;  // of the direction leaving station k, going back
  for (std::size_t k = n + 1; k-- > 0;) {
    AngleSuspect suspect;
    suspect.point = k;
    suspect.distance_m = std::hypot(fx[k] - bx, fy[k] - by);
    // Rotating the forward traverse about station k by the angle's error
    // would carry its B onto the known B; at B itself only fβ shows it.
    const double toComputed = std::atan2(fy[n] - fy[k], fx[n] - fx[k]);
    const double toKnown = std::atan2(s.yb_m - fy[k], s.xb_m - fx[k]);
    suspect.error_sec = k == n ? s.fb_sec
                               : WrapDeg((toComputed - toKnown) / kRadPerDeg) * kSecPerDeg;
    nearest.Offer(suspect.distance_m, suspect);
    if (k == 0) break;
    azimuth = NormalizeAzimuth(azimuth - t.points[k].angle_observed_deg + 180);
    const double a = azimuth * kRadPerDeg, side = t.points[k].side_m;
    bx -= side * std::cos(a);
    by -= side * std::sin(a);
  }
  return nearest.Values();
}

// A side measured e too long moves the computed B by e along the side: the
// closure vector f lies along the wrong side, forward or reversed.
SideSuspect SideAlongClosure(const SheetTable& t, std::size_t k, double closureAzimuthDeg) {
  const double diff = WrapDeg(t.points[k].azimuth_deg - closureAzimuthDeg);
  SideSuspect suspect;
  suspect.side = k;
  suspect.direction_diff_deg = std::fabs(diff) <= 90 ? std::fabs(diff) : 180 - std::fabs(diff);
  suspect.error_mm = std::fabs(diff) <= 90 ? t.summary.f_mm : -t.summary.f_mm;
  return suspect;
}

void SideSuspects(const SheetTable& t, BlunderCheck& b) {
  Nearest<SideSuspect> nearest;
  for (std::size_t k = 1; k < t.points.size(); ++k) {
    const SideSuspect suspect = SideAlongClosure(t, k, b.closure_azimuth_deg);
    nearest.Offer(suspect.direction_diff_deg, suspect);
  }
  b.side_suspects = nearest.Values();
  if (b.side_suspects.empty()) return;
  const double within = b.side_suspects.front().direction_diff_deg + kSameDirectionDeg;
  for (std::size_t k = 1; k < t.points.size(); ++k) {
    if (SideAlongClosure(t, k, b.closure_azimuth_deg).direction_diff_deg <= within) {
      ++b.same_direction_sides;
    }
  }
}

std::string ShortestText(double x) {
  char buffer[32];
  return std::string(buffer, std::to_chars(buffer, buffer + sizeof buffer, x).ptr);
}

// One what-if an observation: the least squares' estimate of an error the
// classical localisation already removed would tell nothing new.
void AddWhatIf(const SheetTable& table, const Observation& o, double correction,
               bool leastSquares, std::vector<WhatIf>& out) {
  if (!std::isfinite(correction)) return;
  for (const WhatIf& w : out) {
    if (w.observation == o) return;
  }
  try {
    out.push_back(ClosuresAfterCorrection(table, o, correction));
    out.back().least_squares = leastSquares;
  } catch (const RunFailure&) {
    // A correction the computation cannot take is no explanation to offer.
  }
}

}  // namespace

WhatIf ClosuresAfterCorrection(const SheetTable& table, const Observation& o, double correction) {
  const std::size_t n = table.points.size() - 1;
  const SheetSummary& s = table.summary;
  TraverseRecord r;
  SetConstants(r);
  r.PointCount = n;
  r.Xa = ShortestText(s.xa_m);
  r.Ya = ShortestText(s.ya_m);
  r.Xb = ShortestText(s.xb_m);
  r.Yb = ShortestText(s.yb_m);
  r.Ta = s.ta_deg;
  r.Tb = s.tb_deg;
  ReserveLarge(r.TurnAngle, n + 1);
  ReserveLarge(r.SideLength, n + 1);
  for (const SheetPoint& p : table.points) {
    r.TurnAngle.push_back(p.angle_observed_deg);
    r.SideLength.push_back(p.has_side ? ShortestText(p.side_m) : std::string());
  }
  if (o.kind == Observation::Kind::kAngle) {
    r.TurnAngle[o.Index] += correction / kSecPerDeg;
  } else {
    r.SideLength[o.Index] = ShortestText(table.points[o.Index].side_m + correction / 1000);
  }
  for (auto* v : {&r.CoordX, &r.CoordY, &r.DeltaX, &r.DeltaY}) v->assign(n + 1, 0.0);
  r.Azimuth.assign(n + 2, 0.0);
  SetStartAzimuth(r);
  StartCoordinates(r);
  // The first pass would only add the sides up: fβ and K do not use its
  // coordinates. The sum in its order, so that [S] is the same double.
  for (std::size_t k = 1; k <= n; ++k) {
    PropagateAzimuth(r, k);
    r.TotalLength += k == o.Index && o.kind == Observation::Kind::kSide
                         ? SideLengthValue(r, k)
                         : table.points[k].side_m;
  }
  ComputeAzimuthClosure(r);
  CorrectAngles(r);
  SecondPass(r);
  ComputeClosureAfter(r);
  ComputeRelativeClosure(r);
  WhatIf w;
  w.observation = o;
  w.correction = correction;
  w.fb_sec = r.fb;
  w.m = r.M;
  return w;
}

void AddBlunderCheck(SheetTable& table, const SheetOptions& options) {
  BlunderCheck& b = table.blunders;
  b = BlunderCheck();
  if (table.points.size() < 2) return;
  const SheetSummary& s = table.summary;
  b.angle_suspects = AngleSuspects(table);
  b.closure_azimuth_deg =
      s.f_mm > 0 ? NormalizeAzimuth(std::atan2(s.fy_after_mm, s.fx_after_mm) / kRadPerDeg) : 0;
  // Without a grade the angles are judged as a grade's limit is made: twice
  // the standard error of fβ.
  b.fb_limit_sec = table.verdict ? table.verdict->fb_limit_sec
                                 : 2 * SigmaAngleSec(options) * std::sqrt(static_cast<double>(s.n) + 1);
  b.angle_closure_exceeded = !(std::fabs(s.fb_sec) <= b.fb_limit_sec);
  const bool kWithin = table.verdict && table.verdict->relative_ok;
  if (!b.angle_closure_exceeded && !kWithin && s.f_mm > 0 && std::isfinite(s.f_mm)) {
    SideSuspects(table, b);
  }
  const RigorousResult* ls = table.rigorous ? &table.rigorous->result : nullptr;
  b.shown = (table.verdict && !table.verdict->ok()) || options.blunders ||
            (ls && !ls->Suspects.empty());
  if (!b.shown) return;
  if (b.angle_closure_exceeded && !b.angle_suspects.empty()) {
    const AngleSuspect& a = b.angle_suspects.front();
    AddWhatIf(table, {Observation::Kind::kAngle, a.point}, -a.error_sec, false, b.what_ifs);
  }
  if (!b.side_suspects.empty()) {
    const SideSuspect& side = b.side_suspects.front();
    AddWhatIf(table, {Observation::Kind::kSide, side.side}, -side.error_mm, false, b.what_ifs);
  }
  if (!ls) return;
  for (std::size_t i = 0; i < ls->Suspects.size() && i < kSuspectsListed; ++i) {
    const Observation& o = ls->Suspects[i];
    const RigorousPoint& p = ls->Points[o.Index];
    AddWhatIf(table, o, o.kind == Observation::Kind::kAngle ? -p.AngleErrorSec : -p.SideErrorMm,
              true, b.what_ifs);
  }
}

}  // namespace traverse
