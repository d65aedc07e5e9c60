#pragma once
// The a-priori standard errors of a traverse's observations, and the values
// taken when neither the user nor a grade gives them.
//
// 6″ is the class of the DJ6 theodolite with which most 图根 and 三级
// traverses are still measured; 3 mm + 2 ppm is what the data sheet of an
// ordinary total station's rangefinder states. Both err on the careful side
// for better instruments: a too-large σ only weakens the tests.

namespace traverse {

constexpr double kDefaultSigmaAngleSec = 6;

// σ of a side of length s: a_mm + b_ppm × s / 1000 mm, added linearly as
// instrument data sheets state it. Both >= 0, not both 0.
struct DistanceSigma {
  double a_mm = 3;
  double b_ppm = 2;
};

}  // namespace traverse
