#include "book/grades.h"

#include <cmath>

namespace traverse {
namespace {

// GB 50026—2020 导线测量的主要技术要求: fβ ±3.6″√n … ±24″√n, K, 测角中误差,
// 导线长度 14, 9, 4, 2.4, 1.2 km and 平均边长 3, 1.5, 0.5, 0.25, 0.1 km. Its
// 图根 rules (图根导线测量的主要技术要求): 导线长度 ≤ α·M m for a map of 1:M,
// K ≤ 1/(2000α), 测角中误差 30″ (首级控制 20″), fβ ±60″√n (首级控制 ±40″√n);
// they set no mean side.
constexpr std::array<GradeLimits, 7> kGrades = {{
    {Grade::kThird, "third", "三等", 3.6, 55000, 1.8, 14000, 3000},
    {Grade::kFourth, "fourth", "四等", 5, 35000, 2.5, 9000, 1500},
    {Grade::kClass1, "class1", "一级", 10, 15000, 5, 4000, 500},
    {Grade::kClass2, "class2", "二级", 16, 10000, 8, 2400, 250},
    {Grade::kClass3, "class3", "三级", 24, 5000, 12, 1200, 100},
    {Grade::kMappingFirst, "mapping-first", "首级图根", 40, 2000, 20, 0, 0},
    {Grade::kMapping, "mapping", "图根", 60, 2000, 30, 0, 0},
}};

// 隐蔽或施测困难地区: K may reach 1/(1000α) instead of 1/(2000α).
constexpr double kConcealedRelativeClosure = 1000;

bool ScaleRelaxes(Grade grade, const std::optional<double>& scale) {
  const bool graded = grade == Grade::kClass1 || grade == Grade::kClass2 || grade == Grade::kClass3;
  // The note speaks of a survey whose largest map is 1:1000, no other.
  return graded && scale && *scale == 1000;
}

}  // namespace

const char* const kGradeStandard = "GB 50026—2020《工程测量标准》";

const std::array<GradeLimits, 7>& GradeTable() { return kGrades; }

const GradeLimits& LimitsOf(Grade grade) {
  for (const GradeLimits& g : kGrades) {
    if (g.grade == grade) return g;
  }
  return kGrades.back();
}

const GradeLimits* GradeOfOption(std::string_view option) {
  for (const GradeLimits& g : kGrades) {
    if (option == g.option) return &g;
  }
  return nullptr;
}

bool IsMappingGrade(Grade grade) { return grade == Grade::kMapping || grade == Grade::kMappingFirst; }

const char* VerdictWords(Verdict verdict) {
  switch (verdict) {
    case Verdict::kPass: return "合格";
    case Verdict::kFail: return "超限";
    case Verdict::kNotApplicable: return "不适用";
    case Verdict::kNotChecked: return "未查";
  }
  return "";
}

SheetVerdict JudgeTraverse(Grade grade, const TraverseFigures& t) {
  const GradeLimits& limits = LimitsOf(grade);
  SheetVerdict v;
  v.grade = grade;
  v.fb_limit_sec = limits.angle_closure_sec * std::sqrt(static_cast<double>(t.n) + 1);
  v.fb_ok = std::fabs(t.fb_sec) <= v.fb_limit_sec;
  v.relative_limit = limits.relative_closure;
  if (IsMappingGrade(grade)) {
    // α is the standard's choice for maps of 1:500 and 1:1000 only.
    const bool alphaAllowed = t.map_scale && (*t.map_scale == 500 || *t.map_scale == 1000);
    if (t.alpha && alphaAllowed) v.alpha = *t.alpha;
    v.alpha_ignored = t.alpha && *t.alpha != 1 && !alphaAllowed;
    v.concealed = t.concealed;
    v.relative_limit = (t.concealed ? kConcealedRelativeClosure : limits.relative_closure) * v.alpha;
    if (t.map_scale) {
      v.length_limit_m = v.alpha * *t.map_scale;
      v.short_closure_limit_mm = kMappingShortClosureOnMapMm * *t.map_scale;
    }
  } else {
    v.scale_relaxed = ScaleRelaxes(grade, t.map_scale);
    const double factor = v.scale_relaxed ? 2 : 1;
    v.length_limit_m = limits.length_m * factor;
    v.mean_side_limit_m = limits.mean_side_m * factor;
    v.side_count_limit = limits.length_m / limits.mean_side_m;
  }
  v.relative_ok = t.m >= v.relative_limit;
  if (v.length_limit_m) {
    v.length_ok = t.total_length_m <= *v.length_limit_m;
    v.short_traverse = t.total_length_m < *v.length_limit_m / 3;
  }
  v.short_closure_ok = t.f_mm <= v.short_closure_limit_mm;
  if (v.mean_side_limit_m) {
    v.mean_side_ok = t.total_length_m / static_cast<double>(t.n) <= *v.mean_side_limit_m;
  }
  if (v.side_count_limit) v.side_count_ok = static_cast<double>(t.n) <= *v.side_count_limit;
  return v;
}

}  // namespace traverse
