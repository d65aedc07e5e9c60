#pragma once
// std::to_chars and std::from_chars of doubles where the standard library
// lacks them (Emscripten's libc++ declares them deleted): the same texts,
// made by fmt's Dragonbox (shortest digits) and read by fast_float, the
// algorithms the native libraries use, so they cost about what native ones
// do. A file that writes doubles includes this header instead of <charconv>;
// natively it adds nothing to std, and the functions below stay reachable so
// a native test holds them against the library's own.
//
// The forms, as the standard defines them "as if by printf":
//   shortest: the fewest significant digits that read back as the same
//     double, fixed or scientific, whichever is shorter (fixed on a tie);
//   fixed: the shortest digits written without an exponent;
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

std::to_chars_result ToChars(char* first, char* last, double x);
std::to_chars_result ToChars(char* first, char* last, double x, std::chars_format format);
std::to_chars_result ToChars(char* first, char* last, double x, std::chars_format format, int precision);

// The general form std::from_chars reads: an optional '-', digits with an
// optional point, an optional exponent; "inf", "infinity", "nan" in any case.
// No '+', no blanks, no hexadecimal.
std::from_chars_result FromChars(const char* first, const char* last, double& value);

// The nearest double to a decimal text already checked to be one ("-12.5e3",
// a '+' allowed), infinite beyond the range: strtod's value, without the
// long double arithmetic musl's strtod emulates in WebAssembly.
double DecimalValue(const char* first, const char* last);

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
