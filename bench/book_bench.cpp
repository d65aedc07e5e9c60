// traverse-book: one edit of an angle to new results, and opening a book, at
// 10^4 and 10^5 stations.

#include <benchmark/benchmark.h>

#include <sstream>
#include <string>
#include <utility>

#include "bench/field_book_text.h"
#include "bench/per_side.h"
#include "edit/edit_book.h"
#include "sheet/sheet_rows.h"
#include "sheet/sketch_drawing.h"

namespace traverse::bench {
namespace {

// What the window shows of a table at once: the first screen of its rows.
constexpr std::size_t kVisibleRows = 50;

EditBook Open(const std::string& text) {
  std::istringstream in(text);
  return ReadEditBook(in, "bench");
}

// Everything the window does for one state of the book: the copy handed to
// the worker, the checks, the computation with the least squares, the sketch's
// drawing and the rows the table view asks for.
std::size_t Results(const EditBook& book, benchmark::State& state) {
  EditBook copy = book;
  const BookResult result = EvaluateBook(std::move(copy));
  if (!result.Ok() || !result.table.rigorous) {
    state.SkipWithError("the generated book did not compute");
    return 0;
  }
  const SketchDrawing sketch = DrawSketch(SketchInputOf(result.table));
  const SheetRows rows(result.table);
  SheetRow row;
  for (std::size_t r = 0; r < kVisibleRows && r < rows.size(); ++r) rows.Fill(r, row);
  return sketch.primitives.size() + row[0].size();
}

void BM_BookEdit(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  EditBook book = Open(FieldBookText(n));
  const std::size_t at = n / 2;
  const std::string angles[] = {book.rows[at].cells[1], "180.2101"};
  std::size_t k = 0;
  for (auto _ : state) {
    // The edit as the grid makes it: one row replaced.
    EditRow edited = book.rows[at];
    edited.cells[1] = angles[++k % 2];
    ReplaceRows(book, at, 1, {std::move(edited)});
    benchmark::DoNotOptimize(Results(book, state));
  }
  CountSides(state, n);
}

void BM_BookOpen(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  const std::string text = FieldBookText(n);
  for (auto _ : state) {
    const EditBook book = Open(text);
    benchmark::DoNotOptimize(Results(book, state));
  }
  CountSides(state, n);
}

// What the interface thread pays after each edit: the copy of the book
// handed to the worker.
void BM_BookSnapshot(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  const EditBook book = Open(FieldBookText(n));
  for (auto _ : state) {
    EditBook snapshot = book;
    benchmark::DoNotOptimize(snapshot.rows.size());
  }
  CountSides(state, n);
}

BENCHMARK(BM_BookEdit)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BookSnapshot)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BookOpen)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace traverse::bench
