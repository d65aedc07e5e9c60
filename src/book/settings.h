#pragma once
// The settings of a sheet, each declared once: the command line's options and
// --help, the field book's settings rows and comment lines, and the book
// window's settings pane are all made from this table, so that each refuses
// the same texts in the same words.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "survey/distance_reduction.h"
#include "book/height_table.h"
#include "book/grades.h"
#include "rigorous/observation_sigma.h"

namespace traverse {

struct SheetOptions {
  std::optional<Grade> grade;                   // --grade
  std::optional<double> sigma_angle_sec;        // --sigma-angle
  std::optional<DistanceSigma> sigma_distance;  // --sigma-distance
  bool rigorous = true;                         // compute the 严密平差 block
  // --scale: the denominator N of the map scale 1:N, for the 图根 length check.
  std::optional<double> map_scale;
  bool blunders = false;  // --blunders: the 粗差检查 block even within the limits
  // --alpha: the 图根 rules' α; unset is α = 1.
  std::optional<double> alpha;
  bool concealed = false;  // --concealed: 图根 K relaxed to 1/(1000α) in 隐蔽地区
  HeightSettings heights;  // --refraction, --height-grade
  // --reduce: the sides reduced to the ellipsoid and/or the Gauss plane before
  // the computation (two passes: the first gives the coordinates and heights
  // the corrections need). Its height_anomaly_m is taken from the one below.
  ReductionSettings reductions;
  std::optional<double> height_anomaly_m;  // --height-anomaly: ζ, 0 when unset
};

enum class SettingKind { kChoice, kNumber, kDistanceSigma, kScale, kSwitch, kRefraction };

struct Setting {
  std::string_view key;         // "grade": the option --grade and the book row `grade,…`
  std::string_view key_zh;      // "等级": the book row `等级,…` and the window's label
  std::string_view value_name;  // "等级", "秒", "A+B", … as --help shows it; empty for a switch
  SettingKind kind;
  // kChoice / kSwitch: the texts a combo box offers; a switch's are off, on.
  // kRefraction: a number within the bounds, or the word for no correction.
  std::vector<std::string_view> choices;
  std::string help;  // Chinese, for --help and the window's tooltip
  // The comment line traverse-book writes for it: "# 等级：一级".
  std::string_view comment_mark{};
  // kNumber: the bounds, and what the number is called in a refusal.
  double low = 0, high = 0;
  std::string_view number_noun{};
};

// Every setting, in the order of --help and of the window's settings pane.
const std::vector<Setting>& Settings();
// By English or Chinese key ("grade", "等级"); nullptr when unknown.
const Setting* FindSetting(std::string_view key);
// Reads `text` into `options`. Returns empty on success, else the problem in
// the command line's own words without a place: the caller puts "--grade 的值"
// or "等级的值" (with its row) before it.
std::string ApplySetting(const Setting& setting, std::string_view text, SheetOptions& options);
// The text ApplySetting reads back to the same value; empty when the setting is unset.
std::string SettingText(const Setting& setting, const SheetOptions& options);

// Bounds of the settings' numbers. σ far outside these makes the least squares
// meaningless or its weights overflow; the message says so up front instead of
// blaming the geometry later.
constexpr double kMinSigmaAngleSec = 0.01;
constexpr double kMaxSigmaAngleSec = 3600;
constexpr double kMinSigmaDistancePart = 0.01;  // mm, or mm/km; a part may also be 0
constexpr double kMaxSigmaDistancePart = 1000;
// 1:100 site plans to 1:1 000 000 maps; 图根 work is done for 1:500 … 1:5000.
constexpr double kMinMapScale = 100;
constexpr double kMaxMapScale = 1000000;
// The 图根 rules' α.
constexpr double kMinAlpha = 1;
constexpr double kMaxAlpha = 2;
// The refraction coefficient: night-time inversions reach below 0, a sight
// grazing hot ground above 1.
constexpr double kMinRefraction = -1;
constexpr double kMaxRefraction = 2;
// The height anomaly ζ in metres: the geoid stays within about ±110 m of the ellipsoid.
constexpr double kMinHeightAnomalyM = -200;
constexpr double kMaxHeightAnomalyM = 200;
// The denominator N of "500", "1:500", "1∶500" or "1：500" within the bounds
// above, or nothing.
std::optional<double> ReadMapScale(std::string_view text);

// A grade by its option text or its Chinese name (三等 … 图根); nullptr when
// the grade table has neither.
const GradeLimits* GradeOfName(std::string_view text);

// σ of the angles and sides the 严密平差 uses: the options', else the grade's
// angle standard error, else 6″; sides 3 mm + 2 ppm.
double SigmaAngleSec(const SheetOptions& options);
DistanceSigma SigmaDistance(const SheetOptions& options);

// A setting a field book gives, as written: by its row (`grade,一级`) or by
// traverse-book's comment line (`# 等级：一级`).
struct BookSetting {
  const Setting* setting = nullptr;
  std::string text;
  std::size_t line = 0;
};

// The book's settings under those given by the caller (the command line): a
// value the caller set wins. `overridden` receives one sentence for each
// book setting so replaced. The book's texts were checked when it was read.
SheetOptions OptionsWithBook(const SheetOptions& given, const std::vector<BookSetting>& book,
                             std::vector<std::string>* overridden);

}  // namespace traverse
