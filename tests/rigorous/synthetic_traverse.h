#pragma once
// Traverses whose true points are known: the observations are computed from
// the points with the classical conventions (adjust/azimuth.h), then given
// reproducible noise.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "rigorous/traverse_observations.h"

namespace traverse::test {

enum class Shape {
  kStraight,  // every side on one azimuth: all inner angles 180°
  kZigzag,    // azimuths 45° and 135° alternately
  kLoop,      // the azimuth turns by 360°/N: B lands back near A
  kSpike,     // out and almost straight back: angles near 0° and near 360°
};

struct TraverseCase {
  const char* name;
  std::size_t n;
  Shape shape;
  std::vector<double> sideCycle;  // side lengths in metres, repeated along the traverse
  std::uint32_t seed;             // 0: no noise
  double noiseAngleSec = 6, noiseMm = 3;  // standard deviations of the noise
};

struct Synthetic {
  std::vector<double> x, y;  // true points 0..N
  RigorousInput input;       // observations; X0/Y0 are the true points
};

Synthetic MakeTraverse(const TraverseCase& c);

// The same traverse run from B to A: points reversed, Ta and Tb swapped, every
// angle 360° - β, the sides in reverse order.
RigorousInput Reversed(const RigorousInput& in);

}  // namespace traverse::test
