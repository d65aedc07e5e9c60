#pragma once
// The words of every problem (base/problem.h) as the user reads them: one
// table, used by the model and everything above it. In the model because the
// sheet's table carries the 严密平差's failure as words for every writer and
// for the window.

#include <string>

#include "base/problem.h"

namespace traverse {

// One Chinese message: what could not be done, which value and what to check.
std::string Wording(const Problem& problem);

}  // namespace traverse
