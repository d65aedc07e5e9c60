#pragma once
// Work on the points of a long traverse split over the cores, for the steps
// whose points are independent of each other (a sine and cosine per side);
// the sums that follow stay on one thread in their order, so every double is
// the one a single thread computes.

#include <algorithm>
#include <cstddef>
#include <system_error>
#include <thread>
#include <vector>

namespace traverse {

// Below this many points a second thread costs more than it saves.
constexpr std::size_t kParallelPoints = 1 << 15;

// f(begin, end) on [0, n), the calling thread taking the first part; f must
// not throw. Where no thread can be started, all of it on the calling thread.
// (The web build's threads run at once when started: f must not wait for
// another part.)
template <typename F>
void OnEveryCore(std::size_t n, const F& f) {
  const unsigned cores = std::thread::hardware_concurrency();
  const std::size_t parts = n < kParallelPoints ? 1 : std::clamp<std::size_t>(cores == 0 ? 2 : cores, 1, 8);
  std::vector<std::thread> others;
  std::size_t started = parts;
  for (std::size_t t = 1; t < parts; ++t) {
    try {
      others.emplace_back(f, n * t / parts, n * (t + 1) / parts);
    } catch (const std::system_error&) {
      started = t;
      break;
    }
  }
  f(0, n / parts);
  if (started < parts) f(n * started / parts, n);
  for (std::thread& t : others) t.join();
}

}  // namespace traverse
