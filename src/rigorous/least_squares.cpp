#include "rigorous/least_squares.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <utility>

#include "base/pi.h"
#include "base/problem.h"
#include "libm/portable_math.h"
#include "rigorous/on_every_core.h"
#include "rigorous/rigorous_failure.h"

namespace traverse {
namespace {

constexpr double kTwoPi = 2 * kPi;
constexpr double kSecPerRad = 648000 / kPi;
constexpr double kInfinity = std::numeric_limits<double>::infinity();

constexpr double kConvergedM = 1e-10;
// Rounding alone moves the coordinates of a long traverse by up to about
// 1e-13 of its extent each time they are recomputed: a traverse of hundreds
// of kilometres cannot settle to 1e-10 m. A correction below this many metres
// per metre of [S] that no longer halves is that noise, and converged.
constexpr double kRoundingPerMetre = 1e-12;
// A correction that has not halved in this many linearisations will not:
// the observations are too far from any traverse that closes (closures of
// hundreds of metres), and going on to the limit would only cost time.
constexpr int kStalledIterations = 8;

// The solver's trigonometry, in one place.
struct CosSin {
  double c, s;
};
CosSin CosSinOf(double a) { return {portable::cos(a), portable::sin(a)}; }
double AngleOf(double y, double x) { return portable::atan2(y, x); }

// Into [-π, π] for a value within a few turns of it; cheaper than
// std::remainder, which the observations' own reduction makes unnecessary.
double Wrap(double a) {
  if (!(std::fabs(a) < 8 * kPi)) return std::remainder(a, kTwoPi);
  while (a > kPi) a -= kTwoPi;
  while (a < -kPi) a += kTwoPi;
  return a;
}

RigorousFailure Fail(ProblemCode code, std::size_t station = 0, std::size_t side = 0) {
  Problem p;
  p.code = code;
  p.place.station = station;
  p.place.side = side;
  return RigorousFailure(std::move(p));
}

// `station` or `side` says which one of a list the quantity is.
void RequireFinite(double value, Quantity quantity, std::size_t station = 0, std::size_t side = 0) {
  if (std::isfinite(value)) return;
  Problem p;
  p.code = ProblemCode::kNotFinite;
  p.quantity = quantity;
  p.place.station = station;
  p.place.side = side;
  throw RigorousFailure(std::move(p));
}

// Sum with the rounding error carried (Neumaier), so that the closure of a
// long traverse is not lost in the partial sums.
struct CarriedSum {
  double sum = 0, carry = 0;
  void Add(double x) {
    const double t = sum + x;
    carry += std::fabs(sum) >= std::fabs(x) ? (sum - t) + x : (x - t) + sum;
    sum = t;
  }
  double Value() const { return sum + carry; }
};

// Symmetric 3 × 3, stored as the upper triangle.
struct Sym3 {
  double a00 = 0, a01 = 0, a02 = 0, a11 = 0, a12 = 0, a22 = 0;
  double At(int i, int j) const {
    if (i > j) std::swap(i, j);
    if (i == 0) return j == 0 ? a00 : (j == 1 ? a01 : a02);
    if (i == 1) return j == 1 ? a11 : a12;
    return a22;
  }
};

using Mat3 = double[3][3];

// The inverse of the leading `dim` × `dim` (at most 3) of a positive
// definite matrix, scaled to a unit diagonal first so that metres² and
// radians² sit in one matrix. False when it is singular within rounding or
// not positive definite.
bool InvertSpd(const Mat3& s, int dim, Mat3& inverse) {
  double d[3] = {};
  for (int i = 0; i < dim; ++i) {
    const double aii = s[i][i];
    if (!(aii > 0) || !std::isfinite(aii)) return false;
    d[i] = std::sqrt(aii);
  }
  double c[3][3] = {};
  for (int i = 0; i < dim; ++i)
    for (int j = 0; j < dim; ++j) c[i][j] = s[i][j] / (d[i] * d[j]);
  // Cholesky of the scaled matrix; a pivot this small means the columns are
  // dependent to about eight digits.
  constexpr double kMinPivot = 1e-16;
  double l[3][3] = {};
  for (int j = 0; j < dim; ++j) {
    double p = c[j][j];
    for (int k = 0; k < j; ++k) p -= l[j][k] * l[j][k];
    if (!(p > kMinPivot)) return false;
    l[j][j] = std::sqrt(p);
    for (int i = j + 1; i < dim; ++i) {
      double q = c[i][j];
      for (int k = 0; k < j; ++k) q -= l[i][k] * l[j][k];
      l[i][j] = q / l[j][j];
    }
  }
  // Columns of the inverse: solve L Lᵀ x = e.
  for (int col = 0; col < dim; ++col) {
    double y[3];
    for (int i = 0; i < dim; ++i) {
      double r = i == col ? 1.0 : 0.0;
      for (int k = 0; k < i; ++k) r -= l[i][k] * y[k];
      y[i] = r / l[i][i];
    }
    double x[3];
    for (int i = dim - 1; i >= 0; --i) {
      double r = y[i];
      for (int k = i + 1; k < dim; ++k) r -= l[k][i] * x[k];
      x[i] = r / l[i][i];
    }
    for (int i = 0; i < dim; ++i) inverse[i][col] = x[i] / (d[i] * d[col]);
  }
  return true;
}

bool InvertSpd(const Sym3& s, Mat3& inverse) {
  Mat3 full;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) full[i][j] = s.At(i, j);
  return InvertSpd(full, 3, inverse);
}

// The traverse as the adjusted observations l + v give it, relative to A.
struct Geometry {
  std::vector<double> cosAz, sinAz;  // [k - 1]: of side k's azimuth
  std::vector<double> dx, dy;   // points 0..N relative to A
  double outAzimuth = 0;        // computed outward direction at B
};

class Adjustment {
 public:
  explicit Adjustment(const RigorousInput& in) : in_(in), n_(in.SideM.size()), form_(in.Form) {}

