// traverse-sheet stage by stage at 10^3 to 10^6 stations, so that a
// regression names its stage: the field book read from memory, the classical
// table, the least squares, the printed table's whole counts and each writer
// from one computed table (the 粗差检查 block: BM_SheetBlunderCheck).

#include <benchmark/benchmark.h>

#include <cstdio>
#include <istream>
#include <memory>
#include <ostream>
#include <string>
#include <unistd.h>

#include "bench/field_book_text.h"
#include "bench/per_side.h"
#include "bench/stream_buffers.h"
#include "book/field_book.h"
#include "book/rigorous_block.h"
#include "book/sheet_table.h"
#include "sheet/csv_sheet.h"
#include "sheet/html_sheet.h"
#include "sheet/json_sheet.h"
#include "sheet/printed_table.h"
#include "sheet/svg_sketch.h"
#include "sheet/text_sheet.h"
#include "xlsx/xlsx_sheet.h"

namespace traverse::bench {
namespace {

FieldBook BookOf(const std::string& text) {
  StringViewBuffer source(text);
  std::istream in(&source);
  return ReadFieldBook(in, "bench", nullptr, text.size());
}

// One table with the 严密平差 block at a time: the writers of one size share
// it, and a million points are not held twice.
const SheetTable& TableOf(std::size_t n) {
  static std::size_t made = 0;
  static std::unique_ptr<SheetTable> table;
  if (made != n || !table) {
    table.reset();
    table = std::make_unique<SheetTable>(ComputeSheet(BookOf(FieldBookText(n)), SheetOptions()));
    made = n;
  }
  return *table;
}

void BM_StageRead(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  const std::string text = FieldBookText(n);
  for (auto _ : state) {
    const FieldBook book = BookOf(text);
    benchmark::DoNotOptimize(book.stations.data());
  }
  CountSides(state, n);
}

// The window's computation and the table, with the 粗差检查's localisation
// (not shown, so without what-ifs); no least squares.
void BM_StageTable(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  const FieldBook book = BookOf(FieldBookText(n));
  SheetOptions options;
  options.rigorous = false;
  for (auto _ : state) {
    const SheetTable table = ComputeSheet(book, options);
    benchmark::DoNotOptimize(table.points.data());
  }
  CountSides(state, n);
}

void BM_StageLeastSquares(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  SheetOptions options;
  options.rigorous = false;
  SheetTable table = ComputeSheet(BookOf(FieldBookText(n)), options);
  for (auto _ : state) {
    RigorousOutcome outcome =
        AdjustTable(table.points, table.summary, SigmaAngleSec(SheetOptions()), SigmaDistance(SheetOptions()));
    benchmark::DoNotOptimize(outcome);
    if (!outcome.block) {
      state.SkipWithError("the least squares did not adjust the generated traverse");
      break;
    }
  }
  CountSides(state, n);
}

// The whole counts the text, HTML, PDF and .xlsx print, every point once.
void BM_StagePrintedTable(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  const SheetTable& table = TableOf(n);
  for (auto _ : state) {
    const PrintedTable printed(table);
    long long sum = 0;
    for (std::size_t k = 0; k < table.points.size(); ++k) sum += printed.Point(k).x;
    benchmark::DoNotOptimize(sum);
  }
  CountSides(state, n);
}

template <void (*Write)(const SheetTable&, std::ostream&, const WriteProgress&)>
void Streamed(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  const SheetTable& table = TableOf(n);
  DiscardingBuffer discard;
  std::ostream out(&discard);
  for (auto _ : state) Write(table, out, nullptr);
  CountSides(state, n);
}

template <void (*Write)(const SheetTable&, std::ostream&)>
void StreamedWhole(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  const SheetTable& table = TableOf(n);
  DiscardingBuffer discard;
  std::ostream out(&discard);
  for (auto _ : state) Write(table, out);
  CountSides(state, n);
}

void BM_WriteCsv(benchmark::State& state) { Streamed<WriteCsvSheet>(state); }
void BM_WriteJson(benchmark::State& state) { Streamed<WriteJsonSheet>(state); }
void BM_WriteText(benchmark::State& state) { Streamed<WriteTextSheet>(state); }
void BM_WriteHtml(benchmark::State& state) { StreamedWhole<WriteHtmlSheet>(state); }
void BM_WriteSvg(benchmark::State& state) { StreamedWhole<WriteSvgSketch>(state); }

// A file of its own; the workbook takes at most 50,000 sides.
void BM_WriteXlsx(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  const SheetTable& table = TableOf(n);
  const std::string path = "/tmp/traverse-bench-" + std::to_string(getpid()) + ".xlsx";
  for (auto _ : state) WriteXlsxSheet(table, path);
  std::remove(path.c_str());
  CountSides(state, n);
}

BENCHMARK(BM_StageRead)->Apply(SideCounts);
// The table and the least squares compute their sines and cosines (and the
// table its sides and angles) on every core: wall time, and the CPU time of
// all threads.
BENCHMARK(BM_StageTable)->Apply(SideCounts)->UseRealTime()->MeasureProcessCPUTime();
BENCHMARK(BM_StageLeastSquares)->Apply(SideCounts)->UseRealTime()->MeasureProcessCPUTime();
BENCHMARK(BM_StagePrintedTable)->Apply(SideCounts);
// The stream writers format on every core: wall time, and the CPU time of
// all threads, which a busy machine disturbs least.
BENCHMARK(BM_WriteCsv)->Apply(SideCounts)->UseRealTime()->MeasureProcessCPUTime();
BENCHMARK(BM_WriteJson)->Apply(SideCounts)->UseRealTime()->MeasureProcessCPUTime();
BENCHMARK(BM_WriteText)->Apply(SideCounts)->UseRealTime()->MeasureProcessCPUTime();
BENCHMARK(BM_WriteHtml)->Apply(SideCounts);
BENCHMARK(BM_WriteSvg)->Apply(SideCounts);
BENCHMARK(BM_WriteXlsx)->RangeMultiplier(10)->Range(1000, 10000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace traverse::bench
