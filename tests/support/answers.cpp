#include "support/answers.h"

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <utility>

#include "support/data_files.h"

namespace traverse::test {
namespace {

// The answer at `index`, or nothing past the last one. An empty answer
// confirms a value or shows a listed point.
std::optional<std::string> AnswerAt(const StartAnswers& start, std::size_t sides,
                                    const AnswerStream::StationOf& station, std::size_t index) {
  if (index == kPointCountAnswer) return start.n;
  if (index < NameAnswer(0)) {
    if (index % 2 == 0) return std::string();  // a confirmation
    const std::string* values[] = {&start.xa, &start.ya, &start.xb, &start.yb, &start.ta, &start.tb};
    return *values[(index - 1) / 2];
  }
  if (index < AnswerCount(sides)) {
    if (index >= ListingAnswer(sides, 0)) return std::string();
    const std::size_t k = (index - NameAnswer(0)) / 5;
    const StationAnswers s = station(k);
    if (index == NameAnswer(k)) return s.name;
    if (index == AngleAnswer(k)) return s.angle;
    if (k < sides && index == SideAnswer(k + 1)) return s.side;
    return std::string();  // a confirmation
  }
  return std::nullopt;
}

}  // namespace

AnswerStream::StationOf TraverseAnswers::StationSource() const {
  return [this](std::size_t k) {
    return k < stations.size() ? stations[k] : StationAnswers{closingName, closingAngle, ""};
  };
}

std::vector<std::string> TraverseAnswers::Answers() const {
  const std::size_t sides = stations.size();
  const AnswerStream::StationOf station = StationSource();
  std::vector<std::string> answers;
  answers.reserve(AnswerCount(sides));
  for (std::size_t i = 0; i < AnswerCount(sides); ++i) {
    answers.push_back(*AnswerAt(*this, sides, station, i));
  }
  return answers;
}

std::vector<std::string> ReadAnswers(std::string_view script) { return Lines(script); }

std::vector<std::string> ReadAnswersFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::invalid_argument("cannot read " + path);
  std::ostringstream script;
  script << in.rdbuf();
  return ReadAnswers(script.str());
}

TraverseAnswers StationExample() {
  return {{"3", "1000", "2000", "258.486", "1644.722", "45.3000", "186.4530"},
          {{"A", "150.2000", "300"}, {"P1", "200.1015", "250.5"}, {"P2", "170.4530", "280.25"}},
          "B",
          "160.0010"};
}

AnswerStream::AnswerStream(StartAnswers start, std::size_t sides, StationOf station,
                           std::size_t stopAfter)
    : start_(std::move(start)), sides_(sides), station_(std::move(station)), stopAfter_(stopAfter) {}

std::optional<std::string> AnswerStream::operator()() {
  if (next_ == stopAfter_) return std::nullopt;
  std::optional<std::string> answer = AnswerAt(start_, sides_, station_, next_);
  if (answer) ++next_;
  return answer;
}

}  // namespace traverse::test
