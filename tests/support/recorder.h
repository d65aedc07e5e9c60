#pragma once
// Runs RunComputation against a window that records what it was shown. The
// answers are handed over as they are, byte for byte: no line splitting
// stands between them and the run.

#include <cstddef>
#include <string>
#include <vector>

#include "script/scripted_run.h"
#include "support/transcript.h"

namespace traverse::test {

struct RecordedRun : Transcript {
  ReplayEnd end = ReplayEnd::kEnd;  // ended as traverse-replay would have
  std::size_t prompts = 0;  // counted even where the prompts are not kept
};

// Takes the field texts and keeps none: for a computation whose texts are
// another test's concern.
class NoFields : public FieldSink {
 public:
  void SetFieldText(Field, const std::string&) override {}
};

// Keeps every event.
RecordedRun RunAnswers(const std::vector<std::string>& answers);

// For runs too long to keep: the number of prompts and the last text of each
// field.
RecordedRun RunGenerated(AnswerSource answers);

}  // namespace traverse::test
