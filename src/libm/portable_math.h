#pragma once
// sin, cos, tan, atan2 and hypot from one source (musl's libm, in this folder)
// compiled into the native and the web build alike. glibc and Emscripten's
// libm round the last bit of a few per cent of arguments differently, so
// results written with every digit (CSV, JSON) differed between the two
// builds; through these they are the same double.

extern "C" {
double traverse_libm_sin(double x);
double traverse_libm_cos(double x);
double traverse_libm_tan(double x);
double traverse_libm_atan2(double y, double x);
double traverse_libm_hypot(double x, double y);
}

namespace traverse::portable {
inline double sin(double x) { return traverse_libm_sin(x); }
inline double cos(double x) { return traverse_libm_cos(x); }
inline double tan(double x) { return traverse_libm_tan(x); }
inline double atan2(double y, double x) { return traverse_libm_atan2(y, x); }
inline double hypot(double x, double y) { return traverse_libm_hypot(x, y); }
}  // namespace traverse::portable
