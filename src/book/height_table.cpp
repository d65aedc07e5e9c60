#include "book/height_table.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string_view>
#include <unordered_map>

#include "base/number_text.h"
#include "base/run_failure.h"
#include "book/messages.h"
#include "rigorous/rigorous_failure.h"

namespace traverse {
namespace {

std::string LineText(std::size_t line) { return "第 " + std::to_string(line) + " 行"; }

// The side joining two names, signed: +k when FROM is point k-1, −k when
// reversed; 0 when the two are not neighbours on the traverse. Books list
// their height rows in the traverse's order, so the side after the last one
// found is tried first; the index of all names is built on the first miss.
class SideIndex {
 public:
  explicit SideIndex(const std::vector<std::string>& names) : names_(names) {}
  long long Of(std::string_view from, std::string_view to) {
    for (std::size_t k : {next_, next_ + 1}) {
      if (k >= 1 && k < names_.size()) {
        if (names_[k - 1] == from && names_[k] == to) return Found(k, 1);
        if (names_[k] == from && names_[k - 1] == to) return Found(k, -1);
      }
    }
    if (index_.empty()) {
      index_.reserve(names_.size());
      for (std::size_t k = 0; k < names_.size(); ++k) index_.emplace(names_[k], k);
    }
    const auto range = index_.equal_range(from);
    for (auto it = range.first; it != range.second; ++it) {
      const std::size_t k = it->second;
      if (k + 1 < names_.size() && names_[k + 1] == to) return Found(k + 1, 1);
      if (k > 0 && names_[k - 1] == to) return Found(k, -1);
    }
    return 0;
  }

