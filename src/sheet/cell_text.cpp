#include "sheet/cell_text.h"

#include "base/float_chars.h"  // std::to_chars of doubles, also under Emscripten
#include <cmath>

#include "base/number_text.h"
#include "base/utf8.h"

namespace traverse {
namespace {

// x with d decimals, the binary value rounded correctly; never "-0.0".
std::string Decimals(double x, int d) {
  if (std::isnan(x)) return "—";
  if (std::isinf(x)) return x > 0 ? "∞" : "-∞";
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

std::string DmsText(double degrees, int second_decimals) {
  if (!std::isfinite(degrees)) return Decimals(degrees, 0);
  double scale = 1;
  for (int i = 0; i < second_decimals; ++i) scale *= 10;
  const double units = std::round(std::fabs(degrees) * 3600 * scale);
  // Beyond whole units a double holds exactly, degrees alone say it all.
  if (units > 9e15) return GeneralText(degrees) + "°";
  const long long total = static_cast<long long>(units);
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

std::string CoordinateText(double metres) {
  if (!std::isfinite(metres)) return Decimals(metres, 3);
  return FixedText(RoundHalfEven(metres, 3), 3);
}

std::string MetresText(double metres) { return CoordinateText(metres); }

std::string MillimetresText(double mm, int decimals) { return Decimals(mm, decimals); }

std::string SecondsText(double seconds, int decimals) { return Decimals(seconds, decimals); }

std::string SignedAngleText(double seconds) {
  if (!std::isfinite(seconds)) return Decimals(seconds, 1);
  const double magnitude = std::fabs(seconds);
  if (std::round(magnitude * 10) < 600) {
    const std::string digits = Decimals(magnitude, 1);
    return (digits == "0.0" ? "" : seconds < 0 ? "−" : "+") + digits + "″";
  }
  std::string text = DmsText(magnitude / 3600, 0);  // "0°01′00″"
  if (text.rfind("0°", 0) == 0) {
    text.erase(0, std::string("0°").size());
    if (text[0] == '0') text.erase(0, 1);  // "1′00″"
  }
  return (seconds < 0 ? "−" : "+") + text;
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

std::string IsolatedName(std::string_view name) {
  if (!HoldsBidiControl(name)) return std::string(name);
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

const char* VerdictText(bool ok) { return ok ? "合格" : "超限"; }

}  // namespace traverse
