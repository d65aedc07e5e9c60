#pragma once
// A problem as data: what is wrong (a code), where (a place) and the values
// its words need. The layer that finds it says no sentence; the words are
// chosen once, at the edge (book/messages.h), so no caller repairs them.

#include <cstddef>
#include <string>
#include <vector>

namespace traverse {

enum class ProblemCode {
  // The least-squares adjustment of the traverse cannot be made.
  kCountsMismatch,          // N sides need N + 1 angles and N + 1 points
  kNotFinite,               // `quantity` is not a finite number
  kSideNotPositive,         // observed side `side` is not above 0
  kStationsCoincide,        // approximate points `station` and the next at one place
  kEndsCoincide,            // the only side runs from A to a B at A
  kSigmaAngleNotPositive,
  kSigmaDistanceNegative,
  kSigmaAngleTooSmall,      // the angles' weight overflows
  kSideSigmaZero,           // side `side` has a standard error of 0
  kNormalsSingular,
  kStationSigmaSingular,    // point `station`'s precision
  kRedundancySingular,
  kNotConverged,            // args[0]: the iterations made
  kOnlySideAway,            // N = 1: the only side turned away from B
  kSideReversed,            // adjusted side `side` turned against its observation
  kSideCollapsed,           // adjusted side `side` shrank to nothing
  // A distance standard error typed as text: args[0] is the text.
  kSigmaDistanceBothZero,
  kSigmaDistanceForm,
  // The least-squares adjustment of heights cannot be made.
  kHeightNoSide,
  kHeightKnownNotFinite,
  kHeightObservationOffRoute,     // observation `observation`'s side
  kHeightObservationNotFinite,
  kHeightObservationSigma,        // not above 0
  kHeightSideUnobserved,          // side `side`
  kHeightOutOfRange,
};

// Which value a kNotFinite names.
enum class Quantity {
  kNone,
  kStartX,
  kStartY,
  kEndX,
  kEndY,
  kStartAzimuth,
  kEndAzimuth,
  kAngle,                // at `station`
  kSide,                 // `side`
  kApproximateX,         // of `station`
  kApproximateY,
  kSigmaAngle,
  kSigmaDistanceFixed,
  kSigmaDistanceScale,
  kEndMinusStartX,
  kEndMinusStartY,
  kSideSigma,            // of `side`
  kComputedEnd,
  kNormalSolution,
  kCoordinateCorrection,
  kStationSigma,         // of `station`
  kStandardisedResidual,
  kTraverseLength,
  kResult,
};

// Where, as far as the finder knows; numbers count from 1, 0 is "not said".
struct ProblemPlace {
  std::string file;  // as the user named it
  std::size_t line = 0;
  std::size_t column = 0;
  std::size_t station = 0;
  std::size_t side = 0;
  std::size_t observation = 0;
};

struct Problem {
  ProblemCode code = ProblemCode::kCountsMismatch;
  Quantity quantity = Quantity::kNone;
  ProblemPlace place;
  std::vector<std::string> args;  // typed texts and counts, unquoted
};

}  // namespace traverse