  RigorousResult Run();

 private:
  void Validate() const;
  void Prepare();
  void ComputeGeometry();
  double Solve();  // one linearisation; returns the largest coordinate correction
  void Precision(RigorousResult& result) const;
  void Reliability(RigorousResult& result) const;

  // The coordinate conditions' axes: see Solve.
  struct Frame {
    double cp, sp;
  };
  Frame PrincipalFrame() const;
  void AngleRow(const Frame& f, std::size_t i, double& b2, double& b3) const;
  void SideRow(const Frame& f, std::size_t k, double& b2, double& b3) const;
  Sym3 NormalMatrix(const Frame& f) const;
  // The conditions the form keeps, as rows of combinations of the three.
  int KeptConditions(const Frame& f, double t[3][3]) const;
  // Tᵀ (T N Tᵀ)⁻¹ T for the kept rows T: N⁻¹ when all three are kept.
  bool KeptInverse(const Sym3& nc, const Frame& f, Mat3& kept) const;
  void FormCovariance(RigorousResult& result) const;

  // An angle the form fixes, or has not, has variance 0.
  double QAngle(std::size_t i) const { return i == 0 ? qFirst_ : (i == n_ ? qLast_ : qAngle_); }

  double AdjustedAngle(std::size_t i) const { return angle_[i] + vAngle_[i]; }
  double AdjustedSide(std::size_t k) const { return in_.SideM[k - 1] + vSide_[k - 1]; }

