/* The C library's names for this folder's functions, linked only into the
 * programs whose exact doubles must be the web edition's (traverse-sheet,
 * traverse-book): there they stand in for glibc's also in the layers that
 * call std::cos themselves (the classical table), while the seed window,
 * which does not link this, keeps glibc's. GCC joins a sin and a cos of one
 * angle into sincos, so that is here too. */

double traverse_libm_sin(double x);
double traverse_libm_cos(double x);
double traverse_libm_tan(double x);
double traverse_libm_atan2(double y, double x);
double traverse_libm_hypot(double x, double y);

double sin(double x);
double cos(double x);
double tan(double x);
double atan2(double y, double x);
double hypot(double x, double y);
void sincos(double x, double *s, double *c);

double sin(double x) { return traverse_libm_sin(x); }
double cos(double x) { return traverse_libm_cos(x); }
double tan(double x) { return traverse_libm_tan(x); }
double atan2(double y, double x) { return traverse_libm_atan2(y, x); }
double hypot(double x, double y) { return traverse_libm_hypot(x, y); }
void sincos(double x, double *s, double *c) {
  *s = traverse_libm_sin(x);
  *c = traverse_libm_cos(x);
}
