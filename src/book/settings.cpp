#include "book/settings.h"

#include "base/float_chars.h"  // std::to_chars of doubles, also under Emscripten
#include <cmath>

#include "base/number_text.h"
#include "base/run_failure.h"
#include "base/utf8.h"
#include "book/messages.h"
#include "survey/trig_heights.h"
#include "rigorous/rigorous_failure.h"
#include "rigorous/sigma_distance.h"

namespace traverse {
namespace {

std::string Num(double x) { return GeneralText(x); }

// Exactly the double again when read back.
std::string Shortest(double x) {
  char buffer[32];
  return std::string(buffer, std::to_chars(buffer, buffer + sizeof buffer, x).ptr);
}

std::string Padded(const std::string& text, std::size_t width) {
  const std::size_t w = DisplayWidth(text);
  return text + std::string(width > w ? width - w : 1, ' ');
}

template <typename Table, typename Row>
std::string NamesOf(const Table& table, const char* Row::*field) {
  std::string names;
  for (std::size_t i = 0; i < table.size(); ++i) {
    if (i > 0) names += i + 1 == table.size() ? " 或 " : "、";
    names += table[i].*field;
  }
  return names;
}

std::string GradeNames(const char* GradeLimits::*field) { return NamesOf(GradeTable(), field); }

// The reductions by their words: English, Chinese, and the switches they set.
struct ReductionWord {
  const char* option;
  const char* name;
  bool to_ellipsoid, to_gauss_plane;
};
constexpr ReductionWord kReductionWords[] = {
    {"ellipsoid", "椭球面", true, false},
    {"gauss", "高斯平面", false, true},
    {"both", "两者", true, true},
};
constexpr const char* kNoRefraction = "不改正";

std::string GradeHelp() {
  const auto length = [](double m, const char* none) {
    return m > 0 ? Num(m / 1000) + " km" : std::string(none);
  };
  std::string help = std::string("按 ") + kGradeStandard +
                     "（导线测量的主要技术要求）的等级\n给出限差并逐项判定 合格/超限；"
                     "等级写英文名或中文名：\n" +
                     Padded("等级", 15) + Padded("名称", 10) + Padded("fβ容", 10) + Padded("K容", 9) +
                     Padded("测角中误差", 12) + Padded("导线全长", 10) + "平均边长\n";
  for (const GradeLimits& g : GradeTable()) {
    help += Padded(g.option, 15) + Padded(g.name, 10) + Padded("±" + Num(g.angle_closure_sec) + "″√n", 10) +
            Padded("1/" + Num(g.relative_closure), 9) + Padded(Num(g.angle_sigma_sec) + "″", 12) +
            Padded(length(g.length_m, "N 米"), 10) + length(g.mean_side_m, "—") + "\n";
  }
  return help +
         "（fβ容 容许角度闭合差，n 为角数，即 N + 1；K容 容许相对闭合差；图根导线\n"
         "全长不超过 α·N 米、K容为 1/(2000α)，N 为 --scale 的比例尺分母，未给 --scale 时\n"
         "不查全长；三等至三级导线的边数不超过导线全长与平均边长之比；测图最大比例尺为\n"
         "1:1000 时，一、二、三级导线的全长与平均边长放长到 2 倍；导线短于规定全长的 1/3\n"
         "时，全长闭合差不超过 13 cm（图根为图上 0.3 mm）亦为合格）";
}

std::string SigmaAngleHelp() {
  return "严密平差中测角中误差（秒，" + Num(kMinSigmaAngleSec) + " 到 " + Num(kMaxSigmaAngleSec) +
         "）；默认取 --grade\n等级的测角中误差，没有 --grade 时为 " + Num(kDefaultSigmaAngleSec) + "″";
}

std::string SigmaDistanceHelp() {
  const DistanceSigma d;
  return "严密平差中测距中误差：A 毫米 + B 毫米/公里 × 边长（也可写作\n3mm+2ppm），默认 " +
         Num(d.a_mm) + "+" + Num(d.b_ppm) + "；A、B 各为 0 或 " + Num(kMinSigmaDistancePart) +
         " 到 " + Num(kMaxSigmaDistancePart) + " 之间的数";
}

std::string ScaleHelp() {
  return "测图比例尺 1:N 的分母 N（也可写作 1:500），" + Num(kMinMapScale) + " 到 " +
         Num(kMaxMapScale) + "；\n用于图根导线全长和一、二、三级导线 1:1000 放长的检查";
}

std::string AlphaHelp() {
  return "图根导线的比例系数 α（" + Num(kMinAlpha) + " 到 " + Num(kMaxAlpha) +
         "，默认 1）：全长不超过 α·N 米，\nK容为 1/(2000α)；只在 1:500 与 1:1000 测图时可取 1 以外的值";
}

std::string RefractionHelp() {
  return "三角高程的折光系数 k（" + Num(kMinRefraction) + " 到 " + Num(kMaxRefraction) + "，默认 " +
         Num(kDefaultRefraction) + "）；none 或 " + kNoRefraction + "：\n不加球气差改正（有的教材习题如此）";
}

std::string HeightGradeHelp() {
  return "按 " + std::string(kGradeStandard) + " 评定高程：fourth 四等、fifth 五等、mapping 图根（三角高程）、\n"
         "mapping-levelling 图根水准；不给时只计算高程，不评定";
}

std::string ReduceHelp() {
  return "把边长先归算再计算：ellipsoid 椭球面（按各边平均高程与高程异常）、\n"
         "gauss 高斯平面（按 Y 去掉带号和 500 km 后离中央子午线的距离）、both 两者";
}

std::string HeightAnomalyHelp() {
  return "高程异常 ζ（米，" + Num(kMinHeightAnomalyM) + " 到 " + Num(kMaxHeightAnomalyM) +
         "，默认 0），归算到椭球面时加在平均高程上";
}

std::vector<Setting> MakeSettings() {
  std::vector<Setting> s;
  s.push_back({"grade", "等级", "等级", SettingKind::kChoice, {}, GradeHelp(), " 等级："});
  for (const GradeLimits& g : GradeTable()) s.back().choices.emplace_back(g.name);
  s.push_back({"sigma-angle", "测角中误差", "秒", SettingKind::kNumber, {}, SigmaAngleHelp(),
               " 测角中误差（秒）：", kMinSigmaAngleSec, kMaxSigmaAngleSec, "秒数"});
  s.push_back({"sigma-distance", "测距中误差", "A+B", SettingKind::kDistanceSigma, {},
               SigmaDistanceHelp(), " 测距中误差："});
  s.push_back({"scale", "比例尺", "比例尺分母", SettingKind::kScale, {}, ScaleHelp(), " 比例尺："});
  s.push_back({"alpha", "图根系数", "α", SettingKind::kNumber, {}, AlphaHelp(), " 图根系数：", kMinAlpha,
               kMaxAlpha, "数"});
  s.push_back({"concealed", "隐蔽地区", "", SettingKind::kSwitch, {"否", "是"},
               "图根导线在隐蔽或施测困难地区：K容放宽到 1/(1000α)", " 隐蔽地区："});
  s.push_back({"blunders", "粗差检查", "", SettingKind::kSwitch, {"需要时列出", "总是列出"},
               "闭合差在限差之内时也给出粗差检查（粗差定位、数据探测）", " 粗差检查："});
  s.push_back({"refraction", "折光系数", "K", SettingKind::kRefraction, {kNoRefraction}, RefractionHelp(),
               " 折光系数：", kMinRefraction, kMaxRefraction, "数"});
  s.push_back({"height-grade", "高程等级", "高程等级", SettingKind::kChoice, {}, HeightGradeHelp(), " 高程等级："});
  for (const HeightGradeInfo& g : HeightGradeTable()) s.back().choices.emplace_back(g.name);
  s.push_back({"reduce", "归算", "归算", SettingKind::kChoice, {}, ReduceHelp(), " 归算："});
  for (const ReductionWord& w : kReductionWords) s.back().choices.emplace_back(w.name);
  s.push_back({"height-anomaly", "高程异常", "米", SettingKind::kNumber, {}, HeightAnomalyHelp(),
               " 高程异常（米）：", kMinHeightAnomalyM, kMaxHeightAnomalyM, "米数"});
  return s;
}

bool* SwitchOf(const Setting& setting, SheetOptions& options) {
  if (setting.key == "blunders") return &options.blunders;
  if (setting.key == "concealed") return &options.concealed;
  return nullptr;
}

std::optional<double>* NumberOf(const Setting& setting, SheetOptions& options) {
  if (setting.key == "sigma-angle") return &options.sigma_angle_sec;
  if (setting.key == "alpha") return &options.alpha;
  if (setting.key == "height-anomaly") return &options.height_anomaly_m;
  return nullptr;
}

std::string ApplyChoice(const Setting& setting, std::string_view text, SheetOptions& options) {
  const std::string quoted = QuoteTyped(text);
  if (setting.key == "height-grade") {
    const HeightGradeInfo* grade = HeightGradeOfText(text);
    if (!grade) {
      return "应为 " + NamesOf(HeightGradeTable(), &HeightGradeInfo::option) + "，或 " +
             NamesOf(HeightGradeTable(), &HeightGradeInfo::name) + "，却是" + quoted;
    }
    options.heights.grade = grade->grade;
    return {};
  }
  if (setting.key == "reduce") {
    for (const ReductionWord& w : kReductionWords) {
      if (text != w.option && text != w.name) continue;
      options.reductions.to_ellipsoid = w.to_ellipsoid;
      options.reductions.to_gauss_plane = w.to_gauss_plane;
      return {};
    }
    return "应为 ellipsoid、gauss 或 both（椭球面、高斯平面或两者），却是" + quoted;
  }
  const GradeLimits* grade = GradeOfName(text);
  if (!grade) {
    return "应为 " + GradeNames(&GradeLimits::option) + "，或 " + GradeNames(&GradeLimits::name) + "，却是" +
           quoted;
  }
  options.grade = grade->grade;
  return {};
}

std::string ChoiceText(const Setting& setting, const SheetOptions& options) {
  if (setting.key == "height-grade") return options.heights.grade ? InfoOf(*options.heights.grade).name : "";
  if (setting.key == "reduce") {
    for (const ReductionWord& w : kReductionWords) {
      if (options.reductions.to_ellipsoid == w.to_ellipsoid && options.reductions.to_gauss_plane == w.to_gauss_plane) {
        return w.name;
      }
    }
    return {};
  }
  return options.grade ? LimitsOf(*options.grade).name : "";
}

}  // namespace

const std::vector<Setting>& Settings() {
  static const std::vector<Setting> settings = MakeSettings();
  return settings;
}

const Setting* FindSetting(std::string_view key) {
  for (const Setting& s : Settings()) {
    if (key == s.key || key == s.key_zh) return &s;
  }
  return nullptr;
}

std::string ApplySetting(const Setting& setting, std::string_view text, SheetOptions& options) {
  const std::string quoted = QuoteTyped(text);
  switch (setting.kind) {
    case SettingKind::kChoice:
      return ApplyChoice(setting, text, options);
    case SettingKind::kRefraction: {
      if (text == "none" || text == kNoRefraction) {
        options.heights.refraction = Refraction{false, 0};
        return {};
      }
      const NumberReading r = ReadNumber(text);
      if (r.kind != TextKind::kNumber || !std::isfinite(r.value) || r.value < setting.low ||
          r.value > setting.high) {
        return "应为 " + Num(setting.low) + " 到 " + Num(setting.high) + " 之间的数，或 none（" + kNoRefraction +
               "），却是" + quoted;
      }
      options.heights.refraction = Refraction{true, r.value};
      return {};
    }
    case SettingKind::kNumber: {
      const NumberReading r = ReadNumber(text);
      if (r.kind != TextKind::kNumber || !std::isfinite(r.value) || r.value < setting.low ||
          r.value > setting.high) {
        return "应为 " + Num(setting.low) + " 到 " + Num(setting.high) + " 之间的" +
               std::string(setting.number_noun) + "，却是" + quoted;
      }
      if (std::optional<double>* number = NumberOf(setting, options)) *number = r.value;
      return {};
    }
    case SettingKind::kDistanceSigma: {
      // One reading for every program: the solver's own; the bounds are ours.
      DistanceSigma sigma;
      try {
        sigma = ParseSigmaDistance(text);
      } catch (const RigorousFailure& failure) {
        return "有误：" + Wording(failure.problem());
      }
      for (const double part : {sigma.a_mm, sigma.b_ppm}) {
        if (part != 0 && (part < kMinSigmaDistancePart || part > kMaxSigmaDistancePart)) {
          return "有误：A 和 B 各应为 0 或 " + Num(kMinSigmaDistancePart) + " 到 " +
                 Num(kMaxSigmaDistancePart) + " 之间的数，却是" + quoted;
        }
      }
      options.sigma_distance = sigma;
      return {};
    }
    case SettingKind::kScale: {
      const std::optional<double> scale = ReadMapScale(text);
      if (!scale) {
        return "应为比例尺 1:N 的分母 N（" + Num(kMinMapScale) + " 到 " + Num(kMaxMapScale) + "），却是" +
               quoted;
      }
      options.map_scale = scale;
      return {};
    }
    case SettingKind::kSwitch: {
      bool on = false;
      if (text == "on" || text == setting.choices[1]) {
        on = true;
      } else if (text != "off" && text != setting.choices[0]) {
        return "应为 on 或 off（" + std::string(setting.choices[1]) + "或" + std::string(setting.choices[0]) +
               "），却是" + quoted;
      }
      if (bool* flag = SwitchOf(setting, options)) *flag = on;
      return {};
    }
  }
  return {};
}

std::string SettingText(const Setting& setting, const SheetOptions& options) {
  switch (setting.kind) {
    case SettingKind::kChoice:
      return ChoiceText(setting, options);
    case SettingKind::kRefraction:
      if (!options.heights.refraction) return {};
      return options.heights.refraction->corrected ? Shortest(options.heights.refraction->k) : kNoRefraction;
    case SettingKind::kNumber: {
      std::optional<double> copy;
      SheetOptions o = options;
      if (std::optional<double>* number = NumberOf(setting, o)) copy = *number;
      return copy ? Shortest(*copy) : "";
    }
    case SettingKind::kDistanceSigma:
      return options.sigma_distance
                 ? Shortest(options.sigma_distance->a_mm) + "+" + Shortest(options.sigma_distance->b_ppm)
                 : "";
    case SettingKind::kScale:
      return options.map_scale ? "1:" + Shortest(*options.map_scale) : "";
    case SettingKind::kSwitch: {
      SheetOptions o = options;
      const bool* flag = SwitchOf(setting, o);
      return flag && *flag ? std::string(setting.choices[1]) : "";
    }
  }
  return {};
}

std::optional<double> ReadMapScale(std::string_view text) {
  std::string_view denominator = text;
  for (const std::string_view ratio : {":", "∶", "："}) {
    const std::size_t at = text.find(ratio);
    if (at == std::string_view::npos) continue;
    const NumberReading one = ReadNumber(text.substr(0, at));
    if (one.kind == TextKind::kNumber && one.value == 1) denominator = text.substr(at + ratio.size());
    break;
  }
  const NumberReading r = ReadNumber(denominator);
  if (r.kind != TextKind::kNumber || !std::isfinite(r.value) || r.value < kMinMapScale ||
      r.value > kMaxMapScale) {
    return std::nullopt;
  }
  return r.value;
}

const GradeLimits* GradeOfName(std::string_view text) {
  for (const GradeLimits& g : GradeTable()) {
    if (text == g.option || text == g.name) return &g;
  }
  return nullptr;
}

double SigmaAngleSec(const SheetOptions& options) {
  if (options.sigma_angle_sec) return *options.sigma_angle_sec;
  if (options.grade) return LimitsOf(*options.grade).angle_sigma_sec;
  return kDefaultSigmaAngleSec;
}

DistanceSigma SigmaDistance(const SheetOptions& options) {
  return options.sigma_distance ? *options.sigma_distance : DistanceSigma{};
}

SheetOptions OptionsWithBook(const SheetOptions& given, const std::vector<BookSetting>& book,
                             std::vector<std::string>* overridden) {
  SheetOptions options = given;
  for (const BookSetting& b : book) {
    const Setting& setting = *b.setting;
    const std::string givenText = SettingText(setting, given);
    if (givenText.empty()) {
      ApplySetting(setting, b.text, options);
      continue;
    }
    SheetOptions fromBook;
    ApplySetting(setting, b.text, fromBook);
    const std::string bookText = SettingText(setting, fromBook);
    if (overridden && bookText != givenText) {
      overridden->push_back("命令行的 --" + std::string(setting.key) + " " + givenText + " 代替了记录簿第 " +
                            Num(static_cast<double>(b.line)) + " 行的" + std::string(setting.key_zh) + " " +
                            (bookText.empty() ? std::string(setting.choices.empty() ? "" : setting.choices[0])
                                              : bookText));
    }
  }
  return options;
}

}  // namespace traverse
