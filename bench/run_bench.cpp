// A whole Compute run as traverse-replay makes it: every answer read from a
// script, every prompt, echo and result written to a transcript that is then
// thrown away.

#include <benchmark/benchmark.h>

#include <istream>
#include <ostream>
#include <streambuf>
#include <string>

#include "bench/per_side.h"
#include "bench/stream_buffers.h"
#include "script/scripted_run.h"
#include "support/generated_traverse.h"

namespace traverse::bench {
namespace {

void BM_ScriptedRun(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  const std::string script = test::AnswerScript(n);
  DiscardingBuffer discard;
  std::ostream transcript(&discard);

  for (auto _ : state) {
    StringViewBuffer source(script);
    std::istream answers(&source);
    if (Replay(answers, transcript) != ReplayEnd::kEnd) {
      state.SkipWithError("the generated run did not reach its last result");
      break;
    }
  }
  CountSides(state, n);
}
BENCHMARK(BM_ScriptedRun)->Apply(SideCounts);

}  // namespace
}  // namespace traverse::bench
