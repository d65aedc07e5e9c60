#pragma once
// The text of a side's standard error, as the option --sigma-distance takes it.

#include <string_view>

#include "rigorous/observation_sigma.h"

namespace traverse {

// "A+B" or "Amm+Bppm" (units in either case, blanks around the parts and the
// full-width ＋ allowed; each number read like a typed value: "３+２", "1.5+1").
// A and B are finite, >= 0 and not both 0. Throws RigorousFailure with a
// Chinese message quoting the text otherwise.
DistanceSigma ParseSigmaDistance(std::string_view text);

}  // namespace traverse
