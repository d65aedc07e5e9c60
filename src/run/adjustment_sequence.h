#pragma once
// The computation of a run apart from its entry, for every program that
// already holds the typed values: the window's run, traverse-sheet and the
// sheet's what-ifs. The window's order lives here and nowhere else.

#include <cstddef>
#include <vector>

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

// The whole run on a record whose texts are all typed (the arrays created,
// Xa … Yb, TaTyped, TbTyped, the names, angles and sides), in the window's
// order: start data, station by station, B's angle, the closure, K and the
// totals. `observed`, when given, receives the angles as observed (before
// their correction). Throws RunFailure with the window's message.
void ComputeTypedRecord(TraverseRecord& record, FieldSink& ui,
                        std::vector<double>* observed = nullptr);

// A traverse already computed, as numbers: for recomputing it with one
// observation changed.
struct ObservedTraverse {
  double xa = 0, ya = 0, xb = 0, yb = 0;
  double ta_deg = 0, tb_deg = 0;
  std::vector<double> angles_deg;  // N + 1 observed left angles
  std::vector<double> sides_m;     // N + 1; [0] unused
};

struct Closures {
  double fb_sec = 0;
  double m = 0;  // K = 1/M, +infinity for an exact closure
};

// fβ and K of `traverse` with angle `index` (seconds) or side `index` (mm)
// corrected by `correction`, through the window's functions in its order.
// Throws RunFailure as the computation would.
Closures ClosuresWithCorrection(const ObservedTraverse& traverse, bool angle, std::size_t index,
                                double correction);

}  // namespace traverse
