#include "base/run_failure.h"

#include <cmath>
#include <string>
#include <utility>

#include "base/utf8.h"

namespace traverse {
namespace {

constexpr std::string_view kWhatNext = "\n本次计算已终止，窗口中只保留本次计算已写出的数值；请按“平差计算”重新开始。";

std::string Join(std::initializer_list<std::string_view> parts) {
  std::string out;
  for (std::string_view p : parts) out += p;
  return out;
}

RunFailure WithAdvice(std::string reason) {
  return RunFailure(std::move(reason), std::string(kWhatNext));
}

}  // namespace

std::string QuoteTyped(std::string_view typed) {
  constexpr std::size_t kMaxChars = 40;
  std::size_t chars = 0;
  std::size_t i = 0;
  while (i < typed.size() && chars < kMaxChars) {
    i += Utf8Step(typed, i);
    ++chars;
  }
  std::string quoted = "“" + std::string(typed.substr(0, i));
  if (i < typed.size()) quoted += "…";
  return quoted + "”";
}

std::string QuoteName(std::string_view typed) {
  std::string clean;
  bool bidi = false;
  std::size_t openIsolates = 0;
  for (std::size_t i = 0; i < typed.size();) {
    const Utf8Char u = DecodeUtf8(typed, i);
    const std::size_t step = u.length == 0 ? 1 : u.length;
    const char32_t c = u.code_point;
    const bool control = u.length != 0 && (c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029);
    if (u.length != 0 && ((c >= 0x202A && c <= 0x202E) || c == 0x200E || c == 0x200F)) bidi = true;
    if (u.length != 0 && c >= 0x2066 && c <= 0x2068) {
      bidi = true;
      ++openIsolates;
    }
    if (control || (u.length != 0 && c == 0x2069 && openIsolates == 0)) {
      clean += ' ';
    } else {
      if (u.length != 0 && c == 0x2069) {
        bidi = true;
        --openIsolates;
      }
      clean.append(typed, i, step);
    }
    i += step;
  }
  if (!bidi) return QuoteTyped(clean);
  // Cut first, then close: a cut name must not leave an isolate open.
  std::string quoted = QuoteTyped(clean);
  std::string inner = quoted.substr(std::string("“").size(), quoted.size() - 2 * std::string("“").size());
  std::size_t open = 0;
  for (std::size_t i = 0; i < inner.size(); i += Utf8Step(inner, i)) {
    const char32_t c = DecodeUtf8(inner, i).code_point;
    if (c >= 0x2066 && c <= 0x2068) ++open;
    if (c == 0x2069 && open > 0) --open;
  }
  for (; open > 0; --open) inner += "\u2069";
  return "“\u2068" + inner + "\u2069”";
}

RunFailure TypeMismatch(std::string_view what, std::string_view typed) {
  if (typed.empty()) {
    return WithAdvice(Join({"类型不匹配：", what, "应为数值，输入的却是空白（未输入或按了取消）。"}));
  }
  return WithAdvice(Join({"类型不匹配：", what, "应为数值，输入的却是", QuoteTyped(typed), "。"}));
}

RunFailure TypedOverflow(std::string_view what, std::string_view typed) {
  return WithAdvice(Join({"溢出：", what, "的输入", QuoteTyped(typed), "超出了双精度数的范围。"}));
}

RunFailure ComputedOverflow(std::string_view what) {
  return WithAdvice(Join({"溢出：计算", what, "时结果超出了双精度数的范围，请检查输入的数值。"}));
}

RunFailure DivisionByZero(std::string_view reason) {
  return WithAdvice(Join({"除数为零：", reason}));
}

RunFailure OutOfMemory() {
  return WithAdvice(Join({"内存不足：计算所需的内存无法分配。"}));
}

RunFailure InternalFailure() {
  return WithAdvice(Join({"内部错误：计算因意外的程序错误而中止。"}));
}

double Finite(double value, std::string_view what, std::string_view detail) {
  if (!std::isfinite(value)) throw ComputedOverflow(std::string(what) + std::string(detail));
  return value;
}

double FiniteOnSide(double value, std::string_view what, std::size_t k) {
  if (!std::isfinite(value)) {
    throw ComputedOverflow(std::string(what) + "（第 " + std::to_string(k) +
                           " 条边）");
  }
  return value;
}

RunFailure FailureOf(std::initializer_list<std::string_view> parts) {
  return WithAdvice(Join(parts));
}

}  // namespace traverse
