#include "survey/height_closure.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <string>

#include "base/number_text.h"
#include "base/run_failure.h"

namespace traverse {
namespace {

// Far above any height on earth, far below where whole millimetres stop
// being exact in a double and a long long.
constexpr double kLargestMetres = 1e9;

// 图根水准 counts as 山地 above this many set-ups per km.
constexpr double kHillySetupsPerKm = 16;

bool Usable(double value) { return std::isfinite(value) && std::abs(value) <= kLargestMetres; }

void RequireValue(double value, std::string_view where, std::string_view what) {
  if (!Usable(value)) {
    const std::string shown = std::isfinite(value) ? GeneralText(value) : std::string("非数值");
    throw FailureOf({where, "：", what, "不是可用的数（", shown, "）"});
  }
}

long long Millimetres(double metres) { return std::llround(metres * 1000); }

}  // namespace

double HeightClosureLimitM(HeightGrade grade, double length_m, std::size_t setups, bool& hilly) {
  const HeightGradeInfo& info = InfoOf(grade);
  const double km = length_m / 1000;
  hilly = info.closure_mm_per_sqrt_setup > 0 && setups > 0 &&
          static_cast<double>(setups) > kHillySetupsPerKm * km;
  if (hilly) return info.closure_mm_per_sqrt_setup * std::sqrt(static_cast<double>(setups)) / 1000;
  return info.closure_mm_per_sqrt_km * std::sqrt(km) / 1000;
}

HeightClosure CloseHeights(const HeightRoute& route, std::optional<HeightGrade> grade,
                           std::string_view where) {
  if (route.sides.empty()) throw FailureOf({where, "：高程路线没有边"});
  RequireValue(route.start_height_m, where, "起点高程");
  if (route.end_height_m) RequireValue(*route.end_height_m, where, "终点高程");
  HeightClosure c;
  double sum_dh = 0;
  bool all_setups = true;
  for (std::size_t k = 0; k < route.sides.size(); ++k) {
    const HeightSideInput& s = route.sides[k];
    // The side's name is spelled out only for a fault: a million good sides build no text.
    const auto side = [k] { return "第 " + std::to_string(k + 1) + " 条边的"; };
    if (!Usable(s.dh_m)) RequireValue(s.dh_m, where, side() + "高差");
    if (!Usable(s.length_m)) RequireValue(s.length_m, where, side() + "长度");
    if (s.length_m < 0) throw FailureOf({where, "：", side(), "长度为负（", GeneralText(s.length_m), "）"});
    sum_dh += s.dh_m;
    c.length_m += s.length_m;
    c.setups += s.setups;
    all_setups = all_setups && s.setups > 0;
  }
  if (!all_setups) c.setups = 0;
  if (!(c.length_m > 0)) throw FailureOf({where, "：路线总长为 0，闭合差无法按边长配赋"});
  const double end = route.end_height_m.value_or(route.start_height_m);
  c.closure_m = sum_dh - (end - route.start_height_m);
  if (grade) {
    c.limit_m = HeightClosureLimitM(*grade, c.length_m, c.setups, c.hilly);
    c.passed = std::abs(c.closure_m) <= *c.limit_m;
  }
  const std::size_t n = route.sides.size();
  c.correction_m.resize(n);
  c.height_m.resize(n + 1);
  c.height_m[0] = route.start_height_m;
  // Accumulating the weights rather than the corrections keeps the chain
  // from drifting: the last point is the known height to the last bit.
  double walked = 0, dh_walked = 0;
  for (std::size_t k = 0; k < n; ++k) {
    const HeightSideInput& s = route.sides[k];
    c.correction_m[k] = -c.closure_m * s.length_m / c.length_m;
    walked += s.length_m;
    dh_walked += s.dh_m;
    c.height_m[k + 1] = route.start_height_m + dh_walked - c.closure_m * walked / c.length_m;
  }
  c.height_m[n] = end;
  return c;
}

PrintedHeights PrintHeights(const HeightRoute& route, const HeightClosure& closure) {
  PrintedHeights p;
  const std::size_t n = route.sides.size();
  p.sides.resize(n);
  p.height.resize(n + 1);
  p.height[0] = Millimetres(closure.height_m[0]);
  const long long end = Millimetres(closure.height_m[n]);
  for (std::size_t k = 0; k < n; ++k) {
    p.sides[k].dh = Millimetres(route.sides[k].dh_m);
    p.sum.dh += p.sides[k].dh;
  }
  p.closure = p.sum.dh - (end - p.height[0]);
  std::vector<double> remainder(n);
  long long shared = 0;
  for (std::size_t k = 0; k < n; ++k) {
    const double exact =
        -static_cast<double>(p.closure) * route.sides[k].length_m / closure.length_m;
    const double whole = std::floor(exact);
    p.sides[k].correction = static_cast<long long>(whole);
    remainder[k] = exact - whole;
    shared += p.sides[k].correction;
  }
  // Rounding of the shares can leave the floors a unit off either way.
  const long long left = -p.closure - shared;
  if (left != 0) {
    std::vector<std::size_t> order(n);
    for (std::size_t k = 0; k < n; ++k) order[k] = k;
    const auto before = [&](std::size_t a, std::size_t b) {
      if (remainder[a] != remainder[b]) return remainder[a] > remainder[b];
      if (route.sides[a].length_m != route.sides[b].length_m) {
        return route.sides[a].length_m > route.sides[b].length_m;
      }
      return a < b;
    };
    const long long step = left > 0 ? 1 : -1;
    // Units go to the largest remainders; one taken back leaves the
    // smallest. Only which ones matters, so a partition does: O(N).
    const std::size_t count = static_cast<std::size_t>(left * step) % n;
    const std::size_t rounds = static_cast<std::size_t>(left * step) / n;
    const auto pick = [&](std::size_t a, std::size_t b) { return left > 0 ? before(a, b) : before(b, a); };
    if (count > 0) std::nth_element(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(count - 1), order.end(), pick);
    for (std::size_t k = 0; k < n; ++k) {
      p.sides[k].correction += step * static_cast<long long>(rounds);
    }
    for (std::size_t j = 0; j < count; ++j) p.sides[order[j]].correction += step;
  }
  for (std::size_t k = 0; k < n; ++k) {
    PrintedHeightSide& s = p.sides[k];
    s.adjusted = s.dh + s.correction;
    p.height[k + 1] = p.height[k] + s.adjusted;
    p.sum.correction += s.correction;
    p.sum.adjusted += s.adjusted;
  }
  return p;
}

}  // namespace traverse
