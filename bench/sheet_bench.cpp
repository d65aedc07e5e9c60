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

#include "bench/per_side.h"
#include "bench/stream_buffers.h"
#include "book/field_book.h"
#include "book/sheet_table.h"
#include "sheet/csv_sheet.h"
#include "sheet/json_sheet.h"
#include "sheet/text_sheet.h"

namespace traverse::bench {
namespace {

// A traverse turning 0.36° a station, so that it winds round a circle of some
// 40 km instead of running off for thousands of kilometres: sides of 150 to
// 350 m, angles a few seconds apart, B placed a few centimetres off where the
// observations lead. Every closure is an ordinary one and the least squares
// converge in a few iterations.
std::string FieldBookText(std::size_t n) {
  const double pi = std::acos(-1.0);
  std::string stations;
  double azimuth = 225, x = 0, y = 0;
  char line[96];
  for (std::size_t k = 0; k <= n; ++k) {
    const int sec = 36 + static_cast<int>((k * 7919) % 21) - 10;
    const double angle = 180 + 21 / 60.0 + sec / 3600.0;
    azimuth = std::fmod(azimuth + angle - 180 + 360, 360);
    const double side = 150 + static_cast<double>((k * 104729) % 200001) / 1000;
    if (k < n) {
      std::snprintf(line, sizeof line, "station,P%zu,180.21%02d,%.3f\n", k, sec, side);
      x += side * std::cos(azimuth * pi / 180);
      y += side * std::sin(azimuth * pi / 180);
    } else {
      std::snprintf(line, sizeof line, "station,B,180.21%02d\n", sec);
    }
    stations += line;
  }
  const int d = static_cast<int>(azimuth);
  const int m = static_cast<int>((azimuth - d) * 60);
  const int s = static_cast<int>((azimuth - d - m / 60.0) * 3600);
  std::snprintf(line, sizeof line, "start,0,0,45.0000\nend,%.3f,%.3f,%d.%02d%02d\n", x + 0.05,
                y - 0.04, d, m, s);
  return line + stations;
}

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

// Wall time: the outputs are formatted on two threads.
BENCHMARK(BM_SheetCsv)->Apply(SideCounts)->UseRealTime();
BENCHMARK(BM_SheetJson)->Apply(SideCounts)->UseRealTime();
BENCHMARK(BM_SheetText)->Apply(SideCounts)->UseRealTime();
BENCHMARK(BM_SheetCsvClassical)->Apply(SideCounts)->UseRealTime();

}  // namespace
}  // namespace traverse::bench
