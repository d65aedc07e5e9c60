// The traverse forms at 10^5 stations, and a job of 1,000 traverses of 10
// stations with its 控制点成果表 and CASS file.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <sstream>
#include <string>
#include <vector>

#include "base/pi.h"
#include "bench/per_side.h"
#include "book/control_table.h"
#include "book/field_book.h"
#include "book/job.h"
#include "book/job_checks.h"
#include "book/rigorous_block.h"
#include "survey/traverse_forms.h"
#include "sheet/cass_dat.h"
#include "sheet/job_sheet.h"

namespace traverse::bench {
namespace {

// A winding traverse of `sides` sides of 150 to 350 m, angles 170° to 190°;
// a closed one turns 360° over its polygon and ends at A (its last side is
// whatever closes the loop, its angles nearly a regular polygon's).
FormObservations Generated(TraverseForm form, std::size_t sides) {
  FormObservations obs;
  obs.form = form;
  obs.xa = 3456000;
  obs.ya = 512000;
  obs.ta_deg = 225.5;
  obs.angle_deg.assign(sides + 1, 0.0);
  obs.side_m.assign(sides + 1, 0.0);
  const double polygon = 180 - 360.0 / static_cast<double>(sides);
  for (std::size_t i = 0; i <= sides; ++i) {
    obs.angle_deg[i] = form == TraverseForm::kClosed && i > 0 ? 360 - polygon + (i % 2 ? 1e-3 : -1e-3)
                                                             : 170 + static_cast<double>((i * 7) % 20);
  }
  double x = obs.xa, y = obs.ya, a = obs.ta_deg + 180;
  for (std::size_t k = 1; k <= sides; ++k) {
    a = std::fmod(a + obs.angle_deg[k - 1] + 180, 360.0);
    obs.side_m[k] = 150 + static_cast<double>((k * 37) % 200);
    x += obs.side_m[k] * std::cos(a * kRadPerDeg);
    y += obs.side_m[k] * std::sin(a * kRadPerDeg);
  }
  obs.xb = x + 0.03;
  obs.yb = y - 0.02;
  obs.tb_deg = std::fmod(a + obs.angle_deg[sides] + 180, 360.0);
  return obs;
}

void BM_Form(benchmark::State& state, TraverseForm form) {
  const FormObservations obs = Generated(form, static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    const FormResult r = ComputeForm(obs);
    benchmark::DoNotOptimize(r.x.back());
  }
  CountSides(state, obs.side_m.size() - 1);
}
BENCHMARK_CAPTURE(BM_Form, connecting, TraverseForm::kConnecting)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Form, closed, TraverseForm::kClosed)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Form, start_oriented, TraverseForm::kStartOriented)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Form, unoriented, TraverseForm::kUnoriented)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Form, open, TraverseForm::kOpen)->Arg(100000)->Unit(benchmark::kMillisecond);

// The least squares of a form, started from its classical coordinates as
// the sheet starts it: O(N), the closed loop's per side within a little of
// the connecting traverse's.
void BM_FormLeastSquares(benchmark::State& state, TraverseForm form) {
  FormObservations obs = Generated(form, static_cast<std::size_t>(state.range(0)));
  if (form == TraverseForm::kClosed) {
    // A loop that closes within millimetres and winds as the connecting
    // traverse does (about half a degree a side, some 25 km across): the
    // generated loop of unequal sides misses A by far more than any least
    // squares accepts, and one of 20,000 km would measure its rounding.
    const std::size_t sides = obs.side_m.size() - 1;
    const double turns = std::max(1.0, std::floor(static_cast<double>(sides) / 800));
    for (std::size_t k = 1; k <= sides; ++k) {
      obs.side_m[k] = 200 + (k % 2 ? 0.002 : -0.002);
      obs.angle_deg[k] = 180 + 360 * turns / static_cast<double>(sides) + (k % 2 ? 1e-3 : -1e-3);
    }
  }
  const FormResult classical = ComputeForm(obs);
  for (auto _ : state) {
    const RigorousOutcome outcome = AdjustForm(obs, classical, 6, DistanceSigma{});
    if (!outcome.block) state.SkipWithError(outcome.failure.c_str());
    benchmark::DoNotOptimize(outcome.block);
  }
  CountSides(state, obs.side_m.size() - 1);
}
BENCHMARK_CAPTURE(BM_FormLeastSquares, connecting, TraverseForm::kConnecting)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FormLeastSquares, closed, TraverseForm::kClosed)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FormLeastSquares, start_oriented, TraverseForm::kStartOriented)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FormLeastSquares, unoriented, TraverseForm::kUnoriented)->Arg(100000)->Unit(benchmark::kMillisecond);

// 1,000 traverses of 10 stations, each form in turn, then the table and
// the CASS file of all their points.
void BM_Job(benchmark::State& state) {
  const std::size_t count = static_cast<std::size_t>(state.range(0));
  const TraverseForm forms[] = {TraverseForm::kConnecting, TraverseForm::kClosed,
                                TraverseForm::kStartOriented, TraverseForm::kUnoriented,
                                TraverseForm::kOpen};
  std::vector<FormObservations> job;
  for (std::size_t t = 0; t < count; ++t) job.push_back(Generated(forms[t % 5], 10));
  KnownPointTable known;
  known.Add({"GP1", 3456000, 512000, 45.0, 0});
  for (auto _ : state) {
    std::vector<ComputedPoints> computed;
    computed.reserve(count);
    for (std::size_t t = 0; t < count; ++t) {
      const FormResult r = ComputeForm(job[t]);
      ComputedPoints points{"导线 " + std::to_string(t + 1), "图根", {}, r.x, r.y, {}};
      for (std::size_t i = 0; i < r.x.size(); ++i) {
        points.names.push_back("T" + std::to_string(t) + "-" + std::to_string(i));
      }
      computed.push_back(std::move(points));
    }
    const std::vector<ControlPointRow> rows = BuildControlTable(known, computed);
    std::ostringstream dat;
    WriteCassDat(rows, dat);
    benchmark::DoNotOptimize(dat.str().size());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Job)->Arg(1000)->Unit(benchmark::kMillisecond);

// The whole way of a job book: 1,000 closed decagons of 100 m sides, each
// from its own known point oriented on another, read, computed, and written
// with each traverse's least squares and blunder check, and written as the
// text sheets with the 控制点成果表 and the CASS file.
std::string JobBookText(std::size_t traverses) {
  std::string text;
  for (std::size_t t = 0; t < traverses; ++t) {
    const std::string id = std::to_string(t);
    const std::string x = std::to_string(3456000 + 2000 * t);
    text += "known,K" + id + "," + x + ",512000\nknown,B" + id + "," + x + ",511900\n";
  }
  for (std::size_t t = 0; t < traverses; ++t) {
    const std::string id = std::to_string(t);
    text += "traverse,closed\nstart,K" + id + ",B" + id + "\nstation,K" + id + ",90,100\n";
    for (int p = 1; p < 10; ++p) text += "station,P" + id + "-" + std::to_string(p) + ",144.0003,100.002\n";
    text += "station,K" + id + ",143.5958,\n";
  }
  return text;
}

void BM_JobBook(benchmark::State& state) {
  const std::string text = JobBookText(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    std::istringstream in(text);
    Job job = ComputeJob(ReadFieldBook(in, "bench"));
    CheckJob(job, SheetOptions{});
    std::ostringstream sheet, dat;
    WriteJobText(job, sheet);
    WriteCassDat(job.control, dat);
    benchmark::DoNotOptimize(sheet.str().size() + dat.str().size());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_JobBook)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace traverse::bench
