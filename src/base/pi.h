#pragma once
// π to a double's full precision, for everything outside the window's own
// arithmetic: the least squares, the sketch, the test and benchmark traverses.
// The window's run keeps its ten-decimal PI (adjust/traverse_record.h), on
// which every shown digit of its results depends.

namespace traverse {

inline constexpr double kPi = 3.14159265358979323846;
// Radians per degree.
inline constexpr double kRadPerDeg = kPi / 180;

}  // namespace traverse
