#include "rigorous/least_squares.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <string>

#include "adjust/azimuth.h"
#include "adjust/angle_conversion.h"
#include "adjust/coordinates.h"
#include "adjust/traverse_record.h"
#include "base/pi.h"
#include "dense_reference.h"
#include "rigorous/rigorous_failure.h"
#include "run/adjustment_sequence.h"
#include "support/recorder.h"
#include "synthetic_traverse.h"
#include "book/messages.h"

namespace traverse::test {
namespace {

// The failure as the user reads it: through the one wording table.
template <typename M>
auto WordedAs(M words) {
  return ::testing::Property(&RigorousFailure::problem,
                             ::testing::ResultOf([](const Problem& p) { return Wording(p); }, words));
}

using ::testing::AllOf;
using ::testing::HasSubstr;
using ::testing::Not;

// Tolerances, each in the unit of what it bounds. The linear-time solver and
// the dense reference order their sums differently; over 50 sides of 5 km the
// coordinates still agree far below a micrometre.
constexpr double kSolutionsAgreeM = 1e-7;  // two solutions of one adjustment
constexpr double kExactPointsM = 1e-8;     // exact observations against the true points
constexpr double kUnmovedM = 1e-9;         // what scaling every σ must leave alone
constexpr double kMillimetreTolerance = 1e-6;  // precisions and side residuals, mm
constexpr double kArcSecondTolerance = 1e-6;   // angle residuals, seconds of arc
constexpr double kUnmovedArcSeconds = 1e-7;    // angle residuals scaling must leave alone
// Dimensionless: vᵀPv and the scaled precisions relative to their size, with
// an absolute floor for values near zero.
constexpr double kRelativeTolerance = 1e-9;
constexpr double kAbsoluteFloor = 1e-12;
constexpr double kPrecisionFloorMm = 1e-9;  // scaled precisions near zero
// Metres: the classical computation keeps the ten-decimal PI, which turns
// every azimuth by up to 2e-10 rad before its closure is distributed.
constexpr double kClassicalToleranceM = 1e-6;
// Seconds of arc: fb of exact observations typed to 1e-8″ each.
constexpr double kClosureToleranceSec = 1e-6;

// Sides from 1 m to 5 km side by side.
const std::vector<double> kMixedSides = {1, 5000, 180, 2400, 35};

const TraverseCase kCases[] = {
    {"OneSide", 1, Shape::kStraight, {812.5}, 11},
    {"TwoSidesZigzag", 2, Shape::kZigzag, {640, 910}, 12},
    {"ThreeSidesLoop", 3, Shape::kLoop, {450}, 13},
    {"ThreeSidesSpike", 3, Shape::kSpike, {300}, 14},
    {"TenStraightMixed", 10, Shape::kStraight, kMixedSides, 15},
    {"TenZigzagMixed", 10, Shape::kZigzag, kMixedSides, 16},
    {"TenSpikesNear0And360", 10, Shape::kSpike, {250, 1}, 17},
    {"FiftyLoopBackNearA", 50, Shape::kLoop, {180, 220}, 18},
    {"FiftyZigzagFiveKm", 50, Shape::kZigzag, {5000}, 19},
    {"FiftyStraightMixed", 50, Shape::kStraight, kMixedSides, 20},
};

class AgainstDense : public ::testing::TestWithParam<TraverseCase> {};

// The linear-time solution is the dense least-squares solution: the same
// points, the same covariance of every point, the same residuals.
TEST_P(AgainstDense, SameSolutionPrecisionAndResiduals) {
  const Synthetic t = MakeTraverse(GetParam());
  const RigorousResult r = AdjustRigorously(t.input);
  const DenseResult d = DenseAdjust(t.input);
  const std::size_t n = GetParam().n;
  ASSERT_EQ(r.Points.size(), n + 1);
  for (std::size_t i = 0; i <= n; ++i) {
    SCOPED_TRACE("point " + std::to_string(i));
    const RigorousPoint& p = r.Points[i];
    EXPECT_NEAR(p.X, d.x[i], kSolutionsAgreeM);
    EXPECT_NEAR(p.Y, d.y[i], kSolutionsAgreeM);
    EXPECT_NEAR(p.SxMm, std::sqrt(d.sxx[i]) * 1e3, kMillimetreTolerance);
    EXPECT_NEAR(p.SyMm, std::sqrt(d.syy[i]) * 1e3, kMillimetreTolerance);
    EXPECT_NEAR(p.SpMm, std::sqrt(d.sxx[i] + d.syy[i]) * 1e3, kMillimetreTolerance);
    // Ellipse from the dense covariance, by the eigenvalues of the 2 × 2.
    const double mean = (d.sxx[i] + d.syy[i]) / 2;
    const double radius = std::hypot((d.sxx[i] - d.syy[i]) / 2, d.sxy[i]);
    EXPECT_NEAR(p.EllipseAMm, std::sqrt(mean + radius) * 1e3, kMillimetreTolerance);
    EXPECT_NEAR(p.EllipseBMm, std::sqrt(std::max(mean - radius, 0.0)) * 1e3, kMillimetreTolerance);
    if (p.EllipseAMm - p.EllipseBMm > 0.01) {
      // The major axis (cos t, sin t) in X, Y is an eigenvector of the covariance.
      const double t0 = p.EllipseAzimuthDeg * kPi / 180;
      const double lambda = mean + radius;
      EXPECT_NEAR((d.sxx[i] - lambda) * std::cos(t0) + d.sxy[i] * std::sin(t0), 0, kRelativeTolerance * lambda);
      EXPECT_GE(p.EllipseAzimuthDeg, 0);
      EXPECT_LT(p.EllipseAzimuthDeg, 180);
    }
    EXPECT_NEAR(p.AngleResidualSec, d.angleResidualSec[i], kArcSecondTolerance);
    EXPECT_NEAR(p.SideResidualMm, i == 0 ? 0 : d.sideResidualMm[i - 1], kMillimetreTolerance);
  }
  EXPECT_NEAR(r.Vtpv, d.vtpv, kRelativeTolerance * d.vtpv + kAbsoluteFloor);
  EXPECT_DOUBLE_EQ(r.Sigma0, std::sqrt(r.Vtpv / 3));
  EXPECT_EQ(r.Chi2Passed, r.Vtpv <= 7.814727903251178);
}

// Data snooping at O(N) against the hat matrix formed in full: every
// redundancy number, and the w, ∇ and MDB that follow from it and the dense
// residuals with the a-priori σ.
TEST_P(AgainstDense, RedundancyNumbersAndSnooping) {
  const Synthetic t = MakeTraverse(GetParam());
  const RigorousResult r = AdjustRigorously(t.input);
  const DenseResult d = DenseAdjust(t.input);
  const std::size_t n = GetParam().n;
  constexpr double kRedundancyTolerance = 1e-7;  // dimensionless
  constexpr double kWTolerance = 1e-5;            // dimensionless: a residual over its σ
  constexpr double kEstimateToleranceSec = 1e-4;  // seconds of arc: error estimates, MDB
  constexpr double kMdbToleranceMm = 1e-4;        // millimetres
  double sum = 0;
  for (std::size_t i = 0; i <= n; ++i) {
    SCOPED_TRACE("point " + std::to_string(i));
    const RigorousPoint& p = r.Points[i];
    const double sigmaAngle = t.input.SigmaAngleSec;
    EXPECT_NEAR(p.AngleRedundancy, d.angleRedundancy[i], kRedundancyTolerance);
    const double rootA = std::sqrt(d.angleRedundancy[i]);
    EXPECT_NEAR(p.AngleW, d.angleResidualSec[i] / (sigmaAngle * rootA), kWTolerance);
    EXPECT_NEAR(p.AngleErrorSec, -d.angleResidualSec[i] / d.angleRedundancy[i], kEstimateToleranceSec);
    EXPECT_NEAR(p.AngleMdbSec, 4.13 * sigmaAngle / rootA, kEstimateToleranceSec);
    sum += p.AngleRedundancy;
    if (i == 0) continue;
    const double s = t.input.SideM[i - 1];
    const double sigmaMm = t.input.SigmaDistance.a_mm + t.input.SigmaDistance.b_ppm * s / 1000;
    const double rs = d.sideRedundancy[i - 1];
    EXPECT_NEAR(p.SideRedundancy, rs, kRedundancyTolerance);
    EXPECT_NEAR(p.SideW, d.sideResidualMm[i - 1] / (sigmaMm * std::sqrt(rs)), kWTolerance);
    EXPECT_NEAR(p.SideMdbMm, 4.13 * sigmaMm / std::sqrt(rs), kMdbToleranceMm);
    sum += p.SideRedundancy;
  }
  EXPECT_NEAR(sum, 3, kRelativeTolerance);
  // Noise of the a-priori σ alone: nothing to suspect.
  EXPECT_TRUE(r.Suspects.empty());
}

INSTANTIATE_TEST_SUITE_P(Traverses, AgainstDense, ::testing::ValuesIn(kCases),
                         [](const auto& row) { return std::string(row.param.name); });

class Invariants : public ::testing::TestWithParam<TraverseCase> {};

// With observations that fit exactly, the adjustment has nothing to move.
TEST_P(Invariants, ExactObservationsGiveTheTruePoints) {
  TraverseCase c = GetParam();
  c.seed = 0;
  const Synthetic t = MakeTraverse(c);
  const RigorousResult r = AdjustRigorously(t.input);
  for (std::size_t i = 0; i <= c.n; ++i) {
    EXPECT_NEAR(r.Points[i].X, t.x[i], kExactPointsM) << i;
    EXPECT_NEAR(r.Points[i].Y, t.y[i], kExactPointsM) << i;
    EXPECT_NEAR(r.Points[i].AngleResidualSec, 0, kArcSecondTolerance) << i;
    EXPECT_NEAR(r.Points[i].SideResidualMm, 0, kMillimetreTolerance) << i;
  }
  EXPECT_LT(r.Vtpv, kAbsoluteFloor);
  EXPECT_LT(r.LargestDiffMm, 10 * kMillimetreTolerance);  // X0/Y0 are the true points
}

// Weights are relative: σ × k leaves the solution and scales the precision.
TEST_P(Invariants, ScalingEverySigmaScalesOnlyThePrecision) {
  const Synthetic t = MakeTraverse(GetParam());
  RigorousInput scaled = t.input;
  constexpr double k = 7.5;
  scaled.SigmaAngleSec *= k;
  scaled.SigmaDistance.a_mm *= k;
  scaled.SigmaDistance.b_ppm *= k;
  const RigorousResult r = AdjustRigorously(t.input);
  const RigorousResult s = AdjustRigorously(scaled);
  for (std::size_t i = 0; i < r.Points.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_NEAR(s.Points[i].X, r.Points[i].X, kUnmovedM);
    EXPECT_NEAR(s.Points[i].Y, r.Points[i].Y, kUnmovedM);
    EXPECT_NEAR(s.Points[i].SxMm, k * r.Points[i].SxMm,
                kRelativeTolerance * k * r.Points[i].SxMm + kPrecisionFloorMm);
    EXPECT_NEAR(s.Points[i].SyMm, k * r.Points[i].SyMm,
                kRelativeTolerance * k * r.Points[i].SyMm + kPrecisionFloorMm);
    EXPECT_NEAR(s.Points[i].EllipseAMm, k * r.Points[i].EllipseAMm,
                kRelativeTolerance * k * r.Points[i].EllipseAMm + kPrecisionFloorMm);
    EXPECT_NEAR(s.Points[i].AngleResidualSec, r.Points[i].AngleResidualSec, kUnmovedArcSeconds);
  }
  EXPECT_NEAR(s.Vtpv * k * k, r.Vtpv, kRelativeTolerance * r.Vtpv);
}

// The same traverse observed from the other end is the same adjustment.
TEST_P(Invariants, ReversedTraverseGivesTheSamePoints) {
  const Synthetic t = MakeTraverse(GetParam());
  const RigorousResult r = AdjustRigorously(t.input);
  const RigorousResult b = AdjustRigorously(Reversed(t.input));
  const std::size_t n = GetParam().n;
  for (std::size_t i = 0; i <= n; ++i) {
    SCOPED_TRACE(i);
    const RigorousPoint& p = r.Points[i];
    const RigorousPoint& q = b.Points[n - i];
    EXPECT_NEAR(q.X, p.X, kSolutionsAgreeM);
    EXPECT_NEAR(q.Y, p.Y, kSolutionsAgreeM);
    EXPECT_NEAR(q.SpMm, p.SpMm, kMillimetreTolerance);
    EXPECT_NEAR(q.AngleResidualSec, -p.AngleResidualSec, kArcSecondTolerance);
    if (i > 0) {
      EXPECT_NEAR(b.Points[n - i + 1].SideResidualMm, p.SideResidualMm, kMillimetreTolerance);
    }
  }
  EXPECT_NEAR(b.Vtpv, r.Vtpv, kRelativeTolerance * r.Vtpv + kAbsoluteFloor);
}

INSTANTIATE_TEST_SUITE_P(Traverses, Invariants,
                         ::testing::Values(kCases[0], kCases[3], kCases[5], kCases[6], kCases[7],
                                           kCases[8]),
                         [](const auto& row) { return std::string(row.param.name); });

std::string Shortest(double v) {
  char buf[32];
  const auto end = std::to_chars(buf, buf + sizeof buf, v).ptr;
  return std::string(buf, end);
}

// Decimal degrees as a surveyor types them (DDD.MMSS), the seconds to 1e-8″:
// 5e-14 rad, below a nanometre over the longest side.
std::string Packed(double deg) {
  const long long units = std::llround(deg * 3600e8);  // 1e-8″ each
  const long long perDegree = 3600LL * 100000000LL, perMinute = 60LL * 100000000LL;
  const long long d = units / perDegree, m = units % perDegree / perMinute;
  const long long s = units % perMinute;
  char buf[48];
  std::snprintf(buf, sizeof buf, "%lld.%02lld%010lld", d, m, s);
  return buf;
}

// The solver reads Ta, Tb and the left angles as the classical computation
// does: on exact observations both give the true points (the classical one
// to the ten-decimal PI it keeps). The classical side is the window's own
// sequence, station by station and then the closure.
TEST(Conventions, ClassicalAndRigorousAgreeOnExactObservations) {
  for (const TraverseCase& c : {kCases[5], kCases[7]}) {
    SCOPED_TRACE(c.name);
    TraverseCase exact = c;
    exact.seed = 0;
    const Synthetic t = MakeTraverse(exact);
    const RigorousInput& in = t.input;
    TraverseRecord rec;
    SetConstants(rec);
    rec.PointCount = c.n;
    CreateArrays(rec);
    rec.Xa = Shortest(in.Xa);
    rec.Ya = Shortest(in.Ya);
    rec.Xb = Shortest(in.Xb);
    rec.Yb = Shortest(in.Yb);
    rec.Ta = in.TaDeg;
    rec.Tb = in.TbDeg;
    for (std::size_t i = 0; i <= c.n; ++i) rec.TurnAngleTyped[i] = Packed(in.AngleDeg[i]);
    for (std::size_t k = 1; k <= c.n; ++k) rec.SideLength[k] = Shortest(in.SideM[k - 1]);

    StartCoordinates(rec);
    SetStartAzimuth(rec);
    for (std::size_t k = 1; k <= c.n; ++k) ComputeStation(rec, k);
    rec.TurnAngle[c.n] = ToDecimalDegrees(rec.TurnAngleTyped[c.n], "Bz");
    NoFields fields;
    CloseTraverse(rec, fields);
    EXPECT_NEAR(rec.fb, 0, kClosureToleranceSec);

    const RigorousResult r = AdjustRigorously(in);
    for (std::size_t i = 0; i <= c.n; ++i) {
      EXPECT_NEAR(rec.CoordX[i], r.Points[i].X, kClassicalToleranceM) << i;
      EXPECT_NEAR(rec.CoordY[i], r.Points[i].Y, kClassicalToleranceM) << i;
    }
  }
}

// Hand-checked: N = 1 has no unknown point; the three residuals close the
// three conditions alone. A at the origin, B 100 m north, Ta = 180 (the known
// direction behind A points south), Tb = 0: the true angles are 180 and 180.
// Observed 180°00'06", 180°00'00" and 100.003 m with σ 6" and 3 mm + 0 ppm.
// A and B fix the side's direction, so angle 0 takes the whole -6" and
// angle 1 none; the side loses its 3 mm.
TEST(OneSide, ResidualsCloseTheConditionsAndNoPointMoves) {
  RigorousInput in;
  in.Xa = 0;
  in.Ya = 0;
  in.Xb = 100;
  in.Yb = 0;
  in.TaDeg = 180;
  in.TbDeg = 0;
  in.AngleDeg = {180 + 6.0 / 3600, 180};
  in.SideM = {100.003};
  in.X0 = {0, 100};
  in.Y0 = {0, 0};
  in.SigmaAngleSec = 6;
  in.SigmaDistance.a_mm = 3;
  in.SigmaDistance.b_ppm = 0;
  const RigorousResult r = AdjustRigorously(in);
  ASSERT_EQ(r.Points.size(), 2u);
  EXPECT_NEAR(r.Points[0].AngleResidualSec, -6, kArcSecondTolerance);
  EXPECT_NEAR(r.Points[1].AngleResidualSec, 0, kArcSecondTolerance);
  EXPECT_NEAR(r.Points[1].SideResidualMm, -3, kMillimetreTolerance);
  // vᵀPv = (6/6)² + (3/3)² = 2
  EXPECT_NEAR(r.Vtpv, 2, kRelativeTolerance);
  EXPECT_TRUE(r.Chi2Passed);
  for (const RigorousPoint& p : r.Points) EXPECT_EQ(p.SpMm, 0);
  EXPECT_EQ(r.Points[1].X, 100);
  EXPECT_EQ(r.WeakestPoint, 0u);
}

// Weakest point and largest difference are found where they are.
TEST(Summary, WeakestPointAndLargestDifference) {
  TraverseCase c = kCases[7];
  const Synthetic t = MakeTraverse(c);
  RigorousInput in = t.input;
  in.X0[17] += 0.25;  // a classical point 250 mm off
  const RigorousResult r = AdjustRigorously(in);
  EXPECT_EQ(r.LargestDiffPoint, 17u);
  EXPECT_NEAR(r.LargestDiffMm, std::hypot(r.Points[17].DiffXMm, r.Points[17].DiffYMm),
              kAbsoluteFloor);
  std::size_t weakest = 0;
  for (std::size_t i = 0; i < r.Points.size(); ++i) {
    if (r.Points[i].SpMm > r.Points[weakest].SpMm) weakest = i;
  }
  EXPECT_EQ(r.WeakestPoint, weakest);
  EXPECT_GT(weakest, 10u);  // the middle of a loop is far from both ends
  EXPECT_LT(weakest, 40u);
}

struct FailureRow {
  const char* name;
  std::function<void(RigorousInput&)> spoil;
  const char* message;
};

const double kNan = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

const FailureRow kFailures[] = {
    {"ZeroSide", [](RigorousInput& in) { in.SideM[1] = 0; }, "第 2 条边长不大于 0"},
    {"NegativeSide", [](RigorousInput& in) { in.SideM[0] = -5; }, "第 1 条边长不大于 0"},
    {"NanAngle", [](RigorousInput& in) { in.AngleDeg[2] = kNan; }, "第 3 个转角不是有限的数值"},
    {"InfiniteXa", [](RigorousInput& in) { in.Xa = kInf; }, "起始点 A 的纵坐标不是有限的数值"},
    {"NanTb", [](RigorousInput& in) { in.TbDeg = kNan; }, "闭合点 B 的外方位角不是有限的数值"},
    {"InfiniteSide", [](RigorousInput& in) { in.SideM[3] = kInf; }, "第 4 条边长不是有限的数值"},
    {"SideBeyondWeights", [](RigorousInput& in) { in.SideM[3] = 1e308; }, "第 4 条边长的中误差不是有限的数值"},
    {"NanComparisonPoint", [](RigorousInput& in) { in.Y0[5] = kNan; }, "第 6 点的近似平差横坐标"},
    {"CoincidentStations", [](RigorousInput& in) { in.X0[4] = in.X0[3]; in.Y0[4] = in.Y0[3]; },
     "第 4 点与第 5 点重合"},
    {"ZeroAngleSigma", [](RigorousInput& in) { in.SigmaAngleSec = 0; }, "测角中误差必须大于 0"},
    {"NanAngleSigma", [](RigorousInput& in) { in.SigmaAngleSec = kNan; }, "测角中误差不是有限的数值"},
    {"NegativePpm", [](RigorousInput& in) { in.SigmaDistance.b_ppm = -1; }, "不能小于 0"},
    {"ZeroSideSigma", [](RigorousInput& in) { in.SigmaDistance.a_mm = 0; in.SigmaDistance.b_ppm = 0; }, "中误差为 0"},
    {"TooFewAngles", [](RigorousInput& in) { in.AngleDeg.pop_back(); }, "个数不符"},
    {"NoSide", [](RigorousInput& in) { in = RigorousInput{}; }, "个数不符"},
    // Ten sides of at most 5 km cannot reach a B 100 km away.
    {"ClosingPointFarAway", [](RigorousInput& in) { in.Xb += 1e5; }, "未收敛"},
    {"AnglesScrambled",
     [](RigorousInput& in) {
       for (std::size_t i = 0; i < in.AngleDeg.size(); ++i) in.AngleDeg[i] += 37.0 * static_cast<double>(i);
     },
     "未收敛"},
    // B 1 m from A: the least-squares traverse folds a side to nothing.
    {"SideFoldsToNothing", [](RigorousInput& in) { in.Xb = in.Xa + 1; in.Yb = in.Ya; }, "边长不为正"},
};

class Failures : public ::testing::TestWithParam<FailureRow> {};

TEST_P(Failures, SayWhyInChinese) {
  RigorousInput in = MakeTraverse(kCases[5]).input;
  GetParam().spoil(in);
  EXPECT_THAT([&in] { AdjustRigorously(in); },
              ::testing::Throws<RigorousFailure>(WordedAs(HasSubstr(GetParam().message))));
}

INSTANTIATE_TEST_SUITE_P(Rows, Failures, ::testing::ValuesIn(kFailures),
                         [](const auto& row) { return std::string(row.param.name); });

// N = 1 with B behind A (100 m south while the angles lead north): the only
// side comes out negative. A and B are 100 m apart, so the message must not
// speak of two points at one place.
TEST(Failure, OneSideLeadingAwayFromB) {
  RigorousInput in;
  in.Xb = -100;
  in.TaDeg = 180;
  in.TbDeg = 0;
  in.AngleDeg = {180, 180};
  in.SideM = {100};
  in.X0 = {0, -100};
  in.Y0 = {0, 0};
  EXPECT_THAT([&in] { AdjustRigorously(in); },
              ::testing::Throws<RigorousFailure>(WordedAs(
                  AllOf(HasSubstr("唯一的一条边"), Not(HasSubstr("同一位置"))))));
}

TEST(Failure, OneSideFromAToItself) {
  RigorousInput in = MakeTraverse(kCases[0]).input;
  in.Xb = in.Xa;
  in.Yb = in.Ya;
  EXPECT_THAT([&in] { AdjustRigorously(in); },
              ::testing::Throws<RigorousFailure>(WordedAs(HasSubstr("起始点 A 与闭合点 B 重合"))));
}

}  // namespace
}  // namespace traverse::test
