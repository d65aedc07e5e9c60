#include "run/run_computation.h"

#include <exception>
#include <new>

#include "adjust/azimuth.h"
#include "adjust/coordinates.h"
#include "adjust/traverse_record.h"
#include "base/run_failure.h"
#include "entry/observation_entry.h"
#include "entry/start_data.h"
#include "report/listing.h"
#include "report/statistics.h"
#include "run/adjustment_sequence.h"
#include "run/written_fields.h"

namespace traverse {
namespace {

void Run(TraverseRecord& record, UserInterface& ui) {
  SetConstants(record);
  EnterStartData(record, ui);

  StartCoordinates(record);
  SetStartAzimuth(record);

  // Each station is computed before the next one is asked.
  const std::size_t n = record.PointCount;
  for (std::size_t k = 1; k <= n; ++k) {
    EnterStation(record, ui, k);
    ComputeStation(record, k);
  }
  EnterClosingPoint(record, ui);
  CloseTraverse(record, ui);

  ListCoordinates(record, ui);
  ComputeRelativeClosure(record);
  ShowTotals(record, ui);
}

}  // namespace

void RunComputation(UserInterface& boundary) {
  WrittenFields ui(boundary);
  try {
    TraverseRecord record;
    Run(record, ui);
  } catch (const RunFailure& failure) {
    ui.ShowFailure(failure.what());
  } catch (const std::bad_alloc&) {
    ui.ShowFailure(OutOfMemory().what());
  } catch (const std::exception&) {
    // A library's own text would be English and mean nothing to the user.
    ui.ShowFailure(InternalFailure().what());
  }
}

}  // namespace traverse
