#include "run/adjustment_sequence.h"

#include "base/float_chars.h"  // std::to_chars of doubles, also under Emscripten
#include <string>

#include "adjust/angle_conversion.h"
#include "adjust/azimuth.h"
#include "adjust/coordinates.h"
#include "base/run_failure.h"
#include "report/statistics.h"

namespace traverse {
namespace {

constexpr double kSecPerDeg = 3600;

// The record holds typed texts: the shortest one reads back as the same double.
std::string ShortestText(double x) {
  char buffer[32];
  return std::string(buffer, std::to_chars(buffer, buffer + sizeof buffer, x).ptr);
}

}  // namespace

void ComputeStation(TraverseRecord& record, std::size_t k) {
  // The angle's name is built only for the message: a million stations would
  // build a million names.
  try {
    record.TurnAngle[k - 1] = ToDecimalDegrees(record.TurnAngleTyped[k - 1], {});
  } catch (const RunFailure&) {
    ToDecimalDegrees(record.TurnAngleTyped[k - 1], TurnAngleName(record, k - 1));
    throw;
  }
  PropagateAzimuth(record, k);
  AdvanceFirstPass(record, k);
}

void CloseTraverse(TraverseRecord& record, FieldSink& ui) {
  ComputeAzimuthClosure(record);
  ShowAzimuthClosure(record, ui);
  ComputeClosureBefore(record);
  ShowClosuresBefore(record, ui);

  CorrectAngles(record);
  SecondPass(record);
  ComputeClosureAfter(record);
  ShowClosuresAfter(record, ui);
  ComputeCorrectionsPerMetre(record);
  DistributeClosure(record);
}

void ComputeTypedRecord(TraverseRecord& r, FieldSink& ui, std::vector<double>* observed) {
  const std::size_t n = r.PointCount;
  r.Ta = ToDecimalDegrees(r.TaTyped, kTaName);
  r.Tb = ToDecimalDegrees(r.TbTyped, kTbName);
  StartCoordinates(r);
  SetStartAzimuth(r);
  for (std::size_t k = 1; k <= n; ++k) ComputeStation(r, k);
  r.TurnAngle[n] = ToDecimalDegrees(r.TurnAngleTyped[n], TurnAngleName(r, n));
  if (observed) *observed = r.TurnAngle;  // CorrectAngles overwrites them
  CloseTraverse(r, ui);
  ComputeRelativeClosure(r);
  ShowTotals(r, ui);
}

Closures ClosuresWithCorrection(const ObservedTraverse& t, bool angle, std::size_t index,
                                double correction) {
  const std::size_t n = t.angles_deg.size() - 1;
  TraverseRecord r;
  SetConstants(r);
  r.PointCount = n;
  r.Xa = ShortestText(t.xa);
  r.Ya = ShortestText(t.ya);
  r.Xb = ShortestText(t.xb);
  r.Yb = ShortestText(t.yb);
  r.Ta = t.ta_deg;
  r.Tb = t.tb_deg;
  r.TurnAngle = t.angles_deg;
  r.SideLength.reserve(n + 1);
  r.SideLength.emplace_back();
  for (std::size_t k = 1; k <= n; ++k) r.SideLength.push_back(ShortestText(t.sides_m[k]));
  if (angle) {
    r.TurnAngle[index] += correction / kSecPerDeg;
  } else {
    r.SideLength[index] = ShortestText(t.sides_m[index] + correction / 1000);
  }
  for (auto* v : {&r.CoordX, &r.CoordY, &r.DeltaX, &r.DeltaY}) v->assign(n + 1, 0.0);
  r.Azimuth.assign(n + 2, 0.0);
  SetStartAzimuth(r);
  StartCoordinates(r);
  // The first pass would only add the sides up: fβ and K do not use its
  // coordinates. The sum in its order, so that [S] is the same double.
  for (std::size_t k = 1; k <= n; ++k) {
    PropagateAzimuth(r, k);
    r.TotalLength += k == index && !angle ? SideLengthValue(r, k) : t.sides_m[k];
  }
  ComputeAzimuthClosure(r);
  CorrectAngles(r);
  SecondPass(r);
  ComputeClosureAfter(r);
  ComputeRelativeClosure(r);
  return {r.fb, r.M};
}

}  // namespace traverse
