// What the heights add to traverse-sheet at 10^3 to 10^6 stations: the
// generated book of sheet_bench.cpp with a known height at A and B and one
// levelled difference, or a trigonometric sight each way, per side; compare
// with BM_SheetCsv.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <istream>
#include <ostream>
#include <string>

#include "bench/field_book_text.h"
#include "bench/per_side.h"
#include "bench/stream_buffers.h"
#include "book/field_book.h"
#include "book/sheet_table.h"
#include "sheet/csv_sheet.h"

namespace traverse::bench {
namespace {

std::string PointName(std::size_t k, std::size_t n) {
  return k == n ? std::string("B") : "P" + std::to_string(k);
}

// `trig`: both directions of each side as a vertical angle over a horizontal
// distance; else one dh row.
std::string HeightBookText(std::size_t n, bool trig) {
  std::string book = FieldBookText(n);
  std::string rows = trig ? "distance,horizontal\n" : "";
  double sum = 0;
  char line[128];
  for (std::size_t k = 1; k <= n; ++k) {
    const double dh = static_cast<double>(static_cast<long long>((k * 7919) % 2001) - 1000) / 1000;
    sum += dh;
    const std::string from = PointName(k - 1, n), to = PointName(k, n);
    if (trig) {
      std::snprintf(line, sizeof line, "trig,%s,%s,0.%02d00,250,1.500,1.500\ntrig,%s,%s,-0.%02d00,250,1.500,1.500\n",
                    from.c_str(), to.c_str(), static_cast<int>(k % 30), to.c_str(), from.c_str(),
                    static_cast<int>(k % 30));
    } else {
      std::snprintf(line, sizeof line, "dh,%s,%s,%.3f\n", from.c_str(), to.c_str(), dh);
    }
    rows += line;
  }
  const std::size_t start_end = book.find("\nend,");
  const std::size_t end_end = book.find('\n', start_end + 1);
  std::snprintf(line, sizeof line, ",%.3f", 100 + sum + 0.01);
  book.insert(end_end, line);
  book.insert(start_end, ",100.000");
  return book + rows;
}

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
