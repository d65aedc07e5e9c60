#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <string>
#include <vector>

#include "adjust/angle_conversion.h"
#include "adjust/azimuth.h"
#include "adjust/coordinates.h"
#include "adjust/traverse_record.h"
#include "base/run_failure.h"
#include "run/adjustment_sequence.h"
#include "support/answers.h"
#include "support/recorder.h"
#include "support/typed_record.h"

namespace traverse {
namespace {

using ::testing::AllOf;
using ::testing::HasSubstr;
using ::testing::ThrowsMessage;
using test::NoFields;
using test::StationExample;
using test::TraverseAnswers;
using test::TypedRecord;

// Metres: far below the millimetre the window shows, far above the rounding
// of a few sums of coordinates of some kilometres (about 1e-12 m).
constexpr double kMetreTolerance = 1e-9;
// Metres, for values near zero whose rounding is that of numbers near 100 m.
constexpr double kFineMetreTolerance = 1e-12;
// Degrees: 3.6e-9 seconds of arc, above the rounding of azimuths below 360.
constexpr double kDegreeTolerance = 1e-12;
// Seconds of arc: fb is formed from azimuths in degrees times 3600, whose
// rounding near 360 degrees is about 2e-10 seconds.
constexpr double kArcSecondTolerance = 1e-6;

// The window's stations as its run computes them, up to B's angle.
void Stations(TraverseRecord& r) {
  StartCoordinates(r);
  SetStartAzimuth(r);
  for (std::size_t k = 1; k <= r.PointCount; ++k) ComputeStation(r, k);
  r.TurnAngle[r.PointCount] = ToDecimalDegrees(r.TurnAngleTyped[r.PointCount], "angle");
}

// The first pass and its closures, where the worked example checks them.
void FirstPass(TraverseRecord& r) {
  Stations(r);
  ComputeAzimuthClosure(r);
  ComputeClosureBefore(r);
}

// The whole adjustment in the run's own sequence.
void Adjust(TraverseRecord& r) {
  Stations(r);
  NoFields fields;
  CloseTraverse(r, fields);
  ComputeRelativeClosure(r);
}

TEST(TraverseRecord, ConstantsAreTheTenDecimalPi) {
  TraverseRecord r;
  SetConstants(r);
  EXPECT_EQ(r.PI, 3.1415926535);
  EXPECT_EQ(r.DegToRad, 0.017453292519444445);
}

// Every value of the station example (tests/data/station-example.answers), bit
// for bit.
TEST(Adjustment, WorkedExampleBitForBit) {
  TraverseRecord r = TypedRecord(StationExample());
  FirstPass(r);
  EXPECT_EQ(r.Ta, 45.5);
  EXPECT_EQ(r.Tb, 186.75833333333333);
  EXPECT_EQ(r.Azimuth[0], 225.5);
  EXPECT_EQ(r.Azimuth[1], 195.83333333333337);
  EXPECT_EQ(r.Azimuth[2], 216.0041666666666);
  EXPECT_EQ(r.Azimuth[3], 206.76249999999993);
  EXPECT_EQ(r.Azimuth[4], 186.76527777777767);
  EXPECT_EQ(r.fb, 24.999999999636202);

  CorrectAngles(r);
  EXPECT_EQ(r.AngleCorrection, -6.2499999999090505);
  EXPECT_EQ(r.TurnAngle[0], 150.33159722222226);
  EXPECT_EQ(r.TurnAngle[1], 200.16909722222218);
  EXPECT_EQ(r.TurnAngle[2], 170.75659722222224);
  EXPECT_EQ(r.TurnAngle[3], 160.00104166666668);
  SecondPass(r);
  EXPECT_EQ(r.Azimuth[0], 225.5);
  EXPECT_EQ(r.Azimuth[1], 195.83159722222229);
  EXPECT_EQ(r.Azimuth[2], 216.00069444444443);
  EXPECT_EQ(r.Azimuth[3], 206.75729166666667);
  EXPECT_EQ(r.Azimuth[4], 186.76527777777767);  // not recomputed
}

TEST(Adjustment, AdjustedTraverseStartsAtAAndEndsAtB) {
  TraverseRecord r = TypedRecord(StationExample());
  Adjust(r);
  EXPECT_EQ(r.CoordX[0], 1000.0);  // A exactly as typed
  EXPECT_EQ(r.CoordY[0], 2000.0);
  EXPECT_NEAR(r.CoordX[3], 258.486, kMetreTolerance);  // B up to rounding
  EXPECT_NEAR(r.CoordY[3], 1644.722, kMetreTolerance);
  EXPECT_EQ(r.TotalLength, 830.75);
  EXPECT_EQ(r.M, 40207);
}

// Closures are computed minus known; the corrections carry the opposite sign,
// and each side gets its share in proportion to its length.
TEST(Adjustment, ClosureSignsAndProportionalCorrections) {
  TraverseAnswers t;
  t.n = "2";
  t.xa = "0", t.ya = "0", t.ta = "180", t.tb = "0";  // arrives heading north
  // Straight on, due north.
  t.stations = {{"A", "180", "100"}, {"P", "180", "200"}};
  t.closingAngle = "180";
  t.xb = "299.97", t.yb = "0.06";  // measured 300 north: X long, Y short
  TraverseRecord r = TypedRecord(t);
  Adjust(r);
  EXPECT_EQ(r.fb, 0);
  EXPECT_NEAR(r.FxBefore, 0.03, kMetreTolerance);
  EXPECT_NEAR(r.FyBefore, -0.06, kMetreTolerance);
  EXPECT_NEAR(r.FxAfter, 0.03, kMetreTolerance);
  EXPECT_NEAR(r.FyAfter, -0.06, kMetreTolerance);
  EXPECT_LT(r.VxPerMetre, 0);
  EXPECT_GT(r.VyPerMetre, 0);
  // Side 2 is twice side 1 and gets twice its correction.
  const double correction1 = r.CoordX[1] - 100;
  const double correction2 = (r.CoordX[2] - r.CoordX[1]) - 200;
  EXPECT_NEAR(correction1, -0.01, kMetreTolerance);
  EXPECT_NEAR(correction2, 2 * correction1, kMetreTolerance);
  EXPECT_NEAR(r.CoordX[2], 299.97, kMetreTolerance);
  EXPECT_NEAR(r.CoordY[2], 0.06, kMetreTolerance);
  EXPECT_EQ(r.M, 4472);  // 300 / 0.0670820...
}

TEST(Adjustment, SingleSideTraverse) {
  TraverseAnswers t;
  t.ta = "0", t.tb = "90";
  t.stations = {{"A", "90", "100"}};  // A: turn to east
  t.closingAngle = "180";             // B: straight on
  t.xa = "10", t.ya = "20", t.xb = "10.01", t.yb = "120.02";
  TraverseRecord r = TypedRecord(t);
  Adjust(r);
  EXPECT_NEAR(r.Azimuth[1], 90, kDegreeTolerance);
  EXPECT_NEAR(r.FxBefore, 10 + 100 * std::cos(90 * r.DegToRad) - 10.01, kFineMetreTolerance);
  EXPECT_NEAR(r.CoordX[1], 10.01, kMetreTolerance);
  EXPECT_NEAR(r.CoordY[1], 120.02, kMetreTolerance);
}

struct NormalizeRow {
  double in, out;
};

TEST(NormalizeAzimuth, OneStepIntoAFullCircle) {
  const NormalizeRow rows[] = {{-0.5, 359.5}, {0, 0},       {359.9999, 359.9999},
                               {360, 0},      {-360, 0},    {-400, -40},
                               {725, 365},    {719.5, 359.5}};
  for (const NormalizeRow& row : rows) EXPECT_EQ(NormalizeAzimuth(row.in), row.out) << row.in;
}

TEST(SetStartAzimuth, ReversesTa) {
  const NormalizeRow rows[] = {{45.5, 225.5}, {200, 20}, {180, 0}, {179.9999, 359.9999},
                               {-200, -20}};
  for (const NormalizeRow& row : rows) {
    TraverseRecord r = TypedRecord(StationExample());
    r.Ta = row.in;
    SetStartAzimuth(r);
    EXPECT_EQ(r.Azimuth[0], row.out) << row.in;
  }
}

TEST(Adjustment, StraightAngleContinuesTheDirection) {
  TraverseRecord r = TypedRecord(StationExample());
  r.Azimuth[0] = 37.123456789;
  r.TurnAngle[0] = 180;
  PropagateAzimuth(r, 1);
  EXPECT_NEAR(r.Azimuth[1], 37.123456789, kDegreeTolerance);
}

// A closing direction just past north against a Tb just before it is a few
// seconds off, not a full turn; that once corrected every angle by ~100°.
TEST(ComputeAzimuthClosure, ClosureAcrossNorthWraps) {
  TraverseRecord r = TypedRecord(StationExample());
  r.Azimuth[3] = 0.0005 + 180 - 90;
  r.TurnAngle[3] = 90;
  r.Tb = 359.9995;
  ComputeAzimuthClosure(r);
  EXPECT_NEAR(r.fb, 3.6, kArcSecondTolerance);

  r.Azimuth[3] = 359.9995 + 180 - 270;  // and the other way round
  r.TurnAngle[3] = 270;
  r.Tb = 0.0005;
  ComputeAzimuthClosure(r);
  EXPECT_NEAR(r.fb, -3.6, kArcSecondTolerance);
}

TEST(ComputeAzimuthClosure, OrdinaryClosureUnchanged) {
  TraverseRecord r = TypedRecord(StationExample());
  FirstPass(r);
  EXPECT_EQ(r.fb, 24.999999999636202);
}

TEST(CorrectAngles, EqualShareOverAllAngles) {
  TraverseAnswers t;
  t.n = "2";
  t.stations = {{"A", "1", "1"}, {"P1", "2", "1"}};
  t.closingAngle = "3";
  TraverseRecord r = TypedRecord(t);
  r.fb = 10;
  for (std::size_t k = 0; k < 3; ++k) r.TurnAngle[k] = static_cast<double>(k);
  CorrectAngles(r);
  EXPECT_EQ(r.AngleCorrection, -3.3333333333333335);
  for (std::size_t k = 0; k < 3; ++k) {
    EXPECT_EQ(r.TurnAngle[k], static_cast<double>(k) + r.AngleCorrection / 3600);
  }
}

// An exact closure is a result, not a division by zero.
TEST(ComputeRelativeClosure, ExactClosureHasInfiniteM) {
  TraverseRecord r = TypedRecord(StationExample());
  r.TotalLength = 500;
  r.FxAfter = 0;
  r.FyAfter = 0;
  ComputeRelativeClosure(r);
  EXPECT_TRUE(std::isinf(r.M));
  r.FxAfter = 1e-320;  // too small to divide by
  ComputeRelativeClosure(r);
  EXPECT_TRUE(std::isinf(r.M));
}

TEST(ComputeRelativeClosure, MIsTruncated) {
  TraverseRecord r = TypedRecord(StationExample());
  r.TotalLength = 1234.567;
  r.FxAfter = 0.0205;
  r.FyAfter = 0;
  ComputeRelativeClosure(r);
  EXPECT_EQ(r.M, 60222);  // 60222.78...
}

TEST(ComputeCorrectionsPerMetre, ZeroTotalLengthIsDivisionByZero) {
  TraverseRecord r = TypedRecord(StationExample());
  r.TotalLength = 0;
  EXPECT_THAT([&r] { ComputeCorrectionsPerMetre(r); },
              ThrowsMessage<RunFailure>(AllOf(HasSubstr("除数为零"), HasSubstr("导线全长"))));
}

// The side is read before A's coordinate, and Xa/Ya only at side 1.
TEST(AdvanceFirstPass, FirstNumericUseOfTypedValues) {
  TraverseAnswers t = StationExample();
  t.xa = "x?";
  TraverseRecord r = TypedRecord(t);
  StartCoordinates(r);  // does not read Xa
  SetStartAzimuth(r);
  r.TurnAngle[0] = 150;
  PropagateAzimuth(r, 1);
  EXPECT_THAT([&r] { AdvanceFirstPass(r, 1); }, ThrowsMessage<RunFailure>(HasSubstr("Xa")));
  r.SideLength[1] = "abc";
  EXPECT_THAT([&r] { AdvanceFirstPass(r, 1); }, ThrowsMessage<RunFailure>(HasSubstr("S1")));
}

TEST(AdvanceFirstPass, HugeSidesAreTheOverflowFailure) {
  TraverseAnswers t = StationExample();
  t.n = "2";
  t.stations = {{"A", "180", "1e308"}, {"P1", "180", "1e308"}};
  t.closingAngle = "180";
  TraverseRecord r = TypedRecord(t);
  StartCoordinates(r);
  SetStartAzimuth(r);
  r.TurnAngle[0] = r.TurnAngle[1] = 180;
  PropagateAzimuth(r, 1);
  AdvanceFirstPass(r, 1);
  PropagateAzimuth(r, 2);
  EXPECT_THAT([&r] { AdvanceFirstPass(r, 2); }, ThrowsMessage<RunFailure>(HasSubstr("溢出")));
}

TEST(PointCountOfText, WholeNumbersFromOneToAMillion) {
  for (const char* ok : {"5", "5.0", " 5 ", "５", "1", "1000000", "1e3"}) {
    EXPECT_NO_THROW(PointCountOfText(ok)) << ok;
  }
  EXPECT_EQ(PointCountOfText("5.0"), 5u);
  for (const std::string bad : {"2.5", "0", "-3", "1e12", "", "abc", "1000001", "1e400", "-0"}) {
    const std::string typed = bad.empty() ? "空白" : "“" + bad + "”";
    EXPECT_THAT([&bad] { PointCountOfText(bad); },
                ThrowsMessage<RunFailure>(HasSubstr("导线的点数 N 必须是 1 到 1000000 之间的整数，输入的却是" +
                                                    typed + "。")));
  }
}

}  // namespace
}  // namespace traverse
