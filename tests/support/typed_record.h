#pragma once
// Records as the entry operations leave them, for tests and benchmarks of the
// arithmetic without the dialogue.

#include <cstddef>

#include "adjust/traverse_record.h"
#include "support/answers.h"

namespace traverse::test {

// Constants, arrays, every typed text of `start` and of the stations, Ta and
// Tb in decimal degrees; the turning angles stay typed texts, as the first
// pass finds them. PointCount is `sides`, N the text typed for it.
TraverseRecord TypedRecord(const StartAnswers& start, std::size_t sides,
                           const AnswerStream::StationOf& station);
TraverseRecord TypedRecord(const TraverseAnswers& traverse);

// The generated traverse of n sides (support/generated_traverse.h) with every
// turning angle already in decimal degrees: ready for the whole adjustment.
TraverseRecord PreparedRecord(std::size_t n);

}  // namespace traverse::test