  const RigorousInput& in_;
  const std::size_t n_;
  const RigorousForm form_;
  double ta_ = 0, tb_ = 0;        // radians
  double abX_ = 0, abY_ = 0;      // B - A
  double qAngle_ = 0;             // rad²
  double qFirst_ = 0, qLast_ = 0; // of angles 0 and N
  std::vector<double> angle_;     // observed, radians
  std::vector<double> qSide_;     // m², [k - 1]
  std::vector<double> vAngle_, vSide_;
  Geometry g_;
};

void Adjustment::Validate() const {
  const std::size_t n = n_;
  if (n < 1 || in_.AngleDeg.size() != n + 1 || in_.X0.size() != n + 1 || in_.Y0.size() != n + 1) {
    throw Fail(ProblemCode::kCountsMismatch);
  }
  if (form_ == RigorousForm::kClosed && n < 3) throw Fail(ProblemCode::kCountsMismatch);
  const bool toB = form_ != RigorousForm::kClosed;
  RequireFinite(in_.Xa, Quantity::kStartX);
  RequireFinite(in_.Ya, Quantity::kStartY);
  if (toB) RequireFinite(in_.Xb, Quantity::kEndX);
  if (toB) RequireFinite(in_.Yb, Quantity::kEndY);
  if (form_ != RigorousForm::kUnoriented) RequireFinite(in_.TaDeg, Quantity::kStartAzimuth);
  if (form_ == RigorousForm::kConnecting) RequireFinite(in_.TbDeg, Quantity::kEndAzimuth);
  for (std::size_t i = 0; i <= n; ++i) {
    const bool read = form_ == RigorousForm::kConnecting || form_ == RigorousForm::kClosed ||
                      (i < n && (i > 0 || form_ == RigorousForm::kStartOriented));
    if (read) RequireFinite(in_.AngleDeg[i], Quantity::kAngle, i + 1);
  }
  for (std::size_t k = 1; k <= n; ++k) {
    RequireFinite(in_.SideM[k - 1], Quantity::kSide, 0, k);
    if (!(in_.SideM[k - 1] > 0)) {
      throw Fail(ProblemCode::kSideNotPositive, 0, k);
    }
  }
  for (std::size_t i = 0; i <= n; ++i) {
    RequireFinite(in_.X0[i], Quantity::kApproximateX, i + 1);
    RequireFinite(in_.Y0[i], Quantity::kApproximateY, i + 1);
  }
  for (std::size_t k = 1; k <= n; ++k) {
    if (in_.X0[k] == in_.X0[k - 1] && in_.Y0[k] == in_.Y0[k - 1]) {
      throw Fail(ProblemCode::kStationsCoincide, k);
    }
  }
  if ((n == 1 || form_ == RigorousForm::kUnoriented) && toB && in_.Xa == in_.Xb && in_.Ya == in_.Yb) {
    throw Fail(ProblemCode::kEndsCoincide);
  }
  RequireFinite(in_.SigmaAngleSec, Quantity::kSigmaAngle);
  RequireFinite(in_.SigmaDistance.a_mm, Quantity::kSigmaDistanceFixed);
  RequireFinite(in_.SigmaDistance.b_ppm, Quantity::kSigmaDistanceScale);
  if (!(in_.SigmaAngleSec > 0)) throw Fail(ProblemCode::kSigmaAngleNotPositive);
  if (!(in_.SigmaDistance.a_mm >= 0) || !(in_.SigmaDistance.b_ppm >= 0)) {
    throw Fail(ProblemCode::kSigmaDistanceNegative);
  }
}

void Adjustment::Prepare() {
  const std::size_t n = n_;
  // fmod by 360 is exact: an angle of any size keeps all its digits below a turn.
  const auto rad = [](double deg) { return std::fmod(deg, 360.0) * kRadPerDeg; };
  const bool closed = form_ == RigorousForm::kClosed;
  ta_ = form_ == RigorousForm::kUnoriented ? 0 : rad(in_.TaDeg);
  tb_ = form_ == RigorousForm::kConnecting ? rad(in_.TbDeg) : 0;
  abX_ = closed ? 0 : in_.Xb - in_.Xa;
  abY_ = closed ? 0 : in_.Yb - in_.Ya;
  RequireFinite(abX_, Quantity::kEndMinusStartX);
  RequireFinite(abY_, Quantity::kEndMinusStartY);
  const double sigmaAngle = in_.SigmaAngleSec / kSecPerRad;
  qAngle_ = sigmaAngle * sigmaAngle;
  if (!(qAngle_ > 0)) throw Fail(ProblemCode::kSigmaAngleTooSmall);
  qFirst_ = qLast_ = qAngle_;
  angle_.resize(n + 1);
  for (std::size_t i = 0; i <= n; ++i) angle_[i] = rad(in_.AngleDeg[i]);
  switch (form_) {
    case RigorousForm::kConnecting: break;
    case RigorousForm::kClosed:
      // The connection angle orients the loop and nothing checks it: the loop
      // is adjusted with it fixed, and its turn about A added to the points'
      // covariances. The loop closes on the direction of side 1.
      qFirst_ = 0;
      tb_ = ta_ + angle_[0];
      break;
    case RigorousForm::kStartOriented:
      qLast_ = 0;
      angle_[n] = 0;
      break;
    case RigorousForm::kUnoriented:
      qFirst_ = qLast_ = 0;
      angle_[0] = angle_[n] = 0;
      ta_ = AngleOf(abY_, abX_);  // ComputeGeometry turns the traverse onto the chord
      break;
  }
  qSide_.resize(n);
  for (std::size_t k = 1; k <= n; ++k) {
    const double sigma = (in_.SigmaDistance.a_mm + in_.SigmaDistance.b_ppm * in_.SideM[k - 1] * 1e-3) * 1e-3;  // m
    const double q = sigma * sigma;
    if (!(q > 0)) throw Fail(ProblemCode::kSideSigmaZero, 0, k);
    RequireFinite(q, Quantity::kSideSigma, 0, k);
    qSide_[k - 1] = q;
  }
  vAngle_.assign(n + 1, 0.0);
  vSide_.assign(n, 0.0);
  g_.cosAz.resize(n);
  g_.sinAz.resize(n);
  g_.dx.resize(n + 1);
  g_.dy.resize(n + 1);
}

void Adjustment::ComputeGeometry() {
  const std::size_t n = n_;
  // Brought back near [-π, π] at every side: the sum of a million angles
  // would otherwise lose the last digits of every azimuth.
  // The azimuths in order (cosAz holds them until their cosines replace
  // them), their cosines and sines on every core, then the sums in order.
  double a = Wrap(ta_ + AdjustedAngle(0));
  for (std::size_t k = 1; k <= n; ++k) {
    if (k > 1) a = Wrap(a + (AdjustedAngle(k - 1) - kPi));
    g_.cosAz[k - 1] = a;
  }
  OnEveryCore(n, [this](std::size_t begin, std::size_t end) {
    for (std::size_t i = begin; i < end; ++i) {
      const CosSin cs = CosSinOf(g_.cosAz[i]);
      g_.cosAz[i] = cs.c;
      g_.sinAz[i] = cs.s;
    }
  });
  CarriedSum x, y;
  g_.dx[0] = 0;
  g_.dy[0] = 0;
  for (std::size_t k = 1; k <= n; ++k) {
    const double s = AdjustedSide(k);
    x.Add(s * g_.cosAz[k - 1]);
    y.Add(s * g_.sinAz[k - 1]);
    g_.dx[k] = x.Value();
    g_.dy[k] = y.Value();
  }
  g_.outAzimuth = std::remainder(a + AdjustedAngle(n) - kPi, kTwoPi);
  RequireFinite(g_.dx[n] + g_.dy[n], Quantity::kComputedEnd);
  if (form_ != RigorousForm::kUnoriented) return;
  // Turned about A so that the computed chord lies along the known one;
  // the next linearisation starts there.
  const double turn = Wrap(AngleOf(abY_, abX_) - AngleOf(g_.dy[n], g_.dx[n]));
  const CosSin r = CosSinOf(turn);
  for (std::size_t k = 1; k <= n; ++k) {
    const double c = g_.cosAz[k - 1], sn = g_.sinAz[k - 1];
    g_.cosAz[k - 1] = c * r.c - sn * r.s;
    g_.sinAz[k - 1] = sn * r.c + c * r.s;
    const double px = g_.dx[k], py = g_.dy[k];
    g_.dx[k] = px * r.c - py * r.s;
    g_.dy[k] = py * r.c + px * r.s;
  }
  ta_ = Wrap(ta_ + turn);
}

// Conditions f(l + v) = 0: the outward azimuth at B equals Tb, the computed
// B equals the known one. Linearised at the current l + v0:
//   B v = B v0 - f0, v = Q Bᵀ k, (B Q Bᵀ) k = B v0 - f0.
// Row 1 of B is 1 for every angle; rows 2 and 3 are, for angle i,
// -(Y_N - Y_i) and X_N - X_i, for side k, cos and sin of its azimuth.
//
// The two coordinate conditions are taken along the principal axes of the
// stations' spread about B: in grid axes a long straight traverse at 45°
// makes rows 2 and 3 nearly equal, and B Q Bᵀ loses eight digits.
Adjustment::Frame Adjustment::PrincipalFrame() const {
  const std::size_t n = n_;
  const double xn = g_.dx[n], yn = g_.dy[n];
  double mxx = 0, mxy = 0, myy = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const double ex = xn - g_.dx[i], ey = yn - g_.dy[i];
    mxx += ex * ex;
    mxy += ex * ey;
    myy += ey * ey;
  }
  const CosSin axis = CosSinOf(0.5 * AngleOf(2 * mxy, mxx - myy));
  return Frame{axis.c, axis.s};
}

