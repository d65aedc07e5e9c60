// The least-squares cross-check at 10^3 to 10^6 stations: solution, residuals
// and every point's covariance. Its cost must grow linearly.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstddef>
#include <cstdint>

#include "base/pi.h"
#include "bench/per_side.h"
#include "rigorous/least_squares.h"

namespace traverse::bench {
namespace {

// Sides of 150 to 350 m turning 6° a station on average, so that the
// traverse winds round a circle of about 2.4 km and stays the size of a
// survey however many stations it has (a straight traverse of a million sides
// would be 200,000 km long, and a few seconds of closure there are kilometres).
// Angles a few seconds off their round values; B and Tb a few centimetres and
// seconds off where the observations lead: ordinary closures.
RigorousInput WindingObservations(std::size_t n) {
  RigorousInput in;
  in.Xa = 3512345.678;
  in.Ya = 487654.321;
  in.TaDeg = 45;
  in.AngleDeg.resize(n + 1);
  in.SideM.resize(n);
  in.X0.resize(n + 1);
  in.Y0.resize(n + 1);
  in.X0[0] = in.Xa;
  in.Y0[0] = in.Ya;
  double azimuth = in.TaDeg;
  for (std::size_t k = 0; k <= n; ++k) {
    const double seconds = static_cast<double>((k * 7919) % 21) - 10;
    in.AngleDeg[k] = (k % 2 == 0 ? 183 : 189) + seconds / 3600;
    azimuth = std::fmod(azimuth + in.AngleDeg[k] - (k == 0 ? 0 : 180) + 360, 360);
    if (k == n) break;
    const double side = 150 + static_cast<double>((k * 104729) % 200001) / 1000;
    in.SideM[k] = side;
    in.X0[k + 1] = in.X0[k] + side * std::cos(azimuth * kPi / 180);
    in.Y0[k + 1] = in.Y0[k] + side * std::sin(azimuth * kPi / 180);
  }
  in.Xb = in.X0[n] + 0.03;
  in.Yb = in.Y0[n] - 0.04;
  in.TbDeg = azimuth + 8.0 / 3600;
  return in;
}

void BM_RigorousAdjustment(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  const RigorousInput input = WindingObservations(n);
  int iterations = 0;
  for (auto _ : state) {
    const RigorousResult r = AdjustRigorously(input);
    iterations = r.Iterations;
    benchmark::DoNotOptimize(r.Vtpv);
    benchmark::ClobberMemory();
  }
  // Seconds per station beside the time per run: a linear cost keeps it flat.
  state.counters["per_station"] = benchmark::Counter(
      static_cast<double>(n), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.counters["linearisations"] = iterations;
}
BENCHMARK(BM_RigorousAdjustment)->Apply(SideCounts);

}  // namespace
}  // namespace traverse::bench
