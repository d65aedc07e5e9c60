#pragma once
// The 严密平差 block of a sheet: least squares on the same observations.

#include "book/sheet_table.h"

namespace traverse {

// Fills table.rigorous from the classical table, or table.rigorous_failure
// with the reason the geometry cannot be adjusted. Never throws.
void AddRigorousBlock(SheetTable& table, const SheetOptions& options);

// σ of the angles and sides the block uses: the options', else the grade's
// angle standard error, else 6″; sides 3 mm + 2 ppm.
double SigmaAngleSec(const SheetOptions& options);
DistanceSigma SigmaDistance(const SheetOptions& options);

}  // namespace traverse
