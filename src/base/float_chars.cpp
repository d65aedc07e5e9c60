#define FMT_HEADER_ONLY
#include "base/float_chars.h"

#include <fast_float/fast_float.h>
#include <fmt/format.h>

#include <cmath>
#include <cstdint>
#include <cstring>

namespace traverse::float_chars {
namespace {

std::to_chars_result Put(char* first, char* last, const char* text, std::size_t n) {
  if (static_cast<std::size_t>(last - first) < n) return {last, std::errc::value_too_large};
  std::memcpy(first, text, n);
  return {first + n, std::errc()};
}

// "inf", "-inf", "nan", "-nan" as the C library writes them.
std::to_chars_result NonFinite(char* first, char* last, double x) {
  const bool minus = std::signbit(x);
  const char* body = std::isnan(x) ? "-nan" : "-inf";
  return Put(first, last, body + (minus ? 0 : 1), minus ? 4 : 3);
}

// Big enough for "%.0f" of the largest double and "%.*e" of 17 digits.
constexpr std::size_t kBuffer = 400;

// The shortest digits that read back as |x| (no trailing zeros) and the
// decimal exponent of the first one.
struct Shortest {
  char digits[20];
  int count = 0;
  int exponent = 0;
};

Shortest ShortestOf(double x) {
  Shortest s;
  if (x == 0) {
    s.digits[0] = '0';
    s.count = 1;
    return s;
  }
  const auto d = fmt::detail::dragonbox::to_decimal(std::fabs(x));
  std::uint64_t m = d.significand;
  int e = d.exponent;
  while (m % 10 == 0) m /= 10, ++e;
  char reversed[20];
  int n = 0;
  for (; m != 0; m /= 10) reversed[n++] = static_cast<char>('0' + m % 10);
  for (int i = 0; i < n; ++i) s.digits[i] = reversed[n - 1 - i];
  s.count = n;
  s.exponent = e + n - 1;
  return s;
}

// "1.5e+02": at least two exponent digits, as printf writes them.
std::size_t Scientific(bool minus, const Shortest& s, char* text) {
  std::size_t at = 0;
  if (minus) text[at++] = '-';
  text[at++] = s.digits[0];
  if (s.count > 1) {
    text[at++] = '.';
    std::memcpy(text + at, s.digits + 1, static_cast<std::size_t>(s.count - 1));
    at += static_cast<std::size_t>(s.count - 1);
  }
  text[at++] = 'e';
  text[at++] = s.exponent < 0 ? '-' : '+';
  const int e = s.exponent < 0 ? -s.exponent : s.exponent;
  if (e >= 100) text[at++] = static_cast<char>('0' + e / 100);
  text[at++] = static_cast<char>('0' + e / 10 % 10);
  text[at++] = static_cast<char>('0' + e % 10);
  return at;
}

std::size_t Printed(char* text, const char* format, double x, int precision) {
  const auto r = fmt::format_to_n(text, kBuffer, fmt::runtime(format), x, precision);
  return r.size;
}

// The shortest digits with the point among them; a whole number is written
// exactly, as "%.0f" does.
std::size_t Fixed(double x, const Shortest& s, char* text) {
  if (s.exponent >= s.count - 1) return Printed(text, "{:.{}f}", x, 0);
  std::size_t at = 0;
  if (std::signbit(x)) text[at++] = '-';
  if (s.exponent < 0) {
    text[at++] = '0';
    text[at++] = '.';
    for (int z = 0; z < -s.exponent - 1; ++z) text[at++] = '0';
    for (int d = 0; d < s.count; ++d) text[at++] = s.digits[d];
  } else {
    for (int d = 0; d < s.count; ++d) {
      text[at++] = s.digits[d];
      if (d == s.exponent) text[at++] = '.';
    }
  }
  return at;
}

}  // namespace

std::to_chars_result ToChars(char* first, char* last, double x, std::chars_format format, int precision) {
  if (!std::isfinite(x)) return NonFinite(first, last, x);
  char text[kBuffer];
  const std::size_t n =
      Printed(text, format == std::chars_format::scientific ? "{:.{}e}" : "{:.{}f}", x, precision);
  return Put(first, last, text, n);
}

std::to_chars_result ToChars(char* first, char* last, double x, std::chars_format format) {
  if (!std::isfinite(x)) return NonFinite(first, last, x);
  const Shortest s = ShortestOf(x);
  char scientific[40];
  const std::size_t e = Scientific(std::signbit(x), s, scientific);
  if (format == std::chars_format::scientific) return Put(first, last, scientific, e);
  char fixed[kBuffer];
  const std::size_t f = Fixed(x, s, fixed);
  if (format == std::chars_format::fixed || f <= e) return Put(first, last, fixed, f);
  return Put(first, last, scientific, e);
}

std::to_chars_result ToChars(char* first, char* last, double x) {
  return ToChars(first, last, x, std::chars_format::general);
}

std::from_chars_result FromChars(const char* first, const char* last, double& value) {
  const char* p = first;
  if (p < last && *p == '-') ++p;
  const auto lower = [](char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); };
  const auto word = [&](const char* w) {
    const std::size_t n = std::strlen(w);
    if (static_cast<std::size_t>(last - p) < n) return false;
    for (std::size_t i = 0; i < n; ++i)
      if (lower(p[i]) != w[i]) return false;
    return true;
  };
  const char* end = p;
  bool special = true, nonzero = false;
  if (word("infinity")) {
    end = p + 8;
  } else if (word("inf")) {
    end = p + 3;
  } else if (word("nan")) {
    end = p + 3;
    if (end < last && *end == '(') {
      const char* q = end + 1;
      while (q < last && (std::isalnum(static_cast<unsigned char>(*q)) || *q == '_')) ++q;
      if (q < last && *q == ')') end = q + 1;
    }
  } else {
    special = false;
    std::size_t digits = 0;
    const auto digit = [&] {
      if (*end != '0') nonzero = true;
      ++end, ++digits;
    };
    while (end < last && *end >= '0' && *end <= '9') digit();
    if (end < last && *end == '.') {
      ++end;
      while (end < last && *end >= '0' && *end <= '9') digit();
    }
    if (digits == 0) return {first, std::errc::invalid_argument};
    if (end < last && (*end == 'e' || *end == 'E')) {
      const char* q = end + 1;
      if (q < last && (*q == '+' || *q == '-')) ++q;
      if (q < last && *q >= '0' && *q <= '9') {
        while (q < last && *q >= '0' && *q <= '9') ++q;
        end = q;
      }
    }
  }
  double x = 0;
  const auto r = fast_float::from_chars(first, end, x);
  if (r.ec != std::errc() || r.ptr != end) return {first, std::errc::invalid_argument};
  // Beyond the doubles either way: std::from_chars leaves the value alone.
  if (!special && (std::isinf(x) || (x == 0 && nonzero))) return {end, std::errc::result_out_of_range};
  value = x;
  return {end, std::errc()};
}

double DecimalValue(const char* first, const char* last) {
  if (first < last && *first == '+') ++first;
  double x = 0;
  fast_float::from_chars(first, last, x);
  return x;
}

}  // namespace traverse::float_chars
