#pragma once
// The marks a line of the sheet ends with and the colours every device paints
// them in: spelled here once for the text, HTML, PDF and .xlsx writers and the
// book window.

#include <cstdint>
#include <string>

namespace traverse {

enum class LineVerdict {
  kNone,
  kPass,       // 合格: within the grade's limit
  kFail,       // 超限
  kPassed,     // 通过: a statistical test
  kNotPassed,  // 未通过
  kSuspect,    // 可疑: an observation the blunder check names
  kNotApplicable,  // 不适用: a rule that matters only when another check failed
};

// The Chinese word; "" for kNone.
const char* LineVerdictText(LineVerdict verdict);
// Whether the mark is good news (painted in kPassRgb); kNone is neither.
bool IsGood(LineVerdict verdict);

// 0xRRGGBB.
constexpr std::uint32_t kPassRgb = 0x0A6B0A;
constexpr std::uint32_t kFailRgb = 0xB00000;        // also the stamp and a failure's reason
constexpr std::uint32_t kHeadingFillRgb = 0xEEF1F5; // behind a table's heading
constexpr std::uint32_t kBlackRgb = 0x000000;

// The colour a mark is painted in; black for kNone.
std::uint32_t VerdictRgb(LineVerdict verdict);
// "#0a6b0a".
std::string CssColour(std::uint32_t rgb);

}  // namespace traverse
