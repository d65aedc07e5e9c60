#include "survey/trig_heights.h"

#include <cmath>
#include <string>

#include "base/number_text.h"
#include "base/pi.h"
#include "base/run_failure.h"
#include "libm/portable_math.h"

namespace traverse {
namespace {

// 四等, 五等: 电磁波测距三角高程测量的主要技术要求; 图根: 图根电磁波测距三角高程的
// 主要技术要求; 图根水准: 图根水准测量的主要技术要求 (平地 40√L, 山地 12√n).
const std::vector<HeightGradeInfo> kHeightGrades = {
    {HeightGrade::kFourth, "fourth", "四等", 40, 20, 0},
    {HeightGrade::kFifth, "fifth", "五等", 60, 30, 0},
    {HeightGrade::kMappingTrig, "mapping", "图根", 80, 40, 0},
    {HeightGrade::kMappingLevel, "mapping-levelling", "图根水准", 0, 40, 12},
};

[[noreturn]] void Fail(std::string_view where, std::string_view what, double value) {
  const std::string shown = std::isfinite(value) ? GeneralText(value) : std::string("非数值");
  throw FailureOf({where, "：", what, "（", shown, "）"});
}

void RequireFinite(double value, std::string_view where, std::string_view what) {
  if (!std::isfinite(value)) Fail(where, std::string(what) + "不是有限的数", value);
}

double Mean(const TrigHeight* list, std::size_t count, double TrigHeight::*field) {
  double sum = 0;
  for (std::size_t i = 0; i < count; ++i) sum += list[i].*field;
  return sum / static_cast<double>(count);
}

}  // namespace

const std::vector<HeightGradeInfo>& HeightGradeTable() { return kHeightGrades; }

const HeightGradeInfo& InfoOf(HeightGrade grade) {
  for (const HeightGradeInfo& info : kHeightGrades) {
    if (info.grade == grade) return info;
  }
  return kHeightGrades.back();
}

const HeightGradeInfo* HeightGradeOfText(std::string_view text) {
  for (const HeightGradeInfo& info : kHeightGrades) {
    if (text == info.option || text == info.name) return &info;
  }
  if (text == "图根三角高程") return &InfoOf(HeightGrade::kMappingTrig);
  return nullptr;
}

TrigHeight ComputeTrigHeight(const TrigObservation& o, const Refraction& refraction,
                             std::string_view where) {
  RequireFinite(o.vertical_deg, where, "竖直角");
  RequireFinite(o.distance_m, where, "距离");
  RequireFinite(o.instrument_m, where, "仪器高");
  RequireFinite(o.target_m, where, "觇标高");
  if (!(o.distance_m > 0)) Fail(where, "距离应大于 0", o.distance_m);
  const bool zenith = o.vertical == VerticalMode::kZenith;
  if (zenith ? !(o.vertical_deg > 0 && o.vertical_deg < 180)
             : !(o.vertical_deg > -90 && o.vertical_deg < 90)) {
    Fail(where, zenith ? "天顶距应在 0° 与 180° 之间" : "竖直角应在 -90° 与 90° 之间",
         o.vertical_deg);
  }
  if (refraction.corrected && !(refraction.k >= -1 && refraction.k <= 2)) {
    Fail(where, "折光系数应在 -1 与 2 之间", refraction.k);
  }
  // From the zenith distance directly: 90° − Z would lose the digits of a
  // nearly level sight.
  const double z = zenith ? o.vertical_deg * kRadPerDeg : (90 - o.vertical_deg) * kRadPerDeg;
  const double a = zenith ? (90 - o.vertical_deg) * kRadPerDeg : o.vertical_deg * kRadPerDeg;
  TrigHeight t;
  if (o.distance == DistanceMode::kSlope) {
    t.horizontal_m = o.distance_m * portable::sin(z);
    t.uncorrected_m = o.distance_m * portable::cos(z) + o.instrument_m - o.target_m;
  } else {
    t.horizontal_m = o.distance_m;
    t.uncorrected_m = o.distance_m * portable::tan(a) + o.instrument_m - o.target_m;
  }
  if (refraction.corrected) {
    t.correction_m = (1 - refraction.k) * t.horizontal_m * t.horizontal_m / (2 * kEarthRadiusM);
  }
  t.h_m = t.uncorrected_m + t.correction_m;
  RequireFinite(t.h_m, where, "高差");
  return t;
}

std::optional<double> ReciprocalLimitM(HeightGrade grade, double horizontal_m) {
  const double per = InfoOf(grade).reciprocal_mm_per_sqrt_km;
  if (per == 0) return std::nullopt;
  return per * std::sqrt(horizontal_m / 1000) / 1000;
}

SideHeight CombineSide(const std::vector<TrigHeight>& forward,
                       const std::vector<TrigHeight>& backward,
                       std::optional<HeightGrade> grade, std::string_view where) {
  return CombineSide(forward.data(), forward.size(), backward.data(), backward.size(), grade, where);
}

SideHeight CombineSide(const TrigHeight* forward, std::size_t forward_count, const TrigHeight* backward,
                       std::size_t backward_count, std::optional<HeightGrade> grade, std::string_view where) {
  if (forward_count == 0 && backward_count == 0) {
    throw FailureOf({where, "：没有三角高程观测"});
  }
  SideHeight s;
  if (forward_count == 0 || backward_count == 0) {
    const bool fw = forward_count > 0;
    const TrigHeight* one = fw ? forward : backward;
    const std::size_t count = fw ? forward_count : backward_count;
    s.horizontal_m = Mean(one, count, &TrigHeight::horizontal_m);
    s.h_m = fw ? Mean(one, count, &TrigHeight::h_m) : -Mean(one, count, &TrigHeight::h_m);
    RequireFinite(s.h_m, where, "平均高差");
    return s;
  }
  const double d_forward = Mean(forward, forward_count, &TrigHeight::horizontal_m);
  const double d_backward = Mean(backward, backward_count, &TrigHeight::horizontal_m);
  const double h_forward = Mean(forward, forward_count, &TrigHeight::h_m);
  const double h_backward = Mean(backward, backward_count, &TrigHeight::h_m);
  s.horizontal_m = (d_forward + d_backward) / 2;
  s.h_m = (h_forward - h_backward) / 2;
  s.reciprocal = true;
  s.reciprocal_difference_m = h_forward + h_backward;
  RequireFinite(s.h_m, where, "平均高差");
  RequireFinite(s.reciprocal_difference_m, where, "往返较差");
  if (grade) {
    s.reciprocal_limit_m = ReciprocalLimitM(*grade, s.horizontal_m);
    if (s.reciprocal_limit_m) {
      s.reciprocal_passed = std::abs(s.reciprocal_difference_m) <= *s.reciprocal_limit_m;
    }
  }
  return s;
}

}  // namespace traverse
