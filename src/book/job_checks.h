#pragma once
// The checks of a job's traverses that need the options: the least squares
// (with the σ of the options and the book's settings) and the blunder check
// (with the grade's verdict), each traverse's as the connecting traverse's
// sheet has them.

#include <vector>

#include "book/classical_table.h"
#include "book/sheet_table.h"
#include "book/job.h"
#include "book/settings.h"

namespace traverse {

// Fills each traverse's `checks`; never throws but std::bad_alloc (a
// failure of the least squares is worded).
void CheckJob(Job& job, const SheetOptions& options);

}  // namespace traverse
