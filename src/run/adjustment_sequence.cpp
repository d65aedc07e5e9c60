#include "run/adjustment_sequence.h"

#include "adjust/angle_conversion.h"
#include "adjust/azimuth.h"
#include "adjust/coordinates.h"
#include "base/run_failure.h"
#include "report/statistics.h"

namespace traverse {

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

}  // namespace traverse
