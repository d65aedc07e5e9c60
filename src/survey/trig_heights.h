#pragma once
// Trigonometric heights (三角高程) of one observation and of a side observed
// both ways (对向观测), as a 三角高程计算表 has them.
//
// One observation from P to Q: h = D·tanα + I − V + c, with D the horizontal
// distance, α the vertical angle (90° − Z for a zenith distance Z), I the
// instrument height, V the target height and c = (1 − k)·D²/(2R) the
// two-difference correction (球气差, R = kEarthRadiusM). From a slope
// distance S the same h is S·sinα + I − V + c with D = S·cosα. Metres and
// decimal degrees throughout.
//
// Both ways: the reciprocal difference h_PQ + h_QP of the corrected values
// is judged against the grade's limit (D in km: 四等 40√D, 五等 60√D, 图根
// 80√D mm), and the side's height difference P → Q is (h_PQ − h_QP)/2.

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

namespace traverse {

// The mean radius of the earth that the two-difference correction uses.
constexpr double kEarthRadiusM = 6371000;
// The refraction coefficient when none is set: the usual value for daytime
// sights over open ground.
constexpr double kDefaultRefraction = 0.14;

// The height grades: trigonometric 四等, 五等 and 图根, and 图根水准.
enum class HeightGrade { kFourth, kFifth, kMappingTrig, kMappingLevel };

struct HeightGradeInfo {
  HeightGrade grade;
  const char* option;  // as --height-grade takes it
  const char* name;    // as a sheet prints it
  // Limit of |h_PQ + h_QP| in mm per √km of the side; 0: not a trigonometric grade.
  double reciprocal_mm_per_sqrt_km;
  // Limit of |f_h| in mm per √km of the route.
  double closure_mm_per_sqrt_km;
  // 图根水准 in hilly ground: mm per √(number of set-ups); 0 where none.
  double closure_mm_per_sqrt_setup;
};

const std::vector<HeightGradeInfo>& HeightGradeTable();
const HeightGradeInfo& InfoOf(HeightGrade grade);
// By option or by Chinese name; nullptr for any other text.
const HeightGradeInfo* HeightGradeOfText(std::string_view text);

enum class VerticalMode { kAngle, kZenith };
enum class DistanceMode { kSlope, kHorizontal };

// The refraction setting: a coefficient k, or none at all (no two-difference
// correction, as some textbook exercises compute).
struct Refraction {
  bool corrected = true;
  double k = kDefaultRefraction;
};

struct TrigObservation {
  double vertical_deg = 0;  // vertical angle (signed) or zenith distance, per `vertical`
  double distance_m = 0;    // slope or horizontal, per `distance`
  double instrument_m = 0;  // I
  double target_m = 0;      // V
  VerticalMode vertical = VerticalMode::kAngle;
  DistanceMode distance = DistanceMode::kSlope;
};

struct TrigHeight {
  double horizontal_m = 0;  // D
  double uncorrected_m = 0; // D·tanα + I − V
  double correction_m = 0;  // (1 − k)·D²/(2R); 0 without refraction
  double h_m = 0;           // uncorrected + correction
};

// Throws RunFailure (Chinese) naming `where` for a value that is not finite,
// a distance that is not positive, a vertical angle not inside (−90°, 90°)
// or a zenith distance not inside (0°, 180°), or k outside [−1, 2].
TrigHeight ComputeTrigHeight(const TrigObservation& observation, const Refraction& refraction,
                             std::string_view where);

// A side from P to Q with its trigonometric observations. Several of one
// direction are averaged first (their h and their D).
struct SideHeight {
  double horizontal_m = 0;  // mean D of all observations
  double h_m = 0;           // the side's height difference P → Q
  // Both ways only: h_PQ + h_QP and, with a trigonometric grade, its limit.
  double reciprocal_difference_m = 0;
  std::optional<double> reciprocal_limit_m;
  bool reciprocal = false;  // observed both ways
  bool reciprocal_passed = true;
};

// Limit of |h_PQ + h_QP| for a side of horizontal length D; nullopt for a
// grade that sets none (图根水准).
std::optional<double> ReciprocalLimitM(HeightGrade grade, double horizontal_m);

// `forward` are the observations P → Q, `backward` Q → P; at least one of
// them is not empty (else RunFailure naming `where`).
SideHeight CombineSide(const std::vector<TrigHeight>& forward,
                       const std::vector<TrigHeight>& backward,
                       std::optional<HeightGrade> grade, std::string_view where);
// The same of sights held elsewhere (the height table keeps a book's in one
// array).
SideHeight CombineSide(const TrigHeight* forward, std::size_t forward_count, const TrigHeight* backward,
                       std::size_t backward_count, std::optional<HeightGrade> grade, std::string_view where);

}  // namespace traverse
