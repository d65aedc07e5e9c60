#pragma once
// Why a least-squares adjustment (or the reading of its standard errors)
// could not be made, as a problem (base/problem.h) for the edge to word.
// The classical result does not depend on it.

#include <stdexcept>
#include <utility>

#include "base/problem.h"

namespace traverse {

class RigorousFailure : public std::runtime_error {
 public:
  explicit RigorousFailure(Problem problem)
      : std::runtime_error("rigorous adjustment problem"), problem_(std::move(problem)) {}
  const Problem& problem() const { return problem_; }

 private:
  Problem problem_;
};

}  // namespace traverse
