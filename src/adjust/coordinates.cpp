#include "adjust/coordinates.h"

#include <cmath>
#include <limits>
#include <string>

#include "adjust/azimuth.h"
#include "base/number_text.h"
#include "base/run_failure.h"
#include "libm/portable_math.h"

namespace traverse {
namespace {

// Second pass, side k: the increments from the corrected azimuth, summed.
void AccumulateIncrement(TraverseRecord& record, std::size_t k) {
  const double a = record.Azimuth[k] * record.DegToRad;
  const double side = SideLengthValue(record, k);
  record.DeltaX[k] = side * portable::cos(a);
  record.DeltaY[k] = side * portable::sin(a);
  record.SumDeltaX = FiniteOnSide(record.SumDeltaX + record.DeltaX[k], "纵座标增量之和", k);
  record.SumDeltaY = FiniteOnSide(record.SumDeltaY + record.DeltaY[k], "横座标增量之和", k);
}

}  // namespace

void StartCoordinates(TraverseRecord& record) { record.TotalLength = 0; }

void AdvanceFirstPass(TraverseRecord& record, std::size_t k) {
  const double a = record.Azimuth[k] * record.DegToRad;
  // The side is read before A's coordinates: a bad side is the failure a
  // user sees first, and the product is formed before the sum.
  const double side = SideLengthValue(record, k);
  const double sideX = side * portable::cos(a);
  if (k == 1) record.CoordX[0] = NumberOfText(record.Xa, kXaName);
  record.CoordX[k] = FiniteOnSide(record.CoordX[k - 1] + sideX, "第一次推算的纵座标", k);
  const double sideY = side * portable::sin(a);
  if (k == 1) record.CoordY[0] = NumberOfText(record.Ya, kYaName);
  record.CoordY[k] = FiniteOnSide(record.CoordY[k - 1] + sideY, "第一次推算的横座标", k);
  record.TotalLength = FiniteOnSide(record.TotalLength + side, "导线全长", k);
}

void ComputeClosureBefore(TraverseRecord& record) {
  const std::size_t n = record.PointCount;
  record.FxBefore = Finite(record.CoordX[n] - NumberOfText(record.Xb, kXbName), "纵座标闭合差");
  record.FyBefore = Finite(record.CoordY[n] - NumberOfText(record.Yb, kYbName), "横座标闭合差");
}

void SecondPass(TraverseRecord& record) {
  record.SumDeltaX = 0;
  record.SumDeltaY = 0;
  for (std::size_t k = 1; k <= record.PointCount; ++k) {
    PropagateAzimuth(record, k);
    AccumulateIncrement(record, k);
  }
}

void ComputeClosureAfter(TraverseRecord& record) {
  record.FxAfter = Finite((NumberOfText(record.Xa, kXaName) + record.SumDeltaX) -
                              NumberOfText(record.Xb, kXbName),
                          "角度配赋后的纵座标闭合差");
  record.FyAfter = Finite((NumberOfText(record.Ya, kYaName) + record.SumDeltaY) -
                              NumberOfText(record.Yb, kYbName),
                          "角度配赋后的横座标闭合差");
}

void ComputeCorrectionsPerMetre(TraverseRecord& record) {
  if (record.TotalLength == 0) {
    throw DivisionByZero("导线全长 [S] 为零（各边长之和为 0），无法按边长配赋坐标闭合差。");
  }
  record.VxPerMetre = Finite(-record.FxAfter / record.TotalLength, "每米边长的纵座标改正数");
  record.VyPerMetre = Finite(-record.FyAfter / record.TotalLength, "每米边长的横座标改正数");
}

AdjustedIncrement AdjustedIncrementOf(const TraverseRecord& record, std::size_t k) {
  const double a = record.Azimuth[k] * record.DegToRad;
  const double side = SideLengthValue(record, k);
  return {side * (portable::cos(a) + record.VxPerMetre), side * (portable::sin(a) + record.VyPerMetre)};
}

void DistributeClosure(TraverseRecord& record) {
  const std::size_t n = record.PointCount;
  for (std::size_t k = 1; k <= n; ++k) {
    const AdjustedIncrement d = AdjustedIncrementOf(record, k);
    record.CoordX[k] = FiniteOnSide(record.CoordX[k - 1] + d.dx, "平差后的纵座标", k);
    record.CoordY[k] = FiniteOnSide(record.CoordY[k - 1] + d.dy, "平差后的横座标", k);
  }
}

void ComputeRelativeClosure(TraverseRecord& record) {
  const double squares = record.FxAfter * record.FxAfter + record.FyAfter * record.FyAfter;
  // Where the squares leave a double (a closure near 1e-160 m or 1e154 m) the
  // closure itself is still a number: hypot takes it without squaring.
  const bool squaresInRange =
      squares == 0 ? record.FxAfter == 0 && record.FyAfter == 0
                   : std::isfinite(squares) && squares >= std::numeric_limits<double>::min();
  record.FTotal = Finite(squaresInRange ? std::sqrt(squares)
                                        : portable::hypot(record.FxAfter, record.FyAfter),
                         "导线全长闭合差");
  const double ratio = record.FTotal == 0 ? 0.0 : record.TotalLength / record.FTotal;
  // A closure too small to divide by is an exact closure, not a failure.
  record.M = record.FTotal == 0 || !std::isfinite(ratio) ? std::numeric_limits<double>::infinity()
                                                          : std::trunc(ratio);
}

}  // namespace traverse