// Row 2 along the frame, row 3 across it.
void Adjustment::AngleRow(const Frame& f, std::size_t i, double& b2, double& b3) const {
  const double ex = g_.dx[n_] - g_.dx[i], ey = g_.dy[n_] - g_.dy[i];
  b2 = -ey * f.cp + ex * f.sp;
  b3 = ey * f.sp + ex * f.cp;
}

void Adjustment::SideRow(const Frame& f, std::size_t k, double& b2, double& b3) const {
  const double c = g_.cosAz[k - 1], s = g_.sinAz[k - 1];
  b2 = c * f.cp + s * f.sp;
  b3 = -c * f.sp + s * f.cp;
}

Sym3 Adjustment::NormalMatrix(const Frame& f) const {
  const std::size_t n = n_;
  Sym3 nc;
  for (std::size_t i = 0; i <= n; ++i) {
    double b2, b3;
    AngleRow(f, i, b2, b3);
    const double q = QAngle(i);
    nc.a00 += q;
    nc.a01 += q * b2;
    nc.a02 += q * b3;
    nc.a11 += q * b2 * b2;
    nc.a12 += q * b2 * b3;
    nc.a22 += q * b3 * b3;
  }
  for (std::size_t k = 1; k <= n; ++k) {
    double b2, b3;
    SideRow(f, k, b2, b3);
    const double q = qSide_[k - 1];
    nc.a11 += q * b2 * b2;
    nc.a12 += q * b2 * b3;
    nc.a22 += q * b3 * b3;
  }
  return nc;
}

int Adjustment::KeptConditions(const Frame& f, double t[3][3]) const {
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) t[r][c] = r == c ? 1.0 : 0.0;
  switch (form_) {
    case RigorousForm::kConnecting:
    case RigorousForm::kClosed: return 3;
    case RigorousForm::kStartOriented:
      t[0][0] = 0;
      t[0][1] = 1;
      t[1][1] = 0;
      t[1][2] = 1;
      return 2;
    case RigorousForm::kUnoriented: {
      // The closure along the computed chord, in the frame's rows.
      const double dx = g_.dx[n_], dy = g_.dy[n_], len = portable::hypot(dx, dy);
      t[0][0] = 0;
      t[0][1] = (dx * f.cp + dy * f.sp) / len;
      t[0][2] = (-dx * f.sp + dy * f.cp) / len;
      return 1;
    }
  }
  return 3;
}

bool Adjustment::KeptInverse(const Sym3& nc, const Frame& f, Mat3& kept) const {
  double t[3][3];
  const int dim = KeptConditions(f, t);
  if (dim == 3) return InvertSpd(nc, kept);
  Mat3 reduced = {}, inv = {};
  for (int a = 0; a < dim; ++a)
    for (int b = 0; b < dim; ++b)
      for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) reduced[a][b] += t[a][r] * nc.At(r, c) * t[b][c];
  if (!InvertSpd(reduced, dim, inv)) return false;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) {
      double sum = 0;
      for (int a = 0; a < dim; ++a)
        for (int b = 0; b < dim; ++b) sum += t[a][r] * inv[a][b] * t[b][c];
      kept[r][c] = sum;
    }
  return true;
}

