#include "dense_reference.h"

#include <Eigen/Dense>

#include <cmath>
#include <cstddef>

namespace traverse::test {
namespace {

// Extended precision, so that the yardstick's own rounding (a normal matrix
// with 1 m and 5 km sides side by side) stays well below the tolerances.
using Real = long double;
using Matrix = Eigen::Matrix<Real, Eigen::Dynamic, Eigen::Dynamic>;
using Vector = Eigen::Matrix<Real, Eigen::Dynamic, 1>;

// π in the yardstick's own precision, not base/pi.h's double.
const Real kPi = std::acos(Real(-1));
const Real kSecPerRad = 648000 / kPi;

Real Wrap(Real a) { return std::remainder(a, 2 * kPi); }

// Eigen counts with signed indices, the input's vectors with unsigned ones.
std::size_t U(int i) { return static_cast<std::size_t>(i); }

}  // namespace

DenseResult DenseAdjust(const RigorousInput& in) {
  const int n = static_cast<int>(in.SideM.size());
  const int unknowns = 2 * (n - 1);
  const int m = 2 * n + 1;  // angles 0..N, then sides 1..N
  const Real ta = in.TaDeg * kPi / 180, tb = in.TbDeg * kPi / 180;

  // Relative to A, so that rounding of grid coordinates stays out.
  Vector x(n + 1), y(n + 1);
  for (int i = 0; i <= n; ++i) {
    x[i] = Real(in.X0[U(i)]) - in.Xa;
    y[i] = Real(in.Y0[U(i)]) - in.Ya;
  }
  x[n] = Real(in.Xb) - in.Xa;
  y[n] = Real(in.Yb) - in.Ya;

  Vector weight(m), observed(m);
  const Real qAngle = std::pow(in.SigmaAngleSec / kSecPerRad, 2);
  for (int i = 0; i <= n; ++i) {
    weight(i) = 1 / qAngle;
    observed(i) = in.AngleDeg[U(i)] * kPi / 180;
  }
  for (int k = 1; k <= n; ++k) {
    const Real s = in.SideM[U(k - 1)];
    weight(n + k) = 1 / std::pow((in.SigmaDistance.a_mm + in.SigmaDistance.b_ppm * s * Real(1e-3)) * Real(1e-3), 2);
    observed(n + k) = s;
  }

  Matrix a(m, unknowns);
  Vector computed(m);
  // Column of point p's X (Y is the next one), or -1 for A and B.
  const auto column = [n](int p) { return p <= 0 || p >= n ? -1 : 2 * (p - 1); };
  const auto linearise = [&] {
    a.setZero();
    // Azimuth from p to q and its derivatives.
    const auto azimuth = [&](int row, int p, int q, Real sign) {
      const Real dx = x[q] - x[p], dy = y[q] - y[p], s2 = dx * dx + dy * dy;
      if (column(q) >= 0) {
        a(row, column(q)) += sign * -dy / s2;
        a(row, column(q) + 1) += sign * dx / s2;
      }
      if (column(p) >= 0) {
        a(row, column(p)) += sign * dy / s2;
        a(row, column(p) + 1) += sign * -dx / s2;
      }
      return std::atan2(dy, dx);
    };
    for (int i = 0; i <= n; ++i) {
      const Real forward = i == n ? tb : azimuth(i, i, i + 1, 1);
      const Real backward = i == 0 ? ta : azimuth(i, i, i - 1, -1);
      computed(i) = observed(i) + Wrap(forward - backward - observed(i));
    }
    for (int k = 1; k <= n; ++k) {
      const int row = n + k;
      const Real dx = x[k] - x[k - 1], dy = y[k] - y[k - 1], s = std::hypot(dx, dy);
      if (column(k) >= 0) {
        a(row, column(k)) += dx / s;
        a(row, column(k) + 1) += dy / s;
      }
      if (column(k - 1) >= 0) {
        a(row, column(k - 1)) -= dx / s;
        a(row, column(k - 1) + 1) -= dy / s;
      }
      computed(row) = s;
    }
  };

  Matrix normal;
  for (int iteration = 0; iteration < 100; ++iteration) {
    linearise();
    if (unknowns == 0) break;
    normal = a.transpose() * weight.asDiagonal() * a;
    const Vector step =
        normal.ldlt().solve(a.transpose() * weight.asDiagonal() * (observed - computed));
    for (int p = 1; p < n; ++p) {
      x[p] += step(column(p));
      y[p] += step(column(p) + 1);
    }
    if (step.cwiseAbs().maxCoeff() < 1e-14) {
      linearise();
      normal = a.transpose() * weight.asDiagonal() * a;
      break;
    }
  }

  DenseResult r;
  r.x.resize(U(n + 1));
  r.y.resize(U(n + 1));
  r.sxx.assign(U(n + 1), 0);
  r.syy.assign(U(n + 1), 0);
  r.sxy.assign(U(n + 1), 0);
  for (int i = 0; i <= n; ++i) {
    r.x[U(i)] = static_cast<double>(in.Xa + x[i]);
    r.y[U(i)] = static_cast<double>(in.Ya + y[i]);
  }
  // Redundancy numbers: the diagonal of I - A N⁻¹ Aᵀ P, formed in full.
  r.angleRedundancy.assign(U(n + 1), 1);
  r.sideRedundancy.assign(U(n), 1);
  if (unknowns > 0) {
    const Matrix cov = normal.ldlt().solve(Matrix::Identity(unknowns, unknowns));
    const Matrix hat = a * cov * a.transpose() * weight.asDiagonal();
    for (int i = 0; i <= n; ++i) r.angleRedundancy[U(i)] = static_cast<double>(1 - hat(i, i));
    for (int k = 1; k <= n; ++k) r.sideRedundancy[U(k - 1)] = static_cast<double>(1 - hat(n + k, n + k));
    for (int p = 1; p < n; ++p) {
      r.sxx[U(p)] = static_cast<double>(cov(column(p), column(p)));
      r.syy[U(p)] = static_cast<double>(cov(column(p) + 1, column(p) + 1));
      r.sxy[U(p)] = static_cast<double>(cov(column(p), column(p) + 1));
    }
  }
  const Vector v = computed - observed;
  for (int i = 0; i <= n; ++i) r.angleResidualSec.push_back(static_cast<double>(v(i) * kSecPerRad));
  for (int k = 1; k <= n; ++k) r.sideResidualMm.push_back(static_cast<double>(v(n + k) * 1000));
  r.vtpv = static_cast<double>(v.dot(weight.asDiagonal() * v));
  return r;
}

}  // namespace traverse::test
