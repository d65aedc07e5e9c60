#include "synthetic_traverse.h"

#include <cmath>
#include <random>

#include "base/pi.h"

namespace traverse::test {
namespace {

double Degrees360(double rad) {
  double d = std::fmod(rad * 180 / kPi, 360.0);
  if (d < 0) d += 360;
  return d;
}

double AzimuthDeg(double x0, double y0, double x1, double y1) {
  return Degrees360(std::atan2(y1 - y0, x1 - x0));
}

double Normalized(double deg) {
  deg = std::fmod(deg, 360.0);
  return deg < 0 ? deg + 360 : deg;
}

double SideAzimuthDeg(Shape shape, std::size_t k, std::size_t n) {
  switch (shape) {
    case Shape::kStraight: return 30;
    case Shape::kZigzag: return k % 2 ? 45 : 135;
    case Shape::kLoop: return Normalized(20 + 360.0 * static_cast<double>(k) / static_cast<double>(n + 1));
    case Shape::kSpike: return k % 2 ? 10 : 190.0005;
  }
  return 0;
}

}  // namespace

Synthetic MakeTraverse(const TraverseCase& c) {
  const std::size_t n = c.n;
  Synthetic t;
  t.x.assign(n + 1, 0);
  t.y.assign(n + 1, 0);
  t.x[0] = 3512345.678;  // grid coordinates of the usual size
  t.y[0] = 487654.321;
  for (std::size_t k = 1; k <= n; ++k) {
    double s = c.sideCycle[(k - 1) % c.sideCycle.size()];
    // A spike goes back a little less far than it came, so that it advances.
    if (c.shape == Shape::kSpike && k % 2 == 0) s *= 0.6;
    const double a = SideAzimuthDeg(c.shape, k, n) * kPi / 180;
    t.x[k] = t.x[k - 1] + s * std::cos(a);
    t.y[k] = t.y[k - 1] + s * std::sin(a);
  }

  RigorousInput& in = t.input;
  in.Xa = t.x[0];
  in.Ya = t.y[0];
  in.Xb = t.x[n];
  in.Yb = t.y[n];
  in.TaDeg = 211.5;  // the known direction behind A
  in.TbDeg = 77.25;  // ahead of B
  in.AngleDeg.resize(n + 1);
  in.AngleDeg[0] = Normalized(AzimuthDeg(t.x[0], t.y[0], t.x[1], t.y[1]) - in.TaDeg);
  for (std::size_t i = 1; i < n; ++i) {
    in.AngleDeg[i] = Normalized(AzimuthDeg(t.x[i], t.y[i], t.x[i + 1], t.y[i + 1]) -
                                AzimuthDeg(t.x[i], t.y[i], t.x[i - 1], t.y[i - 1]));
  }
  in.AngleDeg[n] = Normalized(in.TbDeg - AzimuthDeg(t.x[n], t.y[n], t.x[n - 1], t.y[n - 1]));
  in.SideM.resize(n);
  for (std::size_t k = 1; k <= n; ++k) {
    in.SideM[k - 1] = std::hypot(t.x[k] - t.x[k - 1], t.y[k] - t.y[k - 1]);
  }
  if (c.seed != 0) {
    std::mt19937 rng(c.seed);
    std::normal_distribution<double> g(0, 1);
    for (double& a : in.AngleDeg) a += c.noiseAngleSec * g(rng) / 3600;
    for (double& s : in.SideM) s += c.noiseMm * 1e-3 * g(rng);
  }
  in.X0 = t.x;
  in.Y0 = t.y;
  return t;
}

RigorousInput Reversed(const RigorousInput& in) {
  RigorousInput r = in;
  r.Xa = in.Xb;
  r.Ya = in.Yb;
  r.Xb = in.Xa;
  r.Yb = in.Ya;
  r.TaDeg = in.TbDeg;
  r.TbDeg = in.TaDeg;
  r.AngleDeg.assign(in.AngleDeg.rbegin(), in.AngleDeg.rend());
  for (double& a : r.AngleDeg) a = 360 - a;
  r.SideM.assign(in.SideM.rbegin(), in.SideM.rend());
  r.X0.assign(in.X0.rbegin(), in.X0.rend());
  r.Y0.assign(in.Y0.rbegin(), in.Y0.rend());
  return r;
}

}  // namespace traverse::test