double Adjustment::Solve() {
  const std::size_t n = n_;
  const double xn = g_.dx[n], yn = g_.dy[n];
  const Frame frame = PrincipalFrame();
  const double cp = frame.cp, sp = frame.sp;
  const auto rows = [&](std::size_t i, double& b2, double& b3) { AngleRow(frame, i, b2, b3); };
  const auto sideRows = [&](std::size_t k, double& b2, double& b3) { SideRow(frame, k, b2, b3); };

  const Sym3 nc = NormalMatrix(frame);
  double bv[3] = {0, 0, 0};
  for (std::size_t i = 0; i <= n; ++i) {
    double b2, b3;
    rows(i, b2, b3);
    bv[0] += vAngle_[i];
    bv[1] += b2 * vAngle_[i];
    bv[2] += b3 * vAngle_[i];
  }
  for (std::size_t k = 1; k <= n; ++k) {
    double b2, b3;
    sideRows(k, b2, b3);
    bv[1] += b2 * vSide_[k - 1];
    bv[2] += b3 * vSide_[k - 1];
  }
  const double fx = xn - abX_, fy = yn - abY_;
  const double f[3] = {std::remainder(g_.outAzimuth - tb_, kTwoPi), fx * cp + fy * sp,
                       -fx * sp + fy * cp};
  Mat3 inv;
  if (!KeptInverse(nc, frame, inv)) {
    throw Fail(ProblemCode::kNormalsSingular);
  }
  double w[3], kk[3];
  for (int r = 0; r < 3; ++r) w[r] = bv[r] - f[r];
  for (int r = 0; r < 3; ++r) kk[r] = inv[r][0] * w[0] + inv[r][1] * w[1] + inv[r][2] * w[2];
  for (double v : kk) RequireFinite(v, Quantity::kNormalSolution);

  // New corrections, and the coordinate correction they make to first order:
  // side k turns by the sum of the angle corrections before it.
  double turn = 0, cx = 0, cy = 0, largest = 0;
  for (std::size_t i = 0; i <= n; ++i) {
    double b2, b3;
    rows(i, b2, b3);
    const double v = QAngle(i) * (kk[0] + b2 * kk[1] + b3 * kk[2]);
    const double dv = v - vAngle_[i];
    vAngle_[i] = v;
    if (i == n) break;
    // Side i + 1 leaves station i.
    turn += dv;
    const std::size_t k = i + 1;
    double r2, r3;
    sideRows(k, r2, r3);
    const double c = g_.cosAz[k - 1], s = g_.sinAz[k - 1];
    const double vs = qSide_[k - 1] * (r2 * kk[1] + r3 * kk[2]);
    const double ds = vs - vSide_[k - 1];
    vSide_[k - 1] = vs;
    const double len = AdjustedSide(k);
    cx += c * ds - len * s * turn;
    cy += s * ds + len * c * turn;
    largest = std::max({largest, std::fabs(cx), std::fabs(cy)});
  }
  RequireFinite(largest, Quantity::kCoordinateCorrection);
  return largest;
}

