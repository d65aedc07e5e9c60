#pragma once
// The generated field book of the sheet and book benchmarks.

#include <cmath>
#include <cstdio>
#include <cstddef>
#include <string>

#include "base/pi.h"

namespace traverse::bench {

// A traverse turning 0.36° a station, so that it winds round a circle of some
// 40 km instead of running off for thousands of kilometres: sides of 150 to
// 350 m, angles a few seconds apart, B placed a few centimetres off where the
// observations lead. Every closure is an ordinary one and the least squares
// converge in a few iterations.
inline std::string FieldBookText(std::size_t n) {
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
      x += side * std::cos(azimuth * kPi / 180);
      y += side * std::sin(azimuth * kPi / 180);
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

}  // namespace traverse::bench