 private:
  long long Found(std::size_t k, int sign) {
    next_ = k;
    return sign * static_cast<long long>(k);
  }
  const std::vector<std::string>& names_;
  std::size_t next_ = 1;
  std::unordered_multimap<std::string_view, std::size_t> index_;
};

}  // namespace

double HeightSigmaPerKmMm(std::optional<HeightGrade> grade) {
  if (!grade) return 20;
  switch (*grade) {
    case HeightGrade::kFourth: return 10;
    case HeightGrade::kFifth: return 15;
    case HeightGrade::kMappingTrig:
    case HeightGrade::kMappingLevel: return 20;
  }
  return 20;
}

double PrintedHeightM(const HeightTable& table, std::size_t k) {
  if (table.closed && k < table.printed.height.size()) return static_cast<double>(table.printed.height[k]) / 1000;
  return table.points[k].h_m;
}

std::optional<HeightTable> ComputeHeightTable(const HeightRows& rows,
                                              const std::vector<std::string>& names,
                                              const std::vector<double>& sides_m,
                                              const HeightSettings& settings) {
  if (!rows.any()) return std::nullopt;
  const std::size_t n = sides_m.size();
  HeightTable t;
  t.refraction = settings.refraction.value_or(Refraction{});
  t.grade = settings.grade;
  SideIndex index(names);

  // A book of sights alone needs no levelled sums.
  std::vector<double> dh_sum(rows.dh.empty() ? 0 : n + 1, 0);
  std::vector<std::size_t> dh_count(rows.dh.empty() ? 0 : n + 1, 0);
  for (const DhRow& row : rows.dh) {
    const long long s = index.Of(rows.From(row), rows.To(row));
    if (s == 0) {
      throw FailureOf({LineText(row.line), "的高差：", QuoteName(rows.From(row)), " 与 ", QuoteName(rows.To(row)),
                       " 不是导线上相邻的两点"});
    }
    const auto k = static_cast<std::size_t>(std::llabs(s));
    const double dh = DifferenceOf(rows, row);
    dh_sum[k] += s > 0 ? dh : -dh;
    ++dh_count[k];
  }
  // Each sight computed in the rows' order, so that the first fault is the
  // one named; then laid side by side (forward, backward) for the sides' views.
  std::vector<std::uint32_t> slot_of(rows.trig.size());
  std::vector<std::uint32_t> slot_start(rows.trig.empty() ? 0 : 2 * n + 1, 0);
  auto sights = std::make_shared<std::vector<TrigHeight>>(rows.trig.size());
  bool in_order = true;
  for (std::size_t i = 0; i < rows.trig.size(); ++i) {
    const TrigRow& row = rows.trig[i];
    const long long s = index.Of(rows.From(row), rows.To(row));
    if (s == 0) {
      throw FailureOf({LineText(row.line), "的三角高程：", QuoteName(rows.From(row)), " 与 ",
                       QuoteName(rows.To(row)), " 不是导线上相邻的两点"});
    }
    // The place is spelled out only for a sight that fails: a million good
    // ones build no text.
    const TrigObservation observation = ObservationOf(rows, row);
    TrigHeight& h = (*sights)[i];
    try {
      h = ComputeTrigHeight(observation, t.refraction, {});
    } catch (const RunFailure&) {
      h = ComputeTrigHeight(observation, t.refraction, LineText(row.line) + "的三角高程");
    }
    const auto slot = static_cast<std::uint32_t>(2 * (std::llabs(s) - 1) + (s > 0 ? 0 : 1));
    slot_of[i] = slot;
    ++slot_start[slot + 1];
    in_order = in_order && (i == 0 || slot_of[i - 1] <= slot);
  }
  for (std::size_t j = 1; j < slot_start.size(); ++j) slot_start[j] += slot_start[j - 1];
  if (!in_order) {
    auto placed = std::make_shared<std::vector<TrigHeight>>(rows.trig.size());
    std::vector<std::uint32_t> next(slot_start.begin(), slot_start.end() - 1);
    for (std::size_t i = 0; i < rows.trig.size(); ++i) (*placed)[next[slot_of[i]]++] = (*sights)[i];
    sights = std::move(placed);
  }
  // Each side written once, in the loop below, rather than cleared first.
  t.sides.reserve(n);
  const auto sights_of = [&](std::size_t slot) {
    if (slot_start.empty()) return TrigSights();
    return TrigSights(sights->data() + slot_start[slot], slot_start[slot + 1] - slot_start[slot]);
  };
  std::vector<std::uint32_t>().swap(slot_of);

  const double sigma_per_km = HeightSigmaPerKmMm(t.grade);
  HeightRoute route;
  route.sides.reserve(n);
  HeightAdjustmentInput ls;
  ls.sides = n;
  ls.observations.reserve(rows.trig.empty() ? n : 2 * n);
  for (std::size_t k = 1; k <= n; ++k) {
    HeightTableSide& side = t.sides.emplace_back();
    side.forward = sights_of(2 * (k - 1));
    side.backward = sights_of(2 * (k - 1) + 1);
    side.length_m = sides_m[k - 1];
    const double sigma = sigma_per_km * std::sqrt(std::max(side.length_m, 1.0) / 1000);
    if (!dh_count.empty() && dh_count[k] > 0) {
      side.levelled = true;
      side.dh_m = dh_sum[k] / static_cast<double>(dh_count[k]);
      ls.observations.push_back({k, side.dh_m, sigma});
      if (!side.forward.empty() || !side.backward.empty()) {
        t.notes.push_back("第 " + std::to_string(k) + " 条边既有高差又有三角高程观测：取高差");
      }
    } else if (!side.forward.empty() || !side.backward.empty()) {
      try {
        side.trig = CombineSide(side.forward.begin(), side.forward.size(), side.backward.begin(),
                                side.backward.size(), t.grade, {});
      } catch (const RunFailure&) {
        side.trig = CombineSide(side.forward.begin(), side.forward.size(), side.backward.begin(),
                                side.backward.size(), t.grade, "第 " + std::to_string(k) + " 条边");
      }
      side.dh_m = side.trig.h_m;
      if (!side.trig.reciprocal_passed) t.reciprocal_exceeded.push_back(k);
      // Each direction an observation of its own, so that a blunder in one
      // of them can be told from the other; both together weigh as the side.
      const double both = side.trig.reciprocal ? sigma * std::sqrt(2.0) : sigma;
      double f = 0, b = 0;
      for (const TrigHeight& h : side.forward) f += h.h_m;
      for (const TrigHeight& h : side.backward) b += h.h_m;
      if (!side.forward.empty()) ls.observations.push_back({k, f / static_cast<double>(side.forward.size()), both});
      if (!side.backward.empty()) ls.observations.push_back({k, -b / static_cast<double>(side.backward.size()), both});
    } else {
      throw FailureOf({"第 ", std::to_string(k), " 条边（", QuoteTyped(names[k - 1]), " 至 ",
                       QuoteTyped(names[k]), "）没有高差或三角高程观测"});
    }
    route.sides.push_back({side.dh_m, side.length_m, 0});
  }
  t.sights = std::move(sights);
  if (rows.start_height.empty()) {
    throw FailureOf({"起始点 A 没有高程：请在 start 行的第 5 列给出 HA"});
  }
  route.start_height_m = NumberOfText(rows.start_height, "起始点 A 的高程 HA");
  if (!rows.end_height.empty()) route.end_height_m = NumberOfText(rows.end_height, "闭合点 B 的高程 HB");
  t.closed = route.end_height_m.has_value();

  t.points.resize(n + 1);
  if (t.closed) {
    t.closure = CloseHeights(route, t.grade, "高程路线");
    t.printed = PrintHeights(route, t.closure);
    ls.end = HeightRouteEnd::kKnown;
    ls.end_height_m = *route.end_height_m;
  } else {
    // Without HB nothing checks the heights: they are carried from A.
    t.notes.push_back("闭合点 B 没有高程：高程由 A 推算，无检核");
    route.end_height_m = std::nullopt;
    double h = route.start_height_m;
    t.closure.height_m.push_back(h);
    for (const HeightSideInput& s : route.sides) {
      h += s.dh_m;
      // The same bound as a closed route's heights, so that each prints.
      if (!(std::abs(h) <= 1e9)) throw FailureOf({"由 A 推算的高程超出 ±10⁹ m 的范围，请检查起始点 A 的高程和各边高差"});
      t.closure.height_m.push_back(h);
      t.closure.length_m += s.length_m;
    }
    t.closure.correction_m.assign(n, 0);
    ls.end = HeightRouteEnd::kFree;
  }
  for (std::size_t k = 1; k <= n; ++k) {
    t.sides[k - 1].correction_m = t.closure.correction_m[k - 1];
    t.sides[k - 1].adjusted_m = t.sides[k - 1].dh_m + t.sides[k - 1].correction_m;
  }
  for (std::size_t k = 0; k <= n; ++k) t.points[k].h_m = t.closure.height_m[k];
  ls.start_height_m = route.start_height_m;
  try {
    t.least_squares = AdjustHeights(ls);
    for (std::size_t i : t.least_squares->suspects) {
      const std::size_t k = ls.observations[i].side;
      if (t.suspect_sides.empty() || t.suspect_sides.back() != k) t.suspect_sides.push_back(k);
    }
    for (std::size_t k = 0; k <= n; ++k) t.points[k].sigma_mm = t.least_squares->sigma_mm[k];
  } catch (const RigorousFailure& failure) {
    t.least_squares_failure = Wording(failure.problem());
  } catch (const std::exception& e) {
    t.least_squares_failure = e.what();
  }
  if (t.refraction.corrected) {
    t.notes.push_back("三角高程加球气差改正，折光系数 k = " + GeneralText(t.refraction.k) +
                      "，地球半径 6371 km");
  } else {
    t.notes.push_back("三角高程未加球气差改正（折光系数：不改正）");
  }
  if (t.grade) {
    // Where the limits come from, and what could not be checked.
    t.notes.push_back(
        *t.grade == HeightGrade::kFourth || *t.grade == HeightGrade::kFifth
            ? "高程限差按 GB 50026《工程测量标准》电磁波测距三角高程测量的主要技术要求（表 4.3.2；"
              "所据条文的版本未能与 2020 版逐条核对）"
            : "高程限差按 GB 50026—2007 图根高程控制的要求（对向较差 80√D、闭合差 40√ΣD，"
              "图根水准 40√L 或 12√n），未能与 2020 版核对");
  }
  for (std::size_t k : rows.sides_from_trig) {
    t.notes.push_back("第 " + std::to_string(k) + " 条边的边长取自三角高程观测的平距（两个方向的平均）");
  }
  return t;
}

}  // namespace traverse