// Each station's state (X, Y, azimuth of the side leaving it) has two
// independent estimates: forward from A and Ta through the observations
// before it, backward from B and Tb through those after it. Their
// least-squares combination has covariance Cf (Cf + Cb)⁻¹ Cb, the
// covariance of the adjustment (the two-filter smoother). In this product
// form no large numbers cancel, so a point next to A or B keeps its few
// significant millimetres even on a traverse of a million sides.
void Adjustment::Precision(RigorousResult& result) const {
  const std::size_t n = n_;
  // Cf after side j's increment: J C Jᵀ with J = I + g e3ᵀ, g = (gx, gy, 0).
  const auto carry = [](Sym3& c, double gx, double gy) {
    const double c02 = c.a02, c12 = c.a12, c22 = c.a22;
    c.a00 += 2 * gx * c02 + gx * gx * c22;
    c.a01 += gx * c12 + gy * c02 + gx * gy * c22;
    c.a11 += 2 * gy * c12 + gy * gy * c22;
    c.a02 += gx * c22;
    c.a12 += gy * c22;
  };
  const auto addSide = [](Sym3& c, double q, double cs, double sn) {
    c.a00 += q * cs * cs;
    c.a01 += q * cs * sn;
    c.a11 += q * sn * sn;
  };

  // Cf of each inner station waits in the six precision fields of its point,
  // which the backward pass reads before it writes them: a separate array of
  // them was 48 MB more at the peak of a million stations.
  const auto keep = [](RigorousPoint& p, const Sym3& f) {
    p.SxMm = f.a00;
    p.SyMm = f.a01;
    p.SpMm = f.a02;
    p.EllipseAMm = f.a11;
    p.EllipseBMm = f.a12;
    p.EllipseAzimuthDeg = f.a22;
  };
  const auto kept = [](const RigorousPoint& p) {
    return Sym3{p.SxMm, p.SyMm, p.SpMm, p.EllipseAMm, p.EllipseBMm, p.EllipseAzimuthDeg};
  };
  Sym3 c;
  c.a22 = QAngle(0);  // angle 0 fixes the azimuth of side 1
  for (std::size_t j = 0; j < n; ++j) {
    const double s = AdjustedSide(j + 1);
    const double cs = g_.cosAz[j], sn = g_.sinAz[j];
    carry(c, -s * sn, s * cs);
    addSide(c, qSide_[j], cs, sn);
    c.a22 += QAngle(j + 1);
    if (j + 1 < n) keep(result.Points[j + 1], c);
  }
  if (form_ != RigorousForm::kConnecting) FormCovariance(result);

  Sym3 b;  // B and Tb are fixed
  for (std::size_t j = n + 1; j-- > 0;) {
    if (j < n) {
      // From station j + 1 back to j: its angle, then the side.
      const double s = AdjustedSide(j + 1);
      const double cs = g_.cosAz[j], sn = g_.sinAz[j];
      b.a22 += QAngle(j + 1);
      carry(b, s * sn, -s * cs);
      addSide(b, qSide_[j], cs, sn);
    }
    RigorousPoint& p = result.Points[j];
    if (j == 0 || j == n) continue;
    const Sym3 f = kept(p);
    Sym3 sum{f.a00 + b.a00, f.a01 + b.a01, f.a02 + b.a02, f.a11 + b.a11, f.a12 + b.a12, f.a22 + b.a22};
    Mat3 inv;
    if (!InvertSpd(sum, inv)) {
      throw Fail(ProblemCode::kStationSigmaSingular, j + 1);
    }
    // (Cf S⁻¹ Cb), the X/Y block only.
    double m[3][2];  // S⁻¹ Cb, columns X and Y
    for (int r = 0; r < 3; ++r)
      for (int col = 0; col < 2; ++col)
        m[r][col] = inv[r][0] * b.At(0, col) + inv[r][1] * b.At(1, col) + inv[r][2] * b.At(2, col);
    double cov[2][2];
    for (int r = 0; r < 2; ++r)
      for (int col = 0; col < 2; ++col)
        cov[r][col] = f.At(r, 0) * m[0][col] + f.At(r, 1) * m[1][col] + f.At(r, 2) * m[2][col];
    if (form_ != RigorousForm::kConnecting) {
      // FormCovariance's terms, waiting in three fields Reliability writes.
      cov[0][0] += p.AngleRedundancy;
      cov[0][1] += p.AngleW;
      cov[1][0] += p.AngleW;
      cov[1][1] += p.AngleErrorSec;
    }
    const double sxx = std::max(cov[0][0], 0.0), syy = std::max(cov[1][1], 0.0);
    const double sxy = 0.5 * (cov[0][1] + cov[1][0]);
    constexpr double kMm2 = 1e6;  // m² to mm²
    p.SxMm = std::sqrt(sxx * kMm2);
    p.SyMm = std::sqrt(syy * kMm2);
    p.SpMm = std::sqrt((sxx + syy) * kMm2);
    const double mean = 0.5 * (sxx + syy);
    const double radius = portable::hypot(0.5 * (sxx - syy), sxy);
    p.EllipseAMm = std::sqrt((mean + radius) * kMm2);
    p.EllipseBMm = std::sqrt(std::max(mean - radius, 0.0) * kMm2);
    double az = 0.5 * AngleOf(2 * sxy, sxx - syy) / kRadPerDeg;  // (-90, 90]
    if (az < 0) az += 180;
    if (az >= 180) az -= 180;
    p.EllipseAzimuthDeg = az;
    RequireFinite(p.SpMm + p.EllipseAMm + az, Quantity::kStationSigma, j + 1);
  }
}

