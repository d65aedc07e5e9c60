#pragma once
// The 粗差检查 block of a sheet: which angle or side to measure again.

#include "book/sheet_table.h"

namespace traverse {

// Fills table.blunders from the classical table and, when present, the
// least-squares block; needs the verdict and the rigorous block in place.
// O(N), plus one classical recomputation per what-if when shown. Never throws
// but std::bad_alloc.
void AddBlunderCheck(SheetTable& table, const SheetOptions& options);

// The closures of the table's observations with one of them corrected by
// `correction` (seconds for an angle, millimetres for a side), through the
// window's own functions. Throws RunFailure as the computation would.
WhatIf ClosuresAfterCorrection(const SheetTable& table, const Observation& observation,
                               double correction);

}  // namespace traverse
