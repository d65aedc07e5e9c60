/* The part of musl's internal libm.h that the files of this folder use, and
 * their names moved out of the C library's way: linked beside glibc or
 * Emscripten's own libm, these are the only sin, cos, atan2 and hypot the
 * program's results see, whatever the platform's library computes. */
#ifndef TRAVERSE_LIBM_LIBM_H
#define TRAVERSE_LIBM_LIBM_H

#include <float.h>
#include <math.h>
#include <stdint.h>

#define sin traverse_libm_sin
#define cos traverse_libm_cos
#define atan traverse_libm_atan
#define atan2 traverse_libm_atan2
#define hypot traverse_libm_hypot
#define tan traverse_libm_tan
#define __tan traverse_libm_kernel_tan
#define __sin traverse_libm_kernel_sin
#define __cos traverse_libm_kernel_cos
#define __rem_pio2 traverse_libm_rem_pio2
#define __rem_pio2_large traverse_libm_rem_pio2_large

double traverse_libm_sin(double x);
double traverse_libm_cos(double x);
double traverse_libm_atan(double x);
double traverse_libm_atan2(double y, double x);
double traverse_libm_hypot(double x, double y);
double traverse_libm_tan(double x);
double traverse_libm_kernel_tan(double x, double y, int odd);
double traverse_libm_kernel_sin(double x, double y, int iy);
double traverse_libm_kernel_cos(double x, double y);
int traverse_libm_rem_pio2(double x, double *y);
int traverse_libm_rem_pio2_large(double *x, double *y, int e0, int nx, int prec);

#ifdef __GNUC__
#define predict_true(x) __builtin_expect(!!(x), 1)
#define predict_false(x) __builtin_expect(x, 0)
#else
#define predict_true(x) (x)
#define predict_false(x) (x)
#endif

/* Evaluates an expression for its floating-point exceptions only. */
#define FORCE_EVAL(x) do { volatile double traverse_libm_forced = (x); (void)traverse_libm_forced; } while (0)

#define EXTRACT_WORDS(hi, lo, d)               \
  do {                                         \
    union {double f; uint64_t i;} u_ = {(d)};  \
    (hi) = (uint32_t)(u_.i >> 32);             \
    (lo) = (uint32_t)u_.i;                     \
  } while (0)

#define SET_LOW_WORD(d, lo)                                       \
  do {                                                            \
    union {double f; uint64_t i;} u_ = {(d)};                     \
    u_.i = (u_.i & 0xffffffff00000000ull) | (uint32_t)(lo);       \
    (d) = u_.f;                                                   \
  } while (0)

#define GET_HIGH_WORD(hi, d)                   \
  do {                                         \
    union {double f; uint64_t i;} u_ = {(d)};  \
    (hi) = (uint32_t)(u_.i >> 32);             \
  } while (0)

#endif
