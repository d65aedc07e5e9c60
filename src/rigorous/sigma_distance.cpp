#include "rigorous/sigma_distance.h"

#include <cmath>
#include <optional>
#include <string>
#include <utility>

#include "base/number_text.h"
#include "rigorous/rigorous_failure.h"

namespace traverse {
namespace {

// The part before its unit, when the text ends with the unit in either case
// (blanks after the unit allowed); the text itself otherwise.
std::string_view WithoutUnit(std::string_view text, std::string_view unit) {
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  if (text.size() < unit.size()) return text;
  const std::string_view tail = text.substr(text.size() - unit.size());
  for (std::size_t i = 0; i < unit.size(); ++i) {
    const char c = tail[i];
    const char lower = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    if (lower != unit[i]) return text;
  }
  return text.substr(0, text.size() - unit.size());
}

std::optional<double> PartValue(std::string_view part, std::string_view unit) {
  const NumberReading r = ReadNumber(WithoutUnit(part, unit));
  if (r.kind != TextKind::kNumber || !(r.value >= 0)) return std::nullopt;
  return r.value;
}

RigorousFailure Unreadable(ProblemCode code, std::string_view text) {
  Problem p;
  p.code = code;
  p.args.emplace_back(text);
  return RigorousFailure(std::move(p));
}

}  // namespace

DistanceSigma ParseSigmaDistance(std::string_view text) {
  // The separator is the first plus sign with a number of millimetres before
  // it: a sign or an exponent's "+" cannot end the first part ("1e+1+2").
  constexpr std::string_view kFullWidthPlus = "＋";
  for (std::size_t at = 0; at < text.size(); ++at) {
    std::size_t width = 0;
    if (text[at] == '+') width = 1;
    else if (text.substr(at, kFullWidthPlus.size()) == kFullWidthPlus) width = kFullWidthPlus.size();
    if (width == 0) continue;
    const std::optional<double> a = PartValue(text.substr(0, at), "mm");
    const std::optional<double> b = PartValue(text.substr(at + width), "ppm");
    if (!a || !b) continue;
    if (*a == 0 && *b == 0) {
      throw Unreadable(ProblemCode::kSigmaDistanceBothZero, text);
    }
    return DistanceSigma{*a, *b};
  }
  throw Unreadable(ProblemCode::kSigmaDistanceForm, text);
}

}  // namespace traverse
