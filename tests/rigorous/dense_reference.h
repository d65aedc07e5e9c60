#pragma once
// The textbook parametric adjustment, dense and slow, as the yardstick for the
// linear-time solver: unknowns X, Y of points 1..N-1, Gauss-Newton on the full
// normal equations, covariance as the full inverse of the normal matrix.

#include <vector>

#include "rigorous/traverse_observations.h"

namespace traverse::test {

struct DenseResult {
  std::vector<double> x, y;             // points 0..N
  std::vector<double> sxx, syy, sxy;    // covariance, m², points 0..N (0 at A and B)
  std::vector<double> angleResidualSec; // 0..N
  std::vector<double> sideResidualMm;   // [k - 1] for side k
  std::vector<double> angleRedundancy;  // 0..N
  std::vector<double> sideRedundancy;   // [k - 1] for side k
  double vtpv = 0;
};

// Starts from in.X0/Y0.
DenseResult DenseAdjust(const RigorousInput& in);

}  // namespace traverse::test
