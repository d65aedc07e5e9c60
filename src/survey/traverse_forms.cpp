#include "survey/traverse_forms.h"

#include <cmath>
#include <string>

#include "adjust/azimuth.h"
#include "adjust/coordinates.h"
#include "adjust/traverse_record.h"
#include "base/run_failure.h"
#include "libm/portable_math.h"
#include "survey/known_points.h"

namespace traverse {
namespace {

constexpr double kFullTurnSec = 1296000;
constexpr double kHalfTurnSec = 648000;

// Into (−648000″, 648000″], as the window brings its fb.
double HalfTurnRange(double sec) {
  double r = std::fmod(sec, kFullTurnSec);
  if (r > kHalfTurnSec) r -= kFullTurnSec;
  if (r <= -kHalfTurnSec) r += kFullTurnSec;
  return r;
}

double StartAzimuth(double ta) {
  double a = ta + 180;
  if (a >= 360) a = a - 360;
  return Finite(a, "起始方位角");
}

double Propagated(double previous, double angle, std::size_t k) {
  return FiniteOnSide(NormalizeAzimuth((previous + angle) - 180), "方位角", k);
}

// First pass: increments from the azimuths, coordinates from A, [S].
void Increments(const FormObservations& obs, FormResult& r) {
  const double d2r = WindowDegToRad();
  r.x[0] = obs.xa;
  r.y[0] = obs.ya;
  r.total_length = 0;
  for (std::size_t k = 1; k <= r.sides; ++k) {
    const double a = r.azimuth_deg[k] * d2r;
    const double s = obs.side_m[k];
    r.dx[k] = s * portable::cos(a);
    r.dy[k] = s * portable::sin(a);
    r.x[k] = FiniteOnSide(r.x[k - 1] + r.dx[k], "第一次推算的纵坐标", k);
    r.y[k] = FiniteOnSide(r.y[k - 1] + r.dy[k], "第一次推算的横坐标", k);
    r.total_length = FiniteOnSide(r.total_length + s, "导线全长", k);
  }
  if (r.total_length == 0) {
    throw DivisionByZero("导线全长 [S] 为零（各边长之和为 0），无法按边长配赋坐标闭合差。");
  }
}

// fx, fy given; the window's corrections per metre, adjusted increments and K.
void Distribute(const FormObservations& obs, FormResult& r) {
  TraverseRecord rec;
  rec.FxAfter = r.fx;
  rec.FyAfter = r.fy;
  rec.TotalLength = r.total_length;
  ComputeCorrectionsPerMetre(rec);
  ComputeRelativeClosure(rec);
  r.f = rec.FTotal;
  r.m = rec.M;
  const double d2r = WindowDegToRad();
  for (std::size_t k = 1; k <= r.sides; ++k) {
    const double a = r.azimuth_deg[k] * d2r;
    const double s = obs.side_m[k];
    r.dx_adj[k] = s * (portable::cos(a) + rec.VxPerMetre);
    r.dy_adj[k] = s * (portable::sin(a) + rec.VyPerMetre);
    r.x[k] = FiniteOnSide(r.x[k - 1] + r.dx_adj[k], "平差后的纵坐标", k);
    r.y[k] = FiniteOnSide(r.y[k - 1] + r.dy_adj[k], "平差后的横坐标", k);
  }
  r.coordinate_condition = true;
}

void Unadjusted(FormResult& r) {
  for (std::size_t k = 1; k <= r.sides; ++k) {
    r.dx_adj[k] = r.dx[k];
    r.dy_adj[k] = r.dy[k];
  }
}

void CorrectEach(FormResult& r, std::size_t first, std::size_t last, double correction_sec) {
  r.angle_correction_sec_each = correction_sec;
  for (std::size_t i = first; i <= last; ++i) {
    r.angle_correction_sec[i] = correction_sec;
    r.corrected_angle_deg[i] = Finite(r.corrected_angle_deg[i] + correction_sec / 3600, "改正后的转角");
  }
}

// The increments from the azimuths, the closure on B in the order the window
// sums it, and its distribution over the sides.
void CloseOnB(const FormObservations& obs, FormResult& r, const char* fx_what, const char* fy_what) {
  const std::size_t n = r.sides;
  Increments(obs, r);
  double sum_dx = 0, sum_dy = 0;
  for (std::size_t k = 1; k <= n; ++k) {
    sum_dx += r.dx[k];
    sum_dy += r.dy[k];
  }
  r.fx = Finite((obs.xa + sum_dx) - obs.xb, fx_what);
  r.fy = Finite((obs.ya + sum_dy) - obs.yb, fy_what);
  Distribute(obs, r);
}

void Connecting(const FormObservations& obs, FormResult& r) {
  const std::size_t n = r.sides;
  r.azimuth_deg.resize(n + 2);
  r.azimuth_deg[0] = StartAzimuth(obs.ta_deg);
  for (std::size_t k = 1; k <= n; ++k) {
    r.azimuth_deg[k] = Propagated(r.azimuth_deg[k - 1], r.corrected_angle_deg[k - 1], k);
  }
  const double closing = Finite(
      NormalizeAzimuth((r.azimuth_deg[n] + r.corrected_angle_deg[n]) - 180), "闭合边的方位角");
  r.f_beta_sec = HalfTurnRange(Finite((closing - obs.tb_deg) * 3600, "方位角闭合差 fb"));
  r.angle_condition = true;
  r.angle_count = n + 1;
  CorrectEach(r, 0, n, (-r.f_beta_sec) / (static_cast<double>(n) + 1));
  for (std::size_t k = 1; k <= n; ++k) {
    r.azimuth_deg[k] = Propagated(r.azimuth_deg[k - 1], r.corrected_angle_deg[k - 1], k);
  }
  r.azimuth_deg[n + 1] =
      NormalizeAzimuth((r.azimuth_deg[n] + r.corrected_angle_deg[n]) - 180);
  CloseOnB(obs, r, "角度配赋后的纵坐标闭合差", "角度配赋后的横坐标闭合差");
}

void Closed(const FormObservations& obs, FormResult& r) {
  const std::size_t n = r.sides;
  if (n < 3) {
    throw FailureOf({"闭合导线至少要有 3 条边（A、两个以上的导线点、再回到 A），这里只有 ",
                     std::to_string(n), " 条边。"});
  }
  double sum = 0;
  for (std::size_t i = 1; i <= n; ++i) sum = Finite(sum + obs.angle_deg[i], "内角和");
  const double nd = static_cast<double>(n);
  const double interior = (nd - 2) * 180, exterior = (nd + 2) * 180;
  r.exterior = std::fabs(sum - exterior) < std::fabs(sum - interior);
  r.angle_sum_deg = sum;
  r.angle_theory_deg = r.exterior ? exterior : interior;
  r.f_beta_sec = Finite((sum - r.angle_theory_deg) * 3600, "角度闭合差 fβ");
  r.angle_condition = true;
  r.angle_count = n;
  CorrectEach(r, 1, n, (-r.f_beta_sec) / nd);
  r.azimuth_deg[0] = StartAzimuth(obs.ta_deg);
  for (std::size_t k = 1; k <= n; ++k) {
    r.azimuth_deg[k] = Propagated(r.azimuth_deg[k - 1], r.corrected_angle_deg[k - 1], k);
  }
  Increments(obs, r);
  double sum_dx = 0, sum_dy = 0;
  for (std::size_t k = 1; k <= n; ++k) {
    sum_dx = FiniteOnSide(sum_dx + r.dx[k], "纵坐标增量之和", k);
    sum_dy = FiniteOnSide(sum_dy + r.dy[k], "横坐标增量之和", k);
  }
  r.fx = sum_dx;
  r.fy = sum_dy;
  Distribute(obs, r);
}

void StartOriented(const FormObservations& obs, FormResult& r) {
  const std::size_t n = r.sides;
  r.azimuth_deg[0] = StartAzimuth(obs.ta_deg);
  for (std::size_t k = 1; k <= n; ++k) {
    r.azimuth_deg[k] = Propagated(r.azimuth_deg[k - 1], r.corrected_angle_deg[k - 1], k);
  }
  CloseOnB(obs, r, "纵坐标闭合差", "横坐标闭合差");
}

void Open(const FormObservations& obs, FormResult& r) {
  r.azimuth_deg[0] = StartAzimuth(obs.ta_deg);
  for (std::size_t k = 1; k <= r.sides; ++k) {
    r.azimuth_deg[k] = Propagated(r.azimuth_deg[k - 1], r.corrected_angle_deg[k - 1], k);
  }
  Increments(obs, r);
  Unadjusted(r);
}

[[noreturn]] void SameSpot() {
  throw FailureOf({"无定向导线的起点 A 与终点 B 重合，没有可以定向的边 A→B。"});
}

void Unoriented(const FormObservations& obs, FormResult& r) {
  const std::size_t n = r.sides;
  const auto known = Inverse(obs.xa, obs.ya, obs.xb, obs.yb);
  if (!known) SameSpot();
  r.assumed_azimuth_deg = obs.assumed_azimuth_deg.value_or(known->azimuth_deg);
  r.azimuth_deg[1] = r.assumed_azimuth_deg;
  for (std::size_t k = 2; k <= n; ++k) {
    r.azimuth_deg[k] = Propagated(r.azimuth_deg[k - 1], r.corrected_angle_deg[k - 1], k);
  }
  Increments(obs, r);
  const auto computed = Inverse(obs.xa, obs.ya, r.x[n], r.y[n]);
  if (!computed) SameSpot();
  r.chord_known = known->distance;
  r.chord_computed = computed->distance;
  r.rotation_deg = HalfTurnRange((known->azimuth_deg - computed->azimuth_deg) * 3600) / 3600;
  r.scale = Finite(r.chord_known / r.chord_computed, "缩放系数 m");
  r.length_misclosure = r.chord_computed - r.chord_known;
  const double theta = r.rotation_deg * WindowDegToRad();
  const double c = r.scale * portable::cos(theta), s = r.scale * portable::sin(theta);
  // Every point from its provisional offset from A, so no error is carried on.
  for (std::size_t k = 1; k <= n; ++k) {
    const double px = r.x[k] - obs.xa, py = r.y[k] - obs.ya;
    r.x[k] = FiniteOnSide(obs.xa + (c * px - s * py), "变换后的纵坐标", k);
    r.y[k] = FiniteOnSide(obs.ya + (s * px + c * py), "变换后的横坐标", k);
  }
  for (std::size_t k = 1; k <= n; ++k) {
    r.dx_adj[k] = r.x[k] - r.x[k - 1];
    r.dy_adj[k] = r.y[k] - r.y[k - 1];
    r.azimuth_deg[k] = NormalizeAzimuth(r.azimuth_deg[k] + r.rotation_deg);
  }
  TraverseRecord rec;
  rec.FxAfter = r.length_misclosure;
  rec.TotalLength = r.total_length;
  ComputeRelativeClosure(rec);
  r.f = rec.FTotal;
  r.m = rec.M;
}

}  // namespace

const std::vector<FormName>& FormNames() {
  static const std::vector<FormName> names = {
      {TraverseForm::kConnecting, "connecting", "附合", "附合导线坐标计算表"},
      {TraverseForm::kClosed, "closed", "闭合", "闭合导线坐标计算表"},
      {TraverseForm::kStartOriented, "start-oriented", "单定向", "单定向附合导线坐标计算表"},
      {TraverseForm::kUnoriented, "unoriented", "无定向", "无定向附合导线坐标计算表"},
      {TraverseForm::kOpen, "open", "支导线", "支导线坐标计算表"},
  };
  return names;
}

const FormName& NameOf(TraverseForm form) {
  for (const FormName& n : FormNames()) {
    if (n.form == form) return n;
  }
  return FormNames().front();
}

const FormName* FormOfKeyword(std::string_view keyword) {
  for (const FormName& n : FormNames()) {
    if (n.keyword == keyword || n.chinese == keyword) return &n;
  }
  return nullptr;
}

bool HasAngle(TraverseForm form, std::size_t index, std::size_t sides) {
  switch (form) {
    case TraverseForm::kConnecting:
    case TraverseForm::kClosed:
      return index <= sides;
    case TraverseForm::kStartOriented:
    case TraverseForm::kOpen:
      return index < sides;
    case TraverseForm::kUnoriented:
      return index > 0 && index < sides;
  }
  return false;
}

FormResult ComputeForm(const FormObservations& obs) {
  if (obs.side_m.size() < 2 || obs.angle_deg.size() != obs.side_m.size()) {
    throw FailureOf({"导线至少要有一条边，每个点一个转角的位置（没有转角的点也要占位）。"});
  }
  FormResult r;
  r.form = obs.form;
  const std::size_t n = obs.side_m.size() - 1;
  r.sides = n;
  r.angle_correction_sec.assign(n + 1, 0.0);
  r.corrected_angle_deg = obs.angle_deg;
  for (std::size_t i = 0; i <= n; ++i) {
    if (!HasAngle(obs.form, i, n)) r.corrected_angle_deg[i] = 0;
  }
  r.azimuth_deg.assign(n + 1, 0.0);
  r.dx.assign(n + 1, 0.0);
  r.dy.assign(n + 1, 0.0);
  r.dx_adj.assign(n + 1, 0.0);
  r.dy_adj.assign(n + 1, 0.0);
  r.x.assign(n + 1, 0.0);
  r.y.assign(n + 1, 0.0);
  switch (obs.form) {
    case TraverseForm::kConnecting: Connecting(obs, r); break;
    case TraverseForm::kClosed: Closed(obs, r); break;
    case TraverseForm::kStartOriented: StartOriented(obs, r); break;
    case TraverseForm::kUnoriented: Unoriented(obs, r); break;
    case TraverseForm::kOpen: Open(obs, r); break;
  }
  return r;
}

OpenTraverseCheck CheckOpenTraverse(const FormResult& result, double map_scale) {
  OpenTraverseCheck c;
  c.length_limit_m = map_scale / 2;
  c.sides_ok = result.sides <= kOpenMaxSides;
  c.length_ok = result.total_length <= c.length_limit_m;
  return c;
}

}  // namespace traverse
