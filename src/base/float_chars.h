#pragma once
// std::to_chars and std::from_chars of doubles where the standard library
// lacks them (Emscripten's libc++ declares them deleted): the same texts made
// with the C library's correctly rounding snprintf and strtod. A file that
// writes doubles includes this header instead of <charconv>; natively it adds
// nothing to std, and the functions below stay reachable so a native test
// holds them against the library's own.
//
// The forms, as the standard defines them "as if by printf":
//   shortest: the fewest significant digits that read back as the same
//     double, fixed or scientific, whichever is shorter (fixed on a tie);
//   fixed: the fewest decimals that read back equal ("%.<p>f");
//   fixed, precision p: "%.<p>f"; scientific, precision p: "%.<p>e".

#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <system_error>

namespace traverse::float_chars {

namespace detail {

// Copies `n` bytes of a printf result into [first, last), or reports no room.
inline std::to_chars_result Put(char* first, char* last, const char* text, int n) {
  if (n < 0 || last - first < n) return {last, std::errc::value_too_large};
  std::memcpy(first, text, static_cast<std::size_t>(n));
  return {first + n, std::errc()};
}

inline bool ReadsBack(const char* text, double x) { return std::strtod(text, nullptr) == x; }

// Big enough for "%.0f" of the largest double and "%.*e" of 17 digits.
constexpr int kBuffer = 400;

// "inf", "-inf", "nan", "-nan" as the library writes them.
inline int NonFinite(double x, char* out) {
  const char* body = std::isnan(x) ? "nan" : "inf";
  return std::snprintf(out, kBuffer, "%s%s", std::signbit(x) ? "-" : "", body);
}

// The shortest scientific text that reads back as x ("1.5e+02"), its number of
// significant digits and decimal exponent. A printf text of p digits is the
// nearest of p digits; at a power of two the reading interval is lopsided,
// so the neighbour one unit away may read back where the nearest does not.
struct Shortest {
  char text[kBuffer];
  int length = 0;
  int digits = 0;
  int exponent = 0;
};

inline void Normalise(Shortest& s) {
  // Mantissa digits without the point, trailing zeros dropped.
  const char* e = std::strchr(s.text, 'e');
  s.exponent = std::atoi(e + 1);
  int digits = 0;
  for (const char* c = s.text; c < e; ++c)
    if (*c >= '0' && *c <= '9') ++digits;
  const char* last = e - 1;
  while (*last == '0' && digits > 1) --last, --digits;
  s.digits = digits;
}

// Fills `s` with a text of p significant digits that reads back as x, if one
// exists.
inline bool ScientificOf(double x, int p, Shortest& s) {
  s.length = std::snprintf(s.text, kBuffer, "%.*e", p - 1, x);
  if (ReadsBack(s.text, x)) return true;
  // Elsewhere the reading interval is symmetric and the nearest text is the
  // one that reads back if any does.
  int exponent2 = 0;
  if (std::fabs(std::frexp(x, &exponent2)) != 0.5) return false;
  // The neighbours M ± 1 of the p-digit mantissa M.
  const char* e = std::strchr(s.text, 'e');
  const bool negative = s.text[0] == '-';
  std::uint64_t m = 0;
  for (const char* c = s.text; c < e; ++c)
    if (*c >= '0' && *c <= '9') m = m * 10 + static_cast<std::uint64_t>(*c - '0');
  const int scale = std::atoi(e + 1) - (p - 1);
  for (const std::uint64_t n : {m + 1, m - 1}) {
    char candidate[kBuffer];
    std::snprintf(candidate, kBuffer, "%s%llue%d", negative ? "-" : "",
                  static_cast<unsigned long long>(n), scale);
    if (n == 0 || !ReadsBack(candidate, x)) continue;
    // The neighbour's digits in the scientific form.
    std::snprintf(s.text, kBuffer, "%s%llu", negative ? "-" : "", static_cast<unsigned long long>(n));
    const int lead = negative ? 1 : 0;
    const int count = static_cast<int>(std::strlen(s.text)) - lead;
    char digits[32];
    std::memcpy(digits, s.text + lead, static_cast<std::size_t>(count));
    const int exponent = scale + count - 1;
    int at = std::snprintf(s.text, kBuffer, "%s%c", negative ? "-" : "", digits[0]);
    int keep = count;
    while (keep > 1 && digits[keep - 1] == '0') --keep;
    if (keep > 1) {
      s.text[at++] = '.';
      std::memcpy(s.text + at, digits + 1, static_cast<std::size_t>(keep - 1));
      at += keep - 1;
    }
    at += std::snprintf(s.text + at, static_cast<std::size_t>(kBuffer - at), "e%c%02d",
                        exponent < 0 ? '-' : '+', exponent < 0 ? -exponent : exponent);
    s.length = at;
    return true;
  }
  return false;
}

// Printing a double costs far more than comparing, and a text of p digits
// that reads back means one of p + 1 does too: the fewest digits are searched
// by halving, some five printings instead of up to seventeen.
inline Shortest ShortestScientific(double x) {
  Shortest s;
  int lo = 1, hi = 17;  // 17 digits always read back
  while (lo < hi) {
    const int mid = (lo + hi) / 2;
    if (ScientificOf(x, mid, s)) hi = mid;
    else lo = mid + 1;
  }
  ScientificOf(x, lo, s);
  Normalise(s);
  return s;
}

}  // namespace detail

// Fixed with `precision` decimals, scientific with `precision` digits after
// the point.
inline std::to_chars_result ToChars(char* first, char* last, double x, std::chars_format format,
                                    int precision) {
  char text[detail::kBuffer];
  const int n = !std::isfinite(x) ? detail::NonFinite(x, text)
                : format == std::chars_format::scientific
                    ? std::snprintf(text, detail::kBuffer, "%.*e", precision, x)
                    : std::snprintf(text, detail::kBuffer, "%.*f", precision, x);
  return detail::Put(first, last, text, n);
}

// The shortest fixed form: the shortest digits with the point among them; a
// whole number is written exactly, as "%.0f" does.
inline int FixedShortest(double x, const detail::Shortest& s, char* text) {
  if (s.exponent >= s.digits - 1) return std::snprintf(text, detail::kBuffer, "%.0f", x);
  char digits[32];
  int count = 0;
  for (const char* c = s.text; count < s.digits; ++c)
    if (*c >= '0' && *c <= '9') digits[count++] = *c;
  int at = 0;
  if (s.text[0] == '-') text[at++] = '-';
  if (s.exponent < 0) {
    text[at++] = '0';
    text[at++] = '.';
    for (int z = 0; z < -s.exponent - 1; ++z) text[at++] = '0';
    for (int d = 0; d < count; ++d) text[at++] = digits[d];
  } else {
    for (int d = 0; d < count; ++d) {
      text[at++] = digits[d];
      if (d == s.exponent) text[at++] = '.';
    }
  }
  text[at] = '\0';
  return at;
}

inline std::to_chars_result ToChars(char* first, char* last, double x, std::chars_format format) {
  char text[detail::kBuffer];
  if (!std::isfinite(x)) return detail::Put(first, last, text, detail::NonFinite(x, text));
  const detail::Shortest s = detail::ShortestScientific(x);
  if (format == std::chars_format::scientific) return detail::Put(first, last, s.text, s.length);
  const int fixed = FixedShortest(x, s, text);
  if (format == std::chars_format::fixed || fixed <= s.length)
    return detail::Put(first, last, text, fixed);
  return detail::Put(first, last, s.text, s.length);
}

// Shortest, fixed or scientific, whichever is shorter.
inline std::to_chars_result ToChars(char* first, char* last, double x) {
  return ToChars(first, last, x, std::chars_format::general);
}

// The general form std::from_chars reads: an optional '-', digits with an
// optional point, an optional exponent; "inf", "infinity", "nan" in any case.
// No '+', no blanks, no hexadecimal.
inline std::from_chars_result FromChars(const char* first, const char* last, double& value) {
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
    std::size_t digits = 0;
    while (end < last && *end >= '0' && *end <= '9') ++end, ++digits;
    if (end < last && *end == '.') {
      ++end;
      while (end < last && *end >= '0' && *end <= '9') ++end, ++digits;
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
  // strtod needs a terminated copy; a text of any length still reads right.
  const std::size_t n = static_cast<std::size_t>(end - first);
  char small[128];
  char* copy = n < sizeof small ? small : static_cast<char*>(std::malloc(n + 1));
  if (copy == nullptr) return {first, std::errc::not_enough_memory};
  std::memcpy(copy, first, n);
  copy[n] = '\0';
  errno = 0;
  const double x = std::strtod(copy, nullptr);
  const bool range = errno == ERANGE && (std::isinf(x) || x == 0);
  if (copy != small) std::free(copy);
  if (range) return {end, std::errc::result_out_of_range};
  value = x;
  return {end, std::errc()};
}

}  // namespace traverse::float_chars

#ifdef __EMSCRIPTEN__
namespace std {
inline to_chars_result to_chars(char* first, char* last, double x) {
  return traverse::float_chars::ToChars(first, last, x);
}
inline to_chars_result to_chars(char* first, char* last, double x, chars_format format) {
  return traverse::float_chars::ToChars(first, last, x, format);
}
inline to_chars_result to_chars(char* first, char* last, double x, chars_format format,
                                int precision) {
  return traverse::float_chars::ToChars(first, last, x, format, precision);
}
inline from_chars_result from_chars(const char* first, const char* last, double& value,
                                    chars_format = chars_format::general) {
  return traverse::float_chars::FromChars(first, last, value);
}
}  // namespace std
#endif
