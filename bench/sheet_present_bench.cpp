// The sheet's sketch (SVG) and page (HTML) at 10^3 to 10^6 sides, written to
// nowhere from a table computed once.

#include <benchmark/benchmark.h>

#include <ostream>
#include <streambuf>

#include "bench/per_side.h"
#include "book/field_book.h"
#include "book/sheet_table.h"
#include "sheet/html_sheet.h"
#include "sheet/svg_sketch.h"
#include "support/generated_traverse.h"

namespace traverse::bench {
namespace {

class Nowhere : public std::streambuf {
 protected:
  int_type overflow(int_type c) override { return traits_type::not_eof(c); }
  std::streamsize xsputn(const char*, std::streamsize count) override { return count; }
};

SheetTable GeneratedTable(std::size_t n) {
  const test::StartAnswers start = test::GeneratedStart(n);
  FieldBook book{start.xa, start.ya, start.ta, start.xb, start.yb, start.tb, {}};
  for (std::size_t k = 0; k <= n; ++k) {
    const test::StationAnswers s = test::GeneratedStation(k);
    book.stations.push_back({s.name, s.angle, k < n ? s.side : std::string()});
  }
  SheetOptions options;
  options.rigorous = false;
  return ComputeSheet(std::move(book), options);
}

template <void (*Write)(const SheetTable&, std::ostream&)>
void Written(benchmark::State& state) {
  const std::size_t n = static_cast<std::size_t>(state.range(0));
  const SheetTable table = GeneratedTable(n);
  Nowhere nowhere;
  std::ostream out(&nowhere);
  for (auto _ : state) Write(table, out);
  CountSides(state, n);
}

void BM_SvgSketch(benchmark::State& state) { Written<WriteSvgSketch>(state); }
void BM_HtmlSheet(benchmark::State& state) { Written<WriteHtmlSheet>(state); }
BENCHMARK(BM_SvgSketch)->Apply(SideCounts);
BENCHMARK(BM_HtmlSheet)->Apply(SideCounts);

}  // namespace
}  // namespace traverse::bench
