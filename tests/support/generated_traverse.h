#pragma once
// A plausible traverse of any size for the benchmarks: stations with angles
// near a straight line and sides of 150 to 350 m, so that every run ends with
// its last result instead of a failure.

#include <cstddef>
#include <string>

#include "support/answers.h"

namespace traverse::test {

// A and B a few kilometres apart; the closure is whatever the generated
// stations give, which the adjustment handles like any other.
StartAnswers GeneratedStart(std::size_t n);

// Point k, k = 0..n: its name, its angle (DDD.MMSS, 170 to 189 degrees) and
// side k + 1 (metres, three decimals).
StationAnswers GeneratedStation(std::size_t k);

// The answers of one run with n sides, one answer per line.
std::string AnswerScript(std::size_t n);

}  // namespace traverse::test
