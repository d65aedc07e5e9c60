#include "support/typed_record.h"

#include "adjust/angle_conversion.h"
#include "support/generated_traverse.h"

namespace traverse::test {

TraverseRecord TypedRecord(const StartAnswers& start, std::size_t sides,
                           const AnswerStream::StationOf& station) {
  TraverseRecord record;
  SetConstants(record);
  record.N = start.n;
  record.PointCount = sides;
  CreateArrays(record);
  record.Xa = start.xa;
  record.Ya = start.ya;
  record.Xb = start.xb;
  record.Yb = start.yb;
  record.TaTyped = start.ta;
  record.TbTyped = start.tb;
  record.Ta = ToDecimalDegrees(start.ta, kTaName);
  record.Tb = ToDecimalDegrees(start.tb, kTbName);
  for (std::size_t k = 0; k <= sides; ++k) {
    const StationAnswers s = station(k);
    record.PointName[k] = s.name;
    record.TurnAngleTyped[k] = s.angle;
    if (k < sides) record.SideLength[k + 1] = s.side;
  }
  return record;
}

TraverseRecord TypedRecord(const TraverseAnswers& traverse) {
  return TypedRecord(traverse, traverse.stations.size(), traverse.StationSource());
}

TraverseRecord PreparedRecord(std::size_t n) {
  TraverseRecord record = TypedRecord(GeneratedStart(n), n, GeneratedStation);
  for (std::size_t k = 0; k <= n; ++k) {
    record.TurnAngle[k] = ToDecimalDegrees(record.TurnAngleTyped[k], TurnAngleName(record, k));
  }
  return record;
}

}  // namespace traverse::test
