#include "sheet/palette.h"

namespace traverse {

const char* LineVerdictText(LineVerdict verdict) {
  switch (verdict) {
    case LineVerdict::kNone: return "";
    case LineVerdict::kPass: return "合格";
    case LineVerdict::kFail: return "超限";
    case LineVerdict::kPassed: return "通过";
    case LineVerdict::kNotPassed: return "未通过";
    case LineVerdict::kSuspect: return "可疑";
    case LineVerdict::kNotApplicable: return "不适用";
  }
  return "";
}

bool IsGood(LineVerdict verdict) { return verdict == LineVerdict::kPass || verdict == LineVerdict::kPassed; }

std::uint32_t VerdictRgb(LineVerdict verdict) {
  if (verdict == LineVerdict::kNone || verdict == LineVerdict::kNotApplicable) return kBlackRgb;
  return IsGood(verdict) ? kPassRgb : kFailRgb;
}

std::string CssColour(std::uint32_t rgb) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text = "#";
  for (int shift = 20; shift >= 0; shift -= 4) text += kHex[(rgb >> shift) & 0xF];
  return text;
}

}  // namespace traverse
