// What the heights add to traverse-sheet at 10^3 to 10^6 stations: the
// generated book of sheet_bench.cpp with a known height at A and B and one
// levelled difference, or a trigonometric sight each way, per side; compare
// with BM_SheetCsv.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <istream>
#include <ostream>
#include <string>

#include "bench/height_book_text.h"
#include "bench/per_side.h"
#include "bench/stream_buffers.h"
#include "book/field_book.h"
#include "book/sheet_table.h"
#include "sheet/csv_sheet.h"

namespace traverse::bench {
namespace {

void SheetCsvWithHeights(benchmark::State& state, bool trig) {
  const auto n = static_cast<std::size_t>(state.range(0));
  const std::string book = HeightBookText(n, trig);
  DiscardingBuffer discard;
  std::ostream out(&discard);
  const SheetOptions options;
  for (auto _ : state) {
    StringViewBuffer source(book);
    std::istream in(&source);
    const SheetTable table = ComputeSheet(ReadFieldBook(in, "bench", nullptr, book.size()), options);
    if (!table.heights) {
      state.SkipWithError(("the heights were not computed: " + table.heights_failure).c_str());
      break;
    }
    WriteCsvSheet(table, out, nullptr);
  }
  CountSides(state, n);
}

void BM_SheetCsvLevelledHeights(benchmark::State& state) { SheetCsvWithHeights(state, false); }
void BM_SheetCsvTrigHeights(benchmark::State& state) { SheetCsvWithHeights(state, true); }

BENCHMARK(BM_SheetCsvLevelledHeights)->Apply(SideCounts)->UseRealTime();
BENCHMARK(BM_SheetCsvTrigHeights)->Apply(SideCounts)->UseRealTime();

}  // namespace
}  // namespace traverse::bench
