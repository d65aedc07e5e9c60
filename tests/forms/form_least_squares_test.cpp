// The least squares of the closed, start-oriented and unoriented forms
// against a dense parametric adjustment written here (unknowns the
// coordinates of the turning points, every observation a row), and their
// data snooping on a planted angle and side blunder; each form's sheet (text
// and JSON) with its blocks, and the open traverse's saying why it has none.

#include <Eigen/Dense>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "cli/sheet_main.h"
#include "rigorous/least_squares.h"
#include "rigorous/rigorous_failure.h"

namespace traverse {
namespace {

using Real = long double;
using Matrix = Eigen::Matrix<Real, Eigen::Dynamic, Eigen::Dynamic>;
using Vector = Eigen::Matrix<Real, Eigen::Dynamic, 1>;

const Real kTruePi = std::acos(Real(-1));
const Real kRadPerSec = kTruePi / 648000;

struct Xy {
  double x, y;
};

Real Az(Real x0, Real y0, Real x1, Real y1) { return std::atan2(y1 - y0, x1 - x0); }
Real Wrap(Real a) { return std::remainder(a, 2 * kTruePi); }
Real Deg(Real rad) { return rad * 180 / kTruePi; }

// Points 0..N; a closed traverse's point N is A again. The form's angles:
// connection angle and polygon angles (closed), 0..N-1 (start-oriented),
// 1..N-1 (unoriented).
bool HasAngle(RigorousForm form, std::size_t i, std::size_t n) {
  switch (form) {
    case RigorousForm::kClosed: return true;
    case RigorousForm::kStartOriented: return i < n;
    case RigorousForm::kUnoriented: return i > 0 && i < n;
    case RigorousForm::kConnecting: return true;
  }
  return true;
}

// The foresight from B of a connecting traverse.
const Xy kForesight{1700, 2650};

// True observations of the traverse through `pts`, oriented on `backsight`,
// as the solver takes them (decimal degrees, left angles).
RigorousInput Observe(RigorousForm form, Xy backsight, const std::vector<Xy>& pts) {
  const std::size_t n = pts.size() - 1;
  RigorousInput in;
  in.Form = form;
  in.Xa = pts.front().x;
  in.Ya = pts.front().y;
  in.Xb = pts.back().x;
  in.Yb = pts.back().y;
  in.TaDeg = static_cast<double>(Deg(Az(in.Xa, in.Ya, backsight.x, backsight.y)));
  in.AngleDeg.assign(n + 1, 0.0);
  const auto angle = [&](Real back, Real ahead) {
    Real a = Deg(ahead - back);
    while (a < 0) a += 360;
    return static_cast<double>(a);
  };
  const auto az = [&](std::size_t i, std::size_t j) { return Az(pts[i].x, pts[i].y, pts[j].x, pts[j].y); };
  for (std::size_t i = 0; i <= n; ++i) {
    if (!HasAngle(form, i, n)) continue;
    if (i == 0) in.AngleDeg[i] = angle(Az(in.Xa, in.Ya, backsight.x, backsight.y), az(0, 1));
    else if (i == n && form == RigorousForm::kConnecting) in.AngleDeg[i] = angle(az(n, n - 1), Az(in.Xb, in.Yb, kForesight.x, kForesight.y));
    else if (i == n) in.AngleDeg[i] = angle(az(0, n - 1), az(0, 1));  // closed: the polygon's at A
    else in.AngleDeg[i] = angle(az(i, i - 1), az(i, i + 1));
  }
  in.TbDeg = static_cast<double>(Deg(Az(in.Xb, in.Yb, kForesight.x, kForesight.y)));
  for (std::size_t k = 1; k <= n; ++k) in.SideM.push_back(std::hypot(pts[k].x - pts[k - 1].x, pts[k].y - pts[k - 1].y));
  in.X0.resize(n + 1);
  in.Y0.resize(n + 1);
  for (std::size_t i = 0; i <= n; ++i) {
    in.X0[i] = pts[i].x;
    in.Y0[i] = pts[i].y;
  }
  return in;
}

// Small deterministic errors of a few seconds and millimetres; the
// approximate coordinates moved by decimetres.
void Disturb(RigorousInput& in) {
  for (std::size_t i = 0; i < in.AngleDeg.size(); ++i) in.AngleDeg[i] += std::sin(1.7 * static_cast<double>(i) + 0.3) * 4 / 3600;
  for (std::size_t k = 0; k < in.SideM.size(); ++k) in.SideM[k] += std::cos(2.3 * static_cast<double>(k) + 0.5) * 0.004;
  for (std::size_t i = 1; i + 1 < in.X0.size(); ++i) {
    in.X0[i] += 0.1 * std::sin(static_cast<double>(i));
    in.Y0[i] -= 0.1 * std::cos(static_cast<double>(i));
  }
}

struct Dense {
  std::vector<Real> x, y, sxx, syy, sxy;
  std::vector<Real> angleRedundancy, sideRedundancy;
  Real vtpv = 0;
};

// Gauss-Newton on the coordinates of the turning points, covariance the
// inverse of the full normal matrix.
Dense DenseAdjust(const RigorousInput& in) {
  const RigorousForm form = in.Form;
  const std::size_t n = in.SideM.size();
  const bool closed = form == RigorousForm::kClosed;
  const int unknowns = 2 * static_cast<int>(n - 1);
  std::vector<Real> x(n + 1), y(n + 1);
  for (std::size_t i = 0; i <= n; ++i) {
    x[i] = in.X0[i];
    y[i] = in.Y0[i];
  }
  x[0] = in.Xa;
  y[0] = in.Ya;
  x[n] = closed ? in.Xa : in.Xb;
  y[n] = closed ? in.Ya : in.Yb;
  const Real ta = in.TaDeg * kTruePi / 180, tb = in.TbDeg * kTruePi / 180;
  const Real qa = std::pow(in.SigmaAngleSec * kRadPerSec, 2);

  std::vector<std::size_t> angles;
  for (std::size_t i = 0; i <= n; ++i) {
    if (HasAngle(form, i, n)) angles.push_back(i);
  }
  const int m = static_cast<int>(angles.size() + n);
  Vector weight(m), observed(m), computed(m);
  Matrix a(m, unknowns);
  const auto column = [n](std::size_t p) { return p == 0 || p >= n ? -1 : 2 * static_cast<int>(p - 1); };
  for (std::size_t r = 0; r < angles.size(); ++r) {
    weight(static_cast<int>(r)) = 1 / qa;
    observed(static_cast<int>(r)) = in.AngleDeg[angles[r]] * kTruePi / 180;
  }
  for (std::size_t k = 1; k <= n; ++k) {
    const Real s = in.SideM[k - 1];
    const Real sigma = (in.SigmaDistance.a_mm + in.SigmaDistance.b_ppm * s / 1000) / 1000;
    weight(static_cast<int>(angles.size() + k - 1)) = 1 / (sigma * sigma);
    observed(static_cast<int>(angles.size() + k - 1)) = s;
  }
  const auto linearise = [&] {
    a.setZero();
    // Azimuth p → q into row `row` with `sign`.
    const auto az = [&](int row, std::size_t p, std::size_t q, Real sign) {
      const Real dx = x[q] - x[p], dy = y[q] - y[p], s2 = dx * dx + dy * dy;
      if (column(q) >= 0) {
        a(row, column(q)) += sign * -dy / s2;
        a(row, column(q) + 1) += sign * dx / s2;
      }
      if (column(p) >= 0) {
        a(row, column(p)) += sign * dy / s2;
        a(row, column(p) + 1) += sign * -dx / s2;
      }
      return sign * std::atan2(dy, dx);
    };
    for (std::size_t r = 0; r < angles.size(); ++r) {
      const int row = static_cast<int>(r);
      const std::size_t i = angles[r];
      Real value;
      if (i == 0) value = az(row, 0, 1, 1) - ta;
      else if (i == n && !closed) value = tb + az(row, n, n - 1, -1);
      else if (i == n) value = az(row, 0, 1, 1) + az(row, 0, n - 1, -1);
      else value = az(row, i, i + 1, 1) + az(row, i, i - 1, -1);
      computed(row) = observed(row) + Wrap(value - observed(row));
    }
    for (std::size_t k = 1; k <= n; ++k) {
      const int row = static_cast<int>(angles.size() + k - 1);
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
  for (int iteration = 0; iteration < 50; ++iteration) {
    linearise();
    normal = a.transpose() * weight.asDiagonal() * a;
    const Vector step = normal.ldlt().solve(a.transpose() * weight.asDiagonal() * (observed - computed));
    for (std::size_t p = 1; p < n; ++p) {
      x[p] += step(column(p));
      y[p] += step(column(p) + 1);
    }
    if (step.cwiseAbs().maxCoeff() < 1e-13) break;
  }
  linearise();
  normal = a.transpose() * weight.asDiagonal() * a;
  const Matrix cov = normal.ldlt().solve(Matrix::Identity(unknowns, unknowns));
  const Matrix hat = a * cov * a.transpose() * weight.asDiagonal();
  Dense d;
  d.x = x;
  d.y = y;
  d.sxx.assign(n + 1, 0);
  d.syy.assign(n + 1, 0);
  d.sxy.assign(n + 1, 0);
  for (std::size_t p = 1; p < n; ++p) {
    d.sxx[p] = cov(column(p), column(p));
    d.syy[p] = cov(column(p) + 1, column(p) + 1);
    d.sxy[p] = cov(column(p), column(p) + 1);
  }
  d.angleRedundancy.assign(n + 1, 0);
  for (std::size_t r = 0; r < angles.size(); ++r) d.angleRedundancy[angles[r]] = 1 - hat(static_cast<int>(r), static_cast<int>(r));
  for (std::size_t k = 1; k <= n; ++k) {
    const int row = static_cast<int>(angles.size() + k - 1);
    d.sideRedundancy.push_back(1 - hat(row, row));
  }
  const Vector v = computed - observed;
  d.vtpv = v.dot(weight.asDiagonal() * v);
  return d;
}

// A pentagon of 100 to 200 m sides.
const Xy kBacksight{5200, 4900};
const std::vector<Xy> kLoop = {{5000, 5000},   {5050.123, 5180.456}, {4960.789, 5301.234},
                               {4820.5, 5190}, {4870.2, 5020.7},     {5000, 5000}};
// A bent traverse of six sides between two known points.
const std::vector<Xy> kLine = {{1000, 2000},        {1105.3, 2070.1},  {1190.2, 2190.8}, {1320.4, 2230.5},
                               {1402.9, 2350.33},   {1530.0, 2380.25}, {1611.7, 2500.6}};

// Forty sides winding over a few kilometres, and a loop of thirty.
std::vector<Xy> Winding(std::size_t sides, bool loop) {
  std::vector<Xy> pts = {{2000, 3000}};
  double az = 0.3;
  for (std::size_t k = 1; k <= sides; ++k) {
    az += loop ? 2 * 3.141592653589793 / static_cast<double>(sides) + 0.2 * std::sin(static_cast<double>(k))
               : 0.4 * std::sin(0.7 * static_cast<double>(k));
    const double s = 120 + 60 * std::cos(1.3 * static_cast<double>(k));
    pts.push_back({pts.back().x + s * std::cos(az), pts.back().y + s * std::sin(az)});
  }
  if (loop) pts.back() = pts.front();
  return pts;
}
const std::vector<Xy> kLongLine = Winding(40, false);
const std::vector<Xy> kLongLoop = Winding(30, true);

struct FormCase {
  std::string name;
  RigorousForm form;
  const std::vector<Xy>* pts;
  int redundancy;
};

const std::vector<FormCase>& Cases() {
  static const std::vector<FormCase> cases = {
      {"闭合", RigorousForm::kClosed, &kLoop, 3},
      {"单定向", RigorousForm::kStartOriented, &kLine, 2},
      {"无定向", RigorousForm::kUnoriented, &kLine, 1},
      {"闭合 30", RigorousForm::kClosed, &kLongLoop, 3},
      {"单定向 40", RigorousForm::kStartOriented, &kLongLine, 2},
      {"无定向 40", RigorousForm::kUnoriented, &kLongLine, 1},
  };
  return cases;
}

TEST(FormLeastSquares, AgreesWithDenseParametricAdjustment) {
  for (const FormCase& c : Cases()) {
    SCOPED_TRACE(c.name);
    RigorousInput in = Observe(c.form, kBacksight, *c.pts);
    Disturb(in);
    const RigorousResult r = AdjustRigorously(in);
    const Dense d = DenseAdjust(in);
    const std::size_t n = in.SideM.size();
    EXPECT_EQ(r.Redundancy, c.redundancy);
    EXPECT_NEAR(r.Vtpv, static_cast<double>(d.vtpv), 1e-6 * (1 + r.Vtpv));
    for (std::size_t i = 0; i <= n; ++i) {
      SCOPED_TRACE(i);
      EXPECT_NEAR(r.Points[i].X, static_cast<double>(d.x[i]), 1e-7);
      EXPECT_NEAR(r.Points[i].Y, static_cast<double>(d.y[i]), 1e-7);
      const double sx = std::sqrt(static_cast<double>(d.sxx[i])) * 1e3, sy = std::sqrt(static_cast<double>(d.syy[i])) * 1e3;
      EXPECT_NEAR(r.Points[i].SxMm, sx, 1e-4 * (1 + sx));
      EXPECT_NEAR(r.Points[i].SyMm, sy, 1e-4 * (1 + sy));
      const double sxx = static_cast<double>(d.sxx[i]), syy = static_cast<double>(d.syy[i]), sxy = static_cast<double>(d.sxy[i]);
      const double major = std::sqrt((sxx + syy) / 2 + std::hypot((sxx - syy) / 2, sxy)) * 1e3;
      EXPECT_NEAR(r.Points[i].EllipseAMm, major, 1e-4 * (1 + major));
      EXPECT_NEAR(r.Points[i].AngleRedundancy, static_cast<double>(d.angleRedundancy[i]), 1e-6);
      if (i > 0) {
        EXPECT_NEAR(r.Points[i].SideRedundancy, static_cast<double>(d.sideRedundancy[i - 1]), 1e-6);
      }
    }
    // The redundancy numbers sum to the form's redundancy.
    double sum = 0;
    for (const RigorousPoint& p : r.Points) sum += p.AngleRedundancy + p.SideRedundancy;
    EXPECT_NEAR(sum, c.redundancy, 1e-9);
  }
}

// The closed loop's coordinates do not depend on the connection angle, the
// start-oriented's on nothing at B, the unoriented's on neither end's angle
// or Ta: those values are not read.
TEST(FormLeastSquares, AnglesAFormHasNotAreNotRead) {
  for (const FormCase& c : Cases()) {
    SCOPED_TRACE(c.name);
    RigorousInput in = Observe(c.form, kBacksight, *c.pts);
    Disturb(in);
    const RigorousResult before = AdjustRigorously(in);
    const std::size_t n = in.SideM.size();
    if (c.form != RigorousForm::kClosed) in.AngleDeg[n] = std::nan("");
    if (c.form == RigorousForm::kUnoriented) {
      in.AngleDeg[0] = std::nan("");
      in.TaDeg = std::nan("");
    }
    in.TbDeg = std::nan("");
    const RigorousResult after = AdjustRigorously(in);
    for (std::size_t i = 0; i <= n; ++i) {
      EXPECT_EQ(after.Points[i].X, before.Points[i].X);
      EXPECT_EQ(after.Points[i].SpMm, before.Points[i].SpMm);
    }
    // The loop's connection angle orients it: uncontrolled, its residual 0.
    if (c.form == RigorousForm::kClosed) {
      EXPECT_EQ(before.Points[0].AngleResidualSec, 0);
      EXPECT_LT(before.Points[0].AngleRedundancy, 1e-9);
      EXPECT_EQ(before.Points[n].X, in.Xa);
    }
  }
}

bool Names(const RigorousResult& r, Observation::Kind kind, std::size_t index) {
  return std::find(r.Suspects.begin(), r.Suspects.end(), Observation{kind, index}) != r.Suspects.end();
}

// One angle of 120″ or one side of 60 mm planted on each form. The loop
// names the angle alone; without an angle condition the angles of a nearly
// straight traverse all turn B across the line alike and are named as a
// group; the unoriented traverse's one condition sees a side and names
// every observation it controls, and barely sees an angle (its MDB is
// larger than the error).
TEST(FormLeastSquares, PlantedBlunderIsLocatedWhereTheRedundancyAllows) {
  enum class Expect { kAlone, kNamed, kAmongAngles, kAllNamed, kUnseen };
  struct Plant {
    RigorousForm form;
    Observation::Kind kind;
    std::size_t index;
    double size;  // seconds or metres
    Expect expect;
  };
  const Observation::Kind angle = Observation::Kind::kAngle, side = Observation::Kind::kSide;
  const Plant plants[] = {
      {RigorousForm::kClosed, angle, 1, 120, Expect::kAlone},
      {RigorousForm::kClosed, side, 2, 0.06, Expect::kNamed},
      {RigorousForm::kStartOriented, angle, 1, 120, Expect::kAmongAngles},
      {RigorousForm::kStartOriented, side, 2, 0.06, Expect::kNamed},
      {RigorousForm::kUnoriented, angle, 1, 120, Expect::kUnseen},
      {RigorousForm::kUnoriented, side, 2, 0.06, Expect::kAllNamed},
  };
  for (const Plant& plant : plants) {
    SCOPED_TRACE(std::to_string(static_cast<int>(plant.form)) + (plant.kind == angle ? " angle" : " side"));
    RigorousInput in = Observe(plant.form, kBacksight, plant.form == RigorousForm::kClosed ? kLoop : kLine);
    if (plant.kind == angle) in.AngleDeg[plant.index] += plant.size / 3600;
    else in.SideM[plant.index - 1] += plant.size;
    const RigorousResult r = AdjustRigorously(in);
    const RigorousPoint& p = r.Points[plant.index];
    if (plant.expect == Expect::kUnseen) {
      EXPECT_TRUE(r.Suspects.empty());
      EXPECT_GT(p.AngleMdbSec, plant.size);
      continue;
    }
    ASSERT_TRUE(Names(r, plant.kind, plant.index));
    switch (plant.expect) {
      case Expect::kAlone:
        EXPECT_EQ(r.Suspects.size(), 1U);
        EXPECT_NEAR(p.AngleErrorSec, 120, 3);
        break;
      case Expect::kNamed: EXPECT_NEAR(p.SideErrorMm, 60, 3); break;
      case Expect::kAmongAngles:
        for (const Observation& o : r.Suspects) EXPECT_EQ(o.kind, angle);
        break;
      case Expect::kAllNamed: EXPECT_GE(r.Suspects.size(), in.SideM.size()); break;
      case Expect::kUnseen: break;
    }
  }
}

// The shortest traverse of each form: one side from A to B (start-oriented:
// its angle and side against two coordinates; unoriented: the side against
// the chord alone) and a triangle.
TEST(FormLeastSquares, ShortestTraverseOfEachForm) {
  RigorousInput one = Observe(RigorousForm::kStartOriented, kBacksight, {kLine[0], kLine[1]});
  one.SideM[0] += 0.005;
  RigorousResult r = AdjustRigorously(one);
  EXPECT_NEAR(r.Points[1].AngleRedundancy + r.Points[1].SideRedundancy + r.Points[0].AngleRedundancy, 2, 1e-9);
  EXPECT_NEAR(r.Points[1].SideResidualMm, -5, 1e-6);

  RigorousInput chord = Observe(RigorousForm::kUnoriented, kBacksight, {kLine[0], kLine[1]});
  chord.SideM[0] -= 0.007;
  r = AdjustRigorously(chord);
  EXPECT_NEAR(r.Points[1].SideRedundancy, 1, 1e-9);
  EXPECT_NEAR(r.Points[1].SideResidualMm, 7, 1e-6);

  RigorousInput triangle = Observe(RigorousForm::kClosed, kBacksight, {kLoop[0], kLoop[1], kLoop[2], kLoop[0]});
  Disturb(triangle);
  r = AdjustRigorously(triangle);
  const Dense d = DenseAdjust(triangle);
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_NEAR(r.Points[i].X, static_cast<double>(d.x[i]), 1e-7);
    EXPECT_NEAR(r.Points[i].SxMm, std::sqrt(static_cast<double>(d.sxx[i])) * 1e3, 1e-4);
  }
}

TEST(FormLeastSquares, ClosedLoopOfTwoSidesAndUnorientedChordOfZeroAreRefused) {
  RigorousInput loop = Observe(RigorousForm::kClosed, kBacksight, {kLoop[0], kLoop[1], kLoop[0]});
  EXPECT_THROW(AdjustRigorously(loop), RigorousFailure);
  RigorousInput chord = Observe(RigorousForm::kUnoriented, kBacksight, {kLine[0], kLine[1], kLine[2], kLine[0]});
  EXPECT_THROW(AdjustRigorously(chord), RigorousFailure);
}

// DDD.MMSSs, rounded to 0.1″.
std::string Packed(double deg) {
  const long long tenths = std::llround(deg * 36000);
  const long long d = tenths / 36000, m = tenths % 36000 / 600, t = tenths % 600;
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%lld.%02lld%03lld", d, m, t);
  return buffer;
}

std::string Number(double x) {
  std::ostringstream out;
  out.precision(12);
  out << x;
  return out.str();
}

// A job of one traverse of `form` through `pts` as a field book: A, B and
// the backsight as known points; the angles and sides of `in`.
std::string BookOf(const std::string& keyword, RigorousForm form, const std::vector<Xy>& pts, const RigorousInput& in) {
  const std::size_t n = in.SideM.size();
  std::ostringstream b;
  b << "known,A," << Number(pts.front().x) << "," << Number(pts.front().y) << "\n";
  b << "known,BS," << Number(kBacksight.x) << "," << Number(kBacksight.y) << "\n";
  if (form != RigorousForm::kClosed) b << "known,B," << Number(pts.back().x) << "," << Number(pts.back().y) << "\n";
  if (form == RigorousForm::kConnecting) b << "known,F," << Number(kForesight.x) << "," << Number(kForesight.y) << "\n";
  b << "traverse," << keyword << "\n";
  b << (form == RigorousForm::kUnoriented ? "start,A\n" : "start,A,BS\n");
  const bool toB = form == RigorousForm::kStartOriented || form == RigorousForm::kUnoriented;
  if (toB && keyword != "open") b << "end,B\n";
  if (form == RigorousForm::kConnecting) b << "end,B,F\n";
  for (std::size_t i = 0; i <= n; ++i) {
    const std::string name = i == 0 || (i == n && form == RigorousForm::kClosed) ? "A"
                             : i == n ? (keyword == "open" ? "Z" : "B")
                                      : "P" + std::to_string(i);
    b << "station," << name << "," << (HasAngle(form, i, n) ? Packed(in.AngleDeg[i]) : "") << ","
      << (i < n ? Number(std::round(in.SideM[i] * 1000) / 1000) : "") << "\n";
  }
  return b.str();
}

std::string Sheet(const std::string& book, const std::string& format) {
  std::istringstream in(book);
  std::ostringstream out, err;
  const std::string path = ::testing::TempDir() + "form_blocks." + format;
  std::remove(path.c_str());
  const int status = SheetMain({"-", "-o", path}, in, out, err, nullptr, false);
  EXPECT_EQ(status, 0) << err.str();
  std::ifstream file(path);
  return std::string(std::istreambuf_iterator<char>(file), {});
}

// The rounded angles and sides the book holds, as the solver reads them.
RigorousInput AsBooked(RigorousInput in) {
  for (double& a : in.AngleDeg) a = static_cast<double>(std::llround(a * 36000)) / 36000;
  for (double& s : in.SideM) s = std::round(s * 1000) / 1000;
  return in;
}

// Each form's sheet: its redundancy and χ² degrees of freedom, the
// least-squares coordinates in the JSON equal to the dense adjustment of the
// book's observations, a planted 60″ angle named where the form can name
// it, and the words for what its redundancy cannot do. The connecting
// traverse of a job (Ta and Tb from four known points) has today's block.
TEST(FormSheets, EachFormCarriesItsBlocksWithWhatItsRedundancyAllows) {
  struct Case {
    const char* keyword;
    RigorousForm form;
    const std::vector<Xy>* pts;
    int redundancy;
    std::size_t planted;  // an angle, or 0
    std::vector<std::string> said;
  };
  const Case cases[] = {
      {"connecting", RigorousForm::kConnecting, &kLine, 3, 3, {"P3 角：w = "}},
      {"closed", RigorousForm::kClosed, &kLoop, 3, 2, {"P2 角：w = ", "转角（自 A 沿导线两个方向推算"}},
      {"start-oriented", RigorousForm::kStartOriented, &kLine, 2, 1,
       {"测角的粗差不能由角度闭合差发现", "P1 角"}},
      {"unoriented", RigorousForm::kUnoriented, &kLine, 1, 0, {"粗差可以发现，但不能定位"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keyword);
    RigorousInput in = Observe(c.form, kBacksight, *c.pts);
    if (c.planted > 0) in.AngleDeg[c.planted] += 100.0 / 3600;
    else in.SideM[2] += 0.08;
    in = AsBooked(in);
    const std::string book = BookOf(c.keyword, c.form, *c.pts, in);
    const std::string text = Sheet(book, "txt");
    const std::string r = std::to_string(c.redundancy);
    EXPECT_THAT(text, ::testing::HasSubstr("多余观测数 r = " + r + "）"));
    EXPECT_THAT(text, ::testing::HasSubstr("χ² 检验（自由度 " + r + "，95 %）"));
    EXPECT_THAT(text, ::testing::HasSubstr("\n粗差检查\n"));
    for (const std::string& words : c.said) EXPECT_THAT(text, ::testing::HasSubstr(words));

    const nlohmann::json j = nlohmann::json::parse(Sheet(book, "json"));
    EXPECT_EQ(j["summary"]["rigorous"]["degrees_of_freedom"], c.redundancy);
    EXPECT_TRUE(j["summary"]["blunders"]["shown"].get<bool>());
    EXPECT_EQ(j["summary"]["blunders"]["locates"].get<bool>(), c.redundancy > 1);
    // The dense adjustment starts from the known ends; the book's classical
    // coordinates are the solver's start, and do not steer it.
    const Dense d = DenseAdjust(in);
    const auto& points = j["points"];
    ASSERT_EQ(points.size(), in.SideM.size() + 1);
    for (std::size_t i = 0; i < points.size(); ++i) {
      EXPECT_NEAR(points[i]["x_rigorous_m"].get<double>(), static_cast<double>(d.x[i]), 1e-6) << i;
      EXPECT_NEAR(points[i]["y_rigorous_m"].get<double>(), static_cast<double>(d.y[i]), 1e-6) << i;
    }
  }
}

TEST(FormSheets, OpenTraverseSaysWhyItHasNoBlocks) {
  RigorousInput in = Observe(RigorousForm::kStartOriented, kBacksight, kLine);
  const std::string book = BookOf("open", RigorousForm::kStartOriented, kLine, AsBooked(in));
  EXPECT_THAT(Sheet(book, "txt"), ::testing::HasSubstr("严密平差：支导线没有多余观测（r = 0），既不能平差，也不能发现粗差。"));
  const nlohmann::json j = nlohmann::json::parse(Sheet(book, "json"));
  EXPECT_THAT(j["summary"]["rigorous"]["failure"].get<std::string>(), ::testing::HasSubstr("支导线没有多余观测"));
  EXPECT_TRUE(j["summary"]["blunders"].is_null());
  EXPECT_FALSE(j["points"][1].contains("sx_mm"));
}

}  // namespace
}  // namespace traverse
