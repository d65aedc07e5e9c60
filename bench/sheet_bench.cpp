// traverse-sheet at 10^3 to 10^6 stations: the field book read from memory,
// the table computed, the CSV or JSON written to nowhere.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <istream>
#include <ostream>
#include <sstream>
#include <streambuf>
#include <string>

#include "bench/field_book_text.h"
#include "bench/per_side.h"
#include "bench/stream_buffers.h"
#include "book/blunder_check.h"
#include "book/field_book.h"
#include "book/sheet_table.h"
#include "sheet/csv_sheet.h"
#include "sheet/json_sheet.h"
#include "sheet/text_sheet.h"

namespace traverse::bench {
namespace {

template <void (*Write)(const SheetTable&, std::ostream&, const WriteProgress&)>
void SheetToFormat(benchmark::State& state, bool rigorous) {
  const auto n = static_cast<std::size_t>(state.range(0));
  const std::string book = FieldBookText(n);
  DiscardingBuffer discard;
  std::ostream out(&discard);
  SheetOptions options;
  options.rigorous = rigorous;
  for (auto _ : state) {
    StringViewBuffer source(book);
    std::istream in(&source);
    const SheetTable table = ComputeSheet(ReadFieldBook(in, "bench", nullptr, book.size()), options);
    if (rigorous && !table.rigorous) {
      state.SkipWithError("the least squares did not adjust the generated traverse");
      break;
    }
    Write(table, out, nullptr);
  }
  CountSides(state, n);
}

void BM_SheetCsv(benchmark::State& state) { SheetToFormat<WriteCsvSheet>(state, true); }
void BM_SheetJson(benchmark::State& state) { SheetToFormat<WriteJsonSheet>(state, true); }
// The default output: the aligned text of both tables.
void BM_SheetText(benchmark::State& state) { SheetToFormat<WriteTextSheet>(state, true); }
// The classical table alone: the difference to BM_SheetCsv is the 严密平差 block.
void BM_SheetCsvClassical(benchmark::State& state) { SheetToFormat<WriteCsvSheet>(state, false); }

// The 粗差检查 block on a computed table, shown as --blunders asks: the two
// classical localisations and a what-if for each suspect, each of which runs
// the classical computation again. Its cost at 10^6 sides is what the block
// adds to a sheet (the redundancy numbers are in BM_SheetCsv's least squares).
void BM_SheetBlunderCheck(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  const std::string book = FieldBookText(n);
  StringViewBuffer source(book);
  std::istream in(&source);
  SheetOptions options;
  options.blunders = true;
  SheetTable table = ComputeSheet(ReadFieldBook(in, "bench", nullptr, book.size()), options);
  for (auto _ : state) {
    table.blunders = CheckBlunders(table.points, table.summary, nullptr, nullptr, options);
    benchmark::DoNotOptimize(table.blunders.what_ifs.data());
  }
  state.counters["what_ifs"] = static_cast<double>(table.blunders.what_ifs.size());
  CountSides(state, n);
}

// Wall time: the outputs are formatted on two threads.
BENCHMARK(BM_SheetCsv)->Apply(SideCounts)->UseRealTime();
BENCHMARK(BM_SheetJson)->Apply(SideCounts)->UseRealTime();
BENCHMARK(BM_SheetText)->Apply(SideCounts)->UseRealTime();
BENCHMARK(BM_SheetCsvClassical)->Apply(SideCounts)->UseRealTime();
BENCHMARK(BM_SheetBlunderCheck)->Apply(SideCounts);

}  // namespace
}  // namespace traverse::bench