// The connecting traverse's sweeps give G P₃ Gᵀ: the covariance with all
// three conditions and the form's fixed angles, G the derivatives of a point
// carried forward from A. Keeping only the rows T, and orienting by the
// chord where the form does (G' = G + r hᵀ, r the point's turn about A),
// adds in terms of Mᵢ = Gᵢ Q Bᵀ (2 × 3, running sums):
//   Mᵢ (N⁻¹ - Tᵀ(T N Tᵀ)⁻¹T) Mᵢᵀ + Mᵢζ rᵀ + r (Mᵢζ)ᵀ + κ r rᵀ,
// with h = Bᵀη, ζ = (I - K N) η, κ = ηᵀ(N - N K N)η, K = Tᵀ(T N Tᵀ)⁻¹T. The
// loop's connection angle, fixed in the adjustment, adds q r rᵀ. Stored in
// AngleRedundancy, AngleW and AngleErrorSec (xx, xy, yy) for the backward
// sweep.
void Adjustment::FormCovariance(RigorousResult& result) const {
  const std::size_t n = n_;
  if (n < 2) return;
  if (form_ == RigorousForm::kClosed) {
    // All three conditions kept: the connection angle's turn alone.
    for (std::size_t i = 1; i < n; ++i) {
      const double x = g_.dx[i], y = g_.dy[i];
      RigorousPoint& p = result.Points[i];
      p.AngleRedundancy = qAngle_ * y * y;
      p.AngleW = -qAngle_ * x * y;
      p.AngleErrorSec = qAngle_ * x * x;
    }
    return;
  }
  const Frame frame = PrincipalFrame();
  const Sym3 nc = NormalMatrix(frame);
  Mat3 w = {}, kept = {}, full;
  double zeta[3] = {0, 0, 0}, kappa = 0;
  if (!InvertSpd(nc, full) || !KeptInverse(nc, frame, kept)) {
    throw Fail(ProblemCode::kStationSigmaSingular, 2);
  }
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) w[r][c] = full[r][c] - kept[r][c];
  if (form_ == RigorousForm::kUnoriented) {
    // θ follows the chord's direction: η = -(the closure across the chord) / |chord|².
    const double dx = g_.dx[n], dy = g_.dy[n], len2 = dx * dx + dy * dy;
    const double eta[3] = {0, -(-dy * frame.cp + dx * frame.sp) / len2, -(dy * frame.sp + dx * frame.cp) / len2};
    double ne[3], kne[3];
    for (int r = 0; r < 3; ++r) ne[r] = nc.At(r, 0) * eta[0] + nc.At(r, 1) * eta[1] + nc.At(r, 2) * eta[2];
    for (int r = 0; r < 3; ++r) kne[r] = kept[r][0] * ne[0] + kept[r][1] * ne[1] + kept[r][2] * ne[2];
    for (int r = 0; r < 3; ++r) {
      zeta[r] = eta[r] - kne[r];
      kappa += eta[r] * ne[r] - ne[r] * kne[r];
    }
  }
  // Per condition row: Σ qb, Σ qb·x, Σ qb·y over the angles before the point,
  // Σ qb·cos, Σ qb·sin over the sides up to it.
  double sa[3] = {}, sax[3] = {}, say[3] = {}, sc[3] = {}, ss[3] = {};
  for (std::size_t i = 1; i < n; ++i) {
    double b2, b3;
    AngleRow(frame, i - 1, b2, b3);
    const double qa = QAngle(i - 1);
    const double ba[3] = {qa, qa * b2, qa * b3};
    SideRow(frame, i, b2, b3);
    const double qs = qSide_[i - 1];
    const double bs[3] = {0, qs * b2, qs * b3};
    const double c = g_.cosAz[i - 1], sn = g_.sinAz[i - 1];
    for (int r = 0; r < 3; ++r) {
      sa[r] += ba[r];
      sax[r] += ba[r] * g_.dx[i - 1];
      say[r] += ba[r] * g_.dy[i - 1];
      sc[r] += bs[r] * c;
      ss[r] += bs[r] * sn;
    }
    const double x = g_.dx[i], y = g_.dy[i];
    double m[2][3];
    for (int r = 0; r < 3; ++r) {
      m[0][r] = -y * sa[r] + say[r] + sc[r];
      m[1][r] = x * sa[r] - sax[r] + ss[r];
    }
    double add[2][2];
    for (int a = 0; a < 2; ++a)
      for (int b = 0; b < 2; ++b) {
        double sum = 0;
        for (int r = 0; r < 3; ++r)
          for (int col = 0; col < 3; ++col) sum += m[a][r] * w[r][col] * m[b][col];
        add[a][b] = sum;
      }
    const double rot[2] = {-y, x};
    const double mz[2] = {m[0][0] * zeta[0] + m[0][1] * zeta[1] + m[0][2] * zeta[2],
                          m[1][0] * zeta[0] + m[1][1] * zeta[1] + m[1][2] * zeta[2]};
    for (int a = 0; a < 2; ++a)
      for (int b = 0; b < 2; ++b) add[a][b] += mz[a] * rot[b] + rot[a] * mz[b] + kappa * rot[a] * rot[b];
    RigorousPoint& p = result.Points[i];
    p.AngleRedundancy = add[0][0];
    p.AngleW = 0.5 * (add[0][1] + add[1][0]);
    p.AngleErrorSec = add[1][1];
  }
}

// The columns bᵢ at the adjusted observations, in the frame of the last
// linearisation: rᵢ does not depend on which three independent combinations
// of the conditions are taken.
void Adjustment::Reliability(RigorousResult& result) const {
  const std::size_t n = n_;
  const Frame frame = PrincipalFrame();
  Mat3 inv;
  if (!KeptInverse(NormalMatrix(frame), frame, inv)) {
    throw Fail(ProblemCode::kRedundancySingular);
  }
  const auto quadratic = [&](double b1, double b2, double b3) {
    const double b[3] = {b1, b2, b3};
    double sum = 0;
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) sum += b[r] * inv[r][c] * b[c];
    return sum;
  };
  // w, ∇ and the MDB of one observation from its r, v and σ (one unit).
  const auto snoop = [](double r, double v, double sigma, double& w, double& error, double& mdb) {
    if (!(r > kUncontrolledRedundancy)) {
      w = 0;
      error = std::numeric_limits<double>::quiet_NaN();
      mdb = kInfinity;
      return;
    }
    const double root = std::sqrt(r);
    w = v / (sigma * root);
    error = -v / r;
    mdb = kBaardaMdbFactor * sigma / root;
  };
  const double sigmaAngleSec = std::sqrt(qAngle_) * kSecPerRad;
  double largest = 0;
  for (std::size_t i = 0; i <= n; ++i) {
    RigorousPoint& p = result.Points[i];
    double b2, b3;
    AngleRow(frame, i, b2, b3);
    p.AngleRedundancy = QAngle(i) * quadratic(1, b2, b3);
    snoop(p.AngleRedundancy, p.AngleResidualSec, sigmaAngleSec, p.AngleW, p.AngleErrorSec,
          p.AngleMdbSec);
    largest = std::max(largest, std::fabs(p.AngleW));
    if (i == 0) continue;
    SideRow(frame, i, b2, b3);
    p.SideRedundancy = qSide_[i - 1] * quadratic(0, b2, b3);
    snoop(p.SideRedundancy, p.SideResidualMm, std::sqrt(qSide_[i - 1]) * 1e3, p.SideW,
          p.SideErrorMm, p.SideMdbMm);
    largest = std::max(largest, std::fabs(p.SideW));
  }
  RequireFinite(largest, Quantity::kStandardisedResidual);
  if (!(largest > kBaardaCritical)) return;
  const double floor = largest * (1 - kSameWRelative);
  for (std::size_t i = 0; i <= n; ++i) {
    const RigorousPoint& p = result.Points[i];
    if (std::fabs(p.AngleW) >= floor) result.Suspects.push_back({Observation::Kind::kAngle, i});
    if (i < n && std::fabs(result.Points[i + 1].SideW) >= floor) {
      result.Suspects.push_back({Observation::Kind::kSide, i + 1});
    }
  }
}

