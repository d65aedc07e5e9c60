#pragma once
// The computation of a run apart from its entry, for every program that
// already holds the typed values: the window's run and traverse-sheet.

#include <cstddef>

#include "adjust/traverse_record.h"
#include "base/user_interface.h"

namespace traverse {

// Station k (1..N) once its angle and side are typed: the angle in decimal
// degrees, the azimuth of side k, the first pass to point k.
void ComputeStation(TraverseRecord& record, std::size_t k);

// Everything after B's angle is converted, up to the distributed closure:
// fb, the closures before and after the angle correction (each shown through
// ui where the window shows it), the corrected angles and azimuths, the
// second pass and the adjusted coordinates. The relative closure and the
// totals follow the listing and are not part of it.
void CloseTraverse(TraverseRecord& record, FieldSink& ui);

}  // namespace traverse
