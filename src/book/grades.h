#pragma once
// The grades of GB 50026—2020 工程测量标准 and the verdict of a traverse
// against one of them: plain numbers in, a verdict out.

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

namespace traverse {

// Named so in the verdict and --help.
extern const char* const kGradeStandard;

enum class Grade { kThird, kFourth, kClass1, kClass2, kClass3, kMappingFirst, kMapping };

struct GradeLimits {
  Grade grade;
  const char* option;          // "third" … "mapping", as --grade takes it
  const char* name;            // "三等" … "图根"
  double angle_closure_sec;    // limit of |fb| is this × √n, n the number of angles
  double relative_closure;     // limit of 1/M is 1 / this (55000 → 1/55000); 图根: 1/(this·α)
  double angle_sigma_sec;      // the grade's angle standard error
  double length_m;             // longest traverse [S]; 0: α·M metres for a map of 1:M (图根)
  double mean_side_m;          // longest mean side [S]/N; 0: the standard sets none
};

// All seven grades, highest first; the one table of limits in the program.
const std::array<GradeLimits, 7>& GradeTable();
const GradeLimits& LimitsOf(Grade grade);
// nullptr for an unknown option text.
const GradeLimits* GradeOfOption(std::string_view option);
// 图根 and 首级图根: α and the map scale set their limits.
bool IsMappingGrade(Grade grade);

// How one check came out. kNotApplicable: a rule that only matters when
// another failed (the short-traverse closure when K already passes).
enum class Verdict { kPass, kFail, kNotApplicable, kNotChecked };
inline Verdict VerdictOf(bool ok) { return ok ? Verdict::kPass : Verdict::kFail; }
// "合格", "超限", "不适用", "未查".
const char* VerdictWords(Verdict verdict);

// A traverse shorter than a third of its grade's length may close within
// this total closure f whatever its K (the standard's note to its table).
constexpr double kShortTraverseClosureMm = 130;
// The same for 图根: 0.3 mm on the map, i.e. 0.3 × M mm on the ground.
constexpr double kMappingShortClosureOnMapMm = 0.3;

// What a verdict is judged from.
struct TraverseFigures {
  std::size_t n = 0;          // sides; n + 1 angles
  double total_length_m = 0;  // [S]
  double fb_sec = 0;
  double m = 0;               // K = 1/M, +infinity for an exact closure
  double f_mm = 0;
  std::optional<double> map_scale;  // M of 1:M
  std::optional<double> alpha;      // 图根 α; unset is 1
  bool concealed = false;           // 图根 in 隐蔽地区
};

struct SheetVerdict {
  Grade grade = Grade::kMapping;
  double fb_limit_sec = 0;       // ± angle_closure_sec × √(N + 1)
  bool fb_ok = false;            // |fb| ≤ limit: 合格, else 超限
  double relative_limit = 0;     // M must reach this (1/relative_limit)
  bool relative_ok = false;      // M ≥ relative_limit
  // [S] ≤ the grade's length; none for 图根 without a map scale.
  std::optional<double> length_limit_m;
  bool length_ok = true;
  // [S]/N ≤ the grade's mean side; none where the standard sets none.
  std::optional<double> mean_side_limit_m;
  bool mean_side_ok = true;
  bool short_traverse = false;   // [S] < length_limit_m / 3
  bool short_closure_ok = false; // f ≤ short_closure_limit_mm
  double short_closure_limit_mm = kShortTraverseClosureMm;
  // N ≤ the table's length ÷ mean side (graded traverses); the quotient,
  // not rounded.
  std::optional<double> side_count_limit;
  bool side_count_ok = true;
  // 一、二、三级 when the largest map is 1:1000: length and mean side × 2.
  bool scale_relaxed = false;
  double alpha = 1;              // α the 图根 limits used
  bool alpha_ignored = false;    // α given but the map is not 1:500 or 1:1000
  bool concealed = false;        // 图根 K relaxed to 1/(1000α)

  bool closure_ok() const { return relative_ok || (short_traverse && short_closure_ok); }
  bool ok() const { return fb_ok && closure_ok() && length_ok && mean_side_ok && side_count_ok; }
  // The short-traverse line: it decides only when K fails.
  Verdict short_closure_verdict() const {
    if (!short_traverse) return Verdict::kNotChecked;
    if (relative_ok) return Verdict::kNotApplicable;
    return VerdictOf(short_closure_ok);
  }
};

SheetVerdict JudgeTraverse(Grade grade, const TraverseFigures& figures);

}  // namespace traverse