RigorousResult Adjustment::Run() {
  Validate();
  Prepare();
  const std::size_t n = n_;
  double total = 0;
  for (double s : in_.SideM) total += s;
  RequireFinite(total, Quantity::kTraverseLength);
  const double roundingFloor = kRoundingPerMetre * total;

  RigorousResult result;
  ComputeGeometry();
  bool converged = false;
  double previous = kInfinity, best = kInfinity;
  int sinceBest = 0;
  while (!converged && result.Iterations < kRigorousMaxIterations && sinceBest < kStalledIterations) {
    const double correction = Solve();
    ++result.Iterations;
    ComputeGeometry();
    converged = correction < kConvergedM || (correction < roundingFloor && correction > 0.5 * previous);
    if (correction < 0.5 * best) {
      best = correction;
      sinceBest = 0;
    } else {
      ++sinceBest;
    }
    previous = correction;
  }
  if (!converged) {
    Problem p;
    p.code = ProblemCode::kNotConverged;
    p.args.push_back(std::to_string(result.Iterations));
    throw RigorousFailure(std::move(p));
  }
  for (std::size_t k = 1; k <= n; ++k) {
    const double side = AdjustedSide(k);
    if (side > 0) continue;
    // With N = 1 both ends are known points apart from each other: a side
    // that is not positive has turned away from B, it cannot have shrunk.
    if (n == 1) {
      throw Fail(ProblemCode::kOnlySideAway);
    }
    if (side < 0) {
      throw Fail(ProblemCode::kSideReversed, 0, k);
    }
    throw Fail(ProblemCode::kSideCollapsed, 0, k);
  }

  // Released before the points take their place; the angles are not read again.
  std::vector<double>().swap(angle_);
  result.Points.resize(n + 1);
  double vtpv = 0;
  for (std::size_t i = 0; i <= n; ++i) {
    RigorousPoint& p = result.Points[i];
    if (i == 0) {
      p.X = in_.Xa;
      p.Y = in_.Ya;
    } else if (i == n) {
      p.X = form_ == RigorousForm::kClosed ? in_.Xa : in_.Xb;
      p.Y = form_ == RigorousForm::kClosed ? in_.Ya : in_.Yb;
    } else {
      p.X = in_.Xa + g_.dx[i];
      p.Y = in_.Ya + g_.dy[i];
    }
    p.DiffXMm = (p.X - in_.X0[i]) * 1e3;
    p.DiffYMm = (p.Y - in_.Y0[i]) * 1e3;
    p.AngleResidualSec = vAngle_[i] * kSecPerRad;
    if (QAngle(i) > 0) vtpv += vAngle_[i] * vAngle_[i] / QAngle(i);
    if (i > 0) {
      p.SideResidualMm = vSide_[i - 1] * 1e3;
      vtpv += vSide_[i - 1] * vSide_[i - 1] / qSide_[i - 1];
    }
  }
  std::vector<double>().swap(vAngle_);  // now in the points
  Precision(result);
  Reliability(result);

  result.Vtpv = vtpv;
  result.Redundancy = RedundancyOf(form_);
  result.Chi2Critical = result.Redundancy == 3   ? kChi2Critical95Df3
                        : result.Redundancy == 2 ? kChi2Critical95Df2
                                                 : kChi2Critical95Df1;
  result.Sigma0 = std::sqrt(vtpv / result.Redundancy);
  result.Chi2Passed = vtpv <= result.Chi2Critical;
  double weakest = -1, largestDiff = -1;
  for (std::size_t i = 0; i <= n; ++i) {
    const RigorousPoint& p = result.Points[i];
    if (p.SpMm > weakest) {
      weakest = p.SpMm;
      result.WeakestPoint = i;
    }
    const double diff = portable::hypot(p.DiffXMm, p.DiffYMm);
    if (diff > largestDiff) {
      largestDiff = diff;
      result.LargestDiffPoint = i;
    }
  }
  result.LargestDiffMm = largestDiff;
  RequireFinite(vtpv + largestDiff, Quantity::kResult);
  return result;
}

}  // namespace

RigorousResult AdjustRigorously(const RigorousInput& input) { return Adjustment(input).Run(); }

int RedundancyOf(RigorousForm form) {
  switch (form) {
    case RigorousForm::kConnecting:
    case RigorousForm::kClosed: return 3;
    case RigorousForm::kStartOriented: return 2;
    case RigorousForm::kUnoriented: return 1;
  }
  return kRigorousRedundancy;
}

}  // namespace traverse
