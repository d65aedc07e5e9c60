#include "survey/angle_text.h"

#include <array>
#include <cstddef>

namespace traverse {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Skips the first of `marks` that `text` starts with at `pos`.
template <std::size_t N>
bool SkipMark(std::string_view text, std::size_t& pos, const std::array<std::string_view, N>& marks) {
  for (std::string_view mark : marks) {
    if (text.substr(pos, mark.size()) == mark) {
      pos += mark.size();
      return true;
    }
  }
  return false;
}

void SkipBlanks(std::string_view text, std::size_t& pos) {
  while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t')) ++pos;
}

std::string_view Digits(std::string_view text, std::size_t& pos) {
  const std::size_t from = pos;
  while (pos < text.size() && IsDigit(text[pos])) ++pos;
  return text.substr(from, pos - from);
}

std::string Pad2(std::string_view digits) {
  return digits.size() == 1 ? "0" + std::string(digits) : std::string(digits);
}

struct Parts {
  std::string_view degrees, minutes, seconds, fraction;  // fraction without its point
  bool has_minutes = false, has_seconds = false;
};

std::string Packed(const Parts& p) {
  std::string out(p.degrees);
  if (!p.has_minutes) return out;
  out += '.';
  out += Pad2(p.minutes);
  if (!p.has_seconds) return out;
  out += Pad2(p.seconds);
  out += p.fraction;
  return out;
}

bool ReadSeconds(std::string_view text, std::size_t& pos, Parts& p) {
  p.seconds = Digits(text, pos);
  if (p.seconds.empty() || p.seconds.size() > 2) return false;
  if (pos < text.size() && text[pos] == '.') {
    ++pos;
    p.fraction = Digits(text, pos);
    if (p.fraction.empty()) return false;
  }
  p.has_seconds = true;
  return true;
}

// 45°30′00″ and its ASCII twins; false where the text is something else.
bool ReadMarked(std::string_view text, Parts& p) {
  static constexpr std::array<std::string_view, 2> kDegree = {"°", "º"};
  static constexpr std::array<std::string_view, 3> kMinute = {"′", "'", "’"};
  static constexpr std::array<std::string_view, 4> kSecond = {"″", "\"", "''", "”"};
  std::size_t pos = 0;
  SkipBlanks(text, pos);
  p.degrees = Digits(text, pos);
  if (p.degrees.empty()) return false;
  SkipBlanks(text, pos);
  if (!SkipMark(text, pos, kDegree)) return false;
  SkipBlanks(text, pos);
  if (pos < text.size()) {
    p.minutes = Digits(text, pos);
    if (p.minutes.empty() || p.minutes.size() > 2) return false;
    p.has_minutes = true;
    SkipBlanks(text, pos);
    // Two apostrophes are a seconds mark, never a minute mark and an empty second.
    if (text.substr(pos, 2) == "''" || !SkipMark(text, pos, kMinute)) return false;
    SkipBlanks(text, pos);
    if (pos < text.size()) {
      if (!ReadSeconds(text, pos, p)) return false;
      SkipBlanks(text, pos);
      SkipMark(text, pos, kSecond);
      SkipBlanks(text, pos);
    }
  }
  return pos == text.size();
}

// 45-30-00: exactly three parts, so that a negative number stays a number.
bool ReadDashed(std::string_view text, Parts& p) {
  std::size_t pos = 0;
  SkipBlanks(text, pos);
  p.degrees = Digits(text, pos);
  if (p.degrees.empty() || pos >= text.size() || text[pos] != '-') return false;
  ++pos;
  p.minutes = Digits(text, pos);
  if (p.minutes.empty() || p.minutes.size() > 2 || pos >= text.size() || text[pos] != '-') {
    return false;
  }
  ++pos;
  p.has_minutes = true;
  if (!ReadSeconds(text, pos, p)) return false;
  SkipBlanks(text, pos);
  return pos == text.size();
}

}  // namespace

std::string PackedAngleText(std::string_view text) {
  Parts marked;
  if (ReadMarked(text, marked)) return Packed(marked);
  Parts dashed;
  if (ReadDashed(text, dashed)) return Packed(dashed);
  return std::string(text);
}

}  // namespace traverse
