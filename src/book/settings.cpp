#include "book/settings.h"

#include <cmath>
#include <string>

#include "base/number_text.h"
#include "rigorous/rigorous_failure.h"
#include "rigorous/sigma_distance.h"

namespace traverse {
namespace {

// The command line's bounds: σ far outside them makes the least squares meaningless.
constexpr double kMinSigmaAngle = 0.01, kMaxSigmaAngle = 3600;
constexpr double kMinSigmaPart = 0.01, kMaxSigmaPart = 1000;
constexpr double kMinScale = 100, kMaxScale = 1000000;

std::string Num(double v) { return GeneralText(v); }
std::string Quoted(std::string_view s) { return "“" + std::string(s) + "”"; }

std::string Bounded(std::string_view text, double low, double high, const char* what, double& value) {
  const NumberReading r = ReadNumber(std::string(text));
  if (r.kind != TextKind::kNumber || !std::isfinite(r.value) || r.value < low || r.value > high) {
    return "应为 " + Num(low) + " 到 " + Num(high) + " 之间的" + what + "，却是" + Quoted(text);
  }
  value = r.value;
  return {};
}

std::vector<std::string_view> GradeChoices() {
  std::vector<std::string_view> out;
  for (const GradeLimits& g : GradeTable()) out.emplace_back(g.name);
  return out;
}

}  // namespace

const std::vector<Setting>& Settings() {
  static const std::vector<Setting> table = {
      {"grade", "等级", "等级", SettingKind::kChoice, GradeChoices(), "按所选等级评定合格或超限"},
      {"sigma-angle", "测角中误差", "秒", SettingKind::kNumber, {},
       "严密平差中测角中误差（秒）；默认取等级的测角中误差"},
      {"sigma-distance", "测距中误差", "A+B", SettingKind::kDistanceSigma, {},
       "严密平差中测距中误差：A 毫米 + B 毫米/公里 × 边长，如 3+2"},
      {"scale", "比例尺", "比例尺分母", SettingKind::kScale, {}, "测图比例尺 1:N 的分母 N，用于图根导线全长的检查"},
      {"blunders", "粗差检查", "", SettingKind::kSwitch, {"按需列出", "总是列出"},
       "闭合差在限差之内时也给出粗差检查（粗差定位、数据探测）"},
  };
  return table;
}

const Setting* FindSetting(std::string_view key) {
  for (const Setting& s : Settings()) {
    if (s.key == key || s.key_zh == key) return &s;
  }
  return nullptr;
}

std::string ApplySetting(const Setting& setting, std::string_view text, SheetOptions& options) {
  switch (setting.kind) {
    case SettingKind::kChoice:
      for (const GradeLimits& g : GradeTable()) {
        if (text == g.option || text == g.name) {
          options.grade = g.grade;
          return {};
        }
      }
      return "不认识的等级 " + Quoted(text);
    case SettingKind::kNumber: {
      double value = 0;
      std::string problem = Bounded(text, kMinSigmaAngle, kMaxSigmaAngle, "秒数", value);
      if (problem.empty()) options.sigma_angle_sec = value;
      return problem;
    }
    case SettingKind::kDistanceSigma: {
      DistanceSigma sigma;
      try {
        sigma = ParseSigmaDistance(std::string(text));
      } catch (const RigorousFailure& failure) {
        return std::string("有误：") + failure.what();
      }
      for (const double part : {sigma.a_mm, sigma.b_ppm}) {
        if (!std::isfinite(part) || (part != 0 && (part < kMinSigmaPart || part > kMaxSigmaPart))) {
          return "有误：A 和 B 各应为 0 或 " + Num(kMinSigmaPart) + " 到 " + Num(kMaxSigmaPart) +
                 " 之间的数，却是" + Quoted(text);
        }
      }
      options.sigma_distance = sigma;
      return {};
    }
    case SettingKind::kScale: {
      std::string denominator(text);
      for (const char* ratio : {":", "∶", "："}) {
        const std::size_t at = denominator.find(ratio);
        if (at == std::string::npos) continue;
        const NumberReading one = ReadNumber(denominator.substr(0, at));
        if (one.kind == TextKind::kNumber && one.value == 1) denominator = denominator.substr(at + std::string(ratio).size());
        break;
      }
      double value = 0;
      if (!Bounded(denominator, kMinScale, kMaxScale, "", value).empty()) {
        return "应为比例尺 1:N 的分母 N（" + Num(kMinScale) + " 到 " + Num(kMaxScale) + "），却是" + Quoted(text);
      }
      options.map_scale = value;
      return {};
    }
    case SettingKind::kSwitch:
      if (text == "on" || text == setting.choices.back()) {
        options.blunders = true;
      } else if (text == "off" || text == setting.choices.front()) {
        options.blunders = false;
      } else {
        return "应为 on 或 off（" + std::string(setting.choices.back()) + "或" + std::string(setting.choices.front()) +
               "），却是" + Quoted(text);
      }
      return {};
  }
  return "不认识的设置";
}

std::string SettingText(const Setting& setting, const SheetOptions& options) {
  switch (setting.kind) {
    case SettingKind::kChoice: return options.grade ? LimitsOf(*options.grade).name : "";
    case SettingKind::kNumber: return options.sigma_angle_sec ? Num(*options.sigma_angle_sec) : "";
    case SettingKind::kDistanceSigma:
      return options.sigma_distance ? Num(options.sigma_distance->a_mm) + "+" + Num(options.sigma_distance->b_ppm) : "";
    case SettingKind::kScale: return options.map_scale ? Num(*options.map_scale) : "";
    case SettingKind::kSwitch: return options.blunders ? std::string(setting.choices.back()) : "";
  }
  return {};
}

}  // namespace traverse
