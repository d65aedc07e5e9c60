#pragma once
// The 严密平差 block of a sheet: least squares on the same observations.

#include <optional>
#include <string>
#include <vector>

#include "book/classical_table.h"
#include "rigorous/least_squares.h"
#include "rigorous/observation_sigma.h"
#include "survey/traverse_forms.h"

namespace traverse {

// The solver's result as it returned it (rigorous/least_squares.h): per
// point 0..N, A and B fixed with standard errors 0, differences rigorous -
// classical in mm, residuals adjusted - observed.
struct RigorousBlock {
  double sigma_angle_sec = kDefaultSigmaAngleSec;  // a-priori σ used
  DistanceSigma sigma_distance;
  RigorousResult result;
};

// The block, or why the geometry cannot be adjusted (Chinese); exactly one
// of them.
struct RigorousOutcome {
  std::optional<RigorousBlock> block;
  std::string failure;
};

// Least squares on the observed angles and sides of the classical table,
// started from its coordinates. Never throws: the classical sheet stands
// whatever happens here.
RigorousOutcome AdjustTable(const std::vector<SheetPoint>& points, const SheetSummary& summary,
                            double sigma_angle_sec, const DistanceSigma& sigma_distance);

// The same for a traverse of any form with a redundant observation, started
// from its classical coordinates (the unoriented form's after the turn onto
// the chord). Not for 支导线: it has none, and the outcome says so.
RigorousOutcome AdjustForm(const FormObservations& observations, const FormResult& classical,
                           double sigma_angle_sec, const DistanceSigma& sigma_distance);

}  // namespace traverse
