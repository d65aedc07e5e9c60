#include "sheet/cell_text.h"

#include "base/float_chars.h"  // std::to_chars of doubles, also under Emscripten
#include <cmath>

#include "base/number_text.h"
#include "base/utf8.h"
#include "sheet/palette.h"

namespace traverse {
namespace {

constexpr double kPowers[] = {1, 10, 100, 1000, 1e4, 1e5, 1e6};

// Below this many units a count and its millionths stay exact in a double.
constexpr double kCountable = 9e9;

// x with d decimals, rounded by RoundedCount; never "-0.0".
std::string Decimals(double x, int d) {
  if (std::isnan(x)) return "—";
  if (std::isinf(x)) return x > 0 ? "∞" : "-∞";
  if (d >= 0 && d <= 6 && std::fabs(x) * kPowers[d] < kCountable) {
    const long long count = RoundedCount(x, kPowers[d]);
    std::string digits = std::to_string(count < 0 ? -count : count);
    const std::size_t n = static_cast<std::size_t>(d);
    if (n > 0) {
      if (digits.size() <= n) digits.insert(0, n + 1 - digits.size(), '0');
      digits.insert(digits.size() - n, ".");
    }
    return count < 0 ? "-" + digits : digits;
  }
  char buffer[400];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, x, std::chars_format::fixed, d);
  std::string text(buffer, result.ptr);
  if (text[0] == '-' && text.find_first_not_of("-0.") == std::string::npos) text.erase(0, 1);
  return text;
}

std::string TwoDigits(long long v) {
  return std::string(1, static_cast<char>('0' + v / 10)) + static_cast<char>('0' + v % 10);
}

}  // namespace

long long RoundedCount(double x, double per_unit) {
  const double units = std::fabs(x) * per_unit;
  long long whole = 0;
  if (units < kCountable) {
    // A computed 52.75 may arrive as 52.74999999999: the noise lies far below
    // a millionth of the last digit, so the value is snapped to millionths
    // first and only then is a tie a tie.
    const long long millionths = std::llround(units * 1e6);
    whole = millionths / 1000000;
    const long long rest = millionths % 1000000;
    if (rest > 500000 || (rest == 500000 && whole % 2 != 0)) ++whole;
  } else {
    whole = std::llround(std::nearbyint(units));  // ties to even; no fraction left to snap
  }
  return x < 0 ? -whole : whole;
}

std::string DmsText(double degrees, int second_decimals) {
  if (!std::isfinite(degrees)) return Decimals(degrees, 0);
  double scale = 1;
  for (int i = 0; i < second_decimals; ++i) scale *= 10;
  // Beyond whole units a double holds exactly, degrees alone say it all.
  if (std::fabs(degrees) * 3600 * scale > 9e15) return GeneralText(degrees) + "°";
  const long long rounded = RoundedCount(degrees, 3600 * scale);
  const long long total = rounded < 0 ? -rounded : rounded;
  const long long perSecond = static_cast<long long>(scale);
  const long long fraction = total % perSecond;
  const long long seconds = total / perSecond;
  std::string text = (degrees < 0 && total != 0) ? "-" : "";
  text += std::to_string(seconds / 3600) + "°" + TwoDigits(seconds / 60 % 60) + "′" +
          TwoDigits(seconds % 60);
  if (second_decimals > 0) {
    std::string digits = std::to_string(fraction);
    text += "." + std::string(static_cast<std::size_t>(second_decimals) - digits.size(), '0') + digits;
  }
  return text + "″";
}

std::string CoordinateText(double metres) { return Decimals(metres, 3); }

std::string MetresText(double metres) { return CoordinateText(metres); }

std::string MillimetresText(double mm, int decimals) { return Decimals(mm, decimals); }

std::string SecondsText(double seconds, int decimals) { return Decimals(seconds, decimals); }

std::string SignedAngleText(double seconds) {
  if (!std::isfinite(seconds)) return Decimals(seconds, 1);
  const double magnitude = std::fabs(seconds);
  if (std::round(magnitude * 10) < 600) {
    const std::string digits = Decimals(magnitude, 1);
    return (digits == "0.0" ? "" : seconds < 0 ? "-" : "+") + digits + "″";
  }
  std::string text = DmsText(magnitude / 3600, 0);  // "0°01′00″"
  if (text.rfind("0°", 0) == 0) {
    text.erase(0, std::string("0°").size());
    if (text[0] == '0') text.erase(0, 1);  // "1′00″"
  }
  return (seconds < 0 ? "-" : "+") + text;
}

std::string RelativeText(double m) {
  if (std::isinf(m)) return "1/∞";
  return "1/" + GeneralText(m);
}

bool HoldsBidiControl(std::string_view name) {
  for (std::size_t i = 0; i < name.size(); i += Utf8Step(name, i)) {
    if (IsBidiControl(DecodeUtf8(name, i).code_point)) return true;
  }
  return false;
}

namespace {

bool IsLineControl(char32_t c) {
  return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029;
}

}  // namespace

bool NameNeedsCleaning(std::string_view name) {
  for (std::size_t i = 0; i < name.size(); i += Utf8Step(name, i)) {
    const unsigned char byte = static_cast<unsigned char>(name[i]);
    if (byte >= 0x20 && byte < 0x7F) continue;  // the common case, cheaply
    const char32_t c = DecodeUtf8(name, i).code_point;
    if (IsBidiControl(c) || IsLineControl(c)) return true;
  }
  return false;
}

std::string WithoutControls(std::string_view text) {
  std::string out;
  std::size_t copied = 0;
  for (std::size_t i = 0; i < text.size();) {
    const Utf8Char u = DecodeUtf8(text, i);
    const std::size_t step = u.length == 0 ? 1 : u.length;
    if (u.length != 0 && IsLineControl(u.code_point)) {
      out.append(text, copied, i - copied);
      out += ' ';
      copied = i + step;
    }
    i += step;
  }
  if (copied == 0) return std::string(text);
  out.append(text, copied, std::string_view::npos);
  return out;
}

std::string IsolatedName(std::string_view typed) {
  const std::string clean = WithoutControls(typed);
  const std::string_view name = clean;
  if (!HoldsBidiControl(name)) return clean;
  // What the name opens and leaves open: 'E' an embedding or override
  // (closed by U+202C), 'I' an isolate (closed by U+2069, with what it holds).
  std::string open;
  for (std::size_t i = 0; i < name.size(); i += Utf8Step(name, i)) {
    const char32_t c = DecodeUtf8(name, i).code_point;
    if (c >= 0x202A && c <= 0x202E && c != 0x202C) {
      open += 'E';
    } else if (c == 0x202C) {
      if (!open.empty() && open.back() == 'E') open.pop_back();
    } else if (c >= 0x2066 && c <= 0x2068) {
      open += 'I';
    } else if (c == 0x2069) {
      const std::size_t isolate = open.rfind('I');
      if (isolate != std::string::npos) open.erase(isolate);
    }
  }
  std::string out = "\u2068" + std::string(name);
  for (std::size_t k = open.size(); k-- > 0;) out += open[k] == 'E' ? "\u202C" : "\u2069";
  return out + "\u2069";
}

bool StartsLikeFormula(std::string_view text) {
  return !text.empty() && std::string_view("=+-@\t\r").find(text.front()) != std::string_view::npos;
}

const char* VerdictText(bool ok) { return LineVerdictText(ok ? LineVerdict::kPass : LineVerdict::kFail); }

}  // namespace traverse
