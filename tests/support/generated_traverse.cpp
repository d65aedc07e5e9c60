#include "support/generated_traverse.h"

#include <cstdio>

namespace traverse::test {

StartAnswers GeneratedStart(std::size_t n) {
  return {std::to_string(n), "1000.000", "2000.000", "3541.276", "5712.904", "45.3000", "186.4530"};
}

StationAnswers GeneratedStation(std::size_t k) {
  // Co-prime strides spread degrees, minutes and seconds over their ranges.
  char angle[16];
  std::snprintf(angle, sizeof angle, "%zu.%02zu%02zu", 170 + k % 20, (k * 7) % 60, (k * 13) % 60);
  char side[16];
  const std::size_t s = k + 1;
  std::snprintf(side, sizeof side, "%zu.%03zu", 150 + (s * 37) % 200, (s * 101) % 1000);
  return {"P" + std::to_string(k), angle, side};
}

std::string AnswerScript(std::size_t n) {
  AnswerStream answers(GeneratedStart(n), n, GeneratedStation);
  std::string script;
  script.reserve(40 * AnswerCount(n));
  while (std::optional<std::string> answer = answers()) {
    script += *answer;
    script += '\n';
  }
  return script;
}

}  // namespace traverse::test
