#pragma once
// The answers of a whole run, with every value confirmed at once (the empty
// answer after each value) and every point of the listing shown (the empty
// answer to each listing prompt), and where each of them stands.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace traverse::test {

// What is typed before the first station: N, then Xa, Ya, Xb, Yb, Ta, Tb.
struct StartAnswers {
  std::string n = "1";
  std::string xa = "1000", ya = "2000", xb = "1100", yb = "2000";
  std::string ta = "180", tb = "0";  // Ta = 180 turns the traverse to azimuth 0
};

// What is typed at point k: its name, the angle at it, and side k + 1 (none
// at B).
struct StationAnswers {
  std::string name, angle, side;
};

// The answers of a traverse too large to list, made one at a time as they are
// asked: `station(k)` gives point k, k = 0..sides. After `stopAfter` answers,
// or after the last, it has none.
class AnswerStream {
 public:
  using StationOf = std::function<StationAnswers(std::size_t k)>;
  static constexpr std::size_t kNoStop = static_cast<std::size_t>(-1);

  AnswerStream(StartAnswers start, std::size_t sides, StationOf station,
               std::size_t stopAfter = kNoStop);

  std::optional<std::string> operator()();

 private:
  StartAnswers start_;
  std::size_t sides_;
  StationOf station_;
  std::size_t stopAfter_;
  std::size_t next_ = 0;
};

// A traverse small enough to list. The default is one side of 100.01 m due
// north from (1000, 2000) to B at (1100, 2000): it closes to 1 cm.
struct TraverseAnswers : StartAnswers {
  std::vector<StationAnswers> stations = {{"A", "180", "100.01"}};
  std::string closingName = "B", closingAngle = "180";

  std::vector<std::string> Answers() const;
  // Point k as AnswerStream asks for it; valid while this traverse lives.
  AnswerStream::StationOf StationSource() const;
};

// The answers of a script as traverse-replay reads them: one a line, split
// at "\n", one trailing "\r" of a line dropped.
std::vector<std::string> ReadAnswers(std::string_view script);
// The same from a file; throws std::invalid_argument if it cannot be read.
std::vector<std::string> ReadAnswersFile(const std::string& path);

// The station example of the test data (tests/data/station-example.answers):
// N = 3 from A (1000, 2000) to B (258.486, 1644.722).
TraverseAnswers StationExample();

// Where the answers stand in a run with `sides` sides (indices from 0). The
// confirmation of a value follows its entry: Confirmation(StartAnswer(kXa)).
enum class StartValue { kXa, kYa, kXb, kYb, kTa, kTb };

constexpr std::size_t kPointCountAnswer = 0;
constexpr std::size_t StartAnswer(StartValue v) { return 1 + 2 * static_cast<std::size_t>(v); }
// Point k (0 = A, sides = B): its name, then its angle.
constexpr std::size_t NameAnswer(std::size_t k) { return 13 + 5 * k; }
constexpr std::size_t AngleAnswer(std::size_t k) { return NameAnswer(k) + 1; }
// Side k, 1..sides, follows the confirmation of the angle at point k - 1.
constexpr std::size_t SideAnswer(std::size_t k) { return NameAnswer(k - 1) + 3; }
constexpr std::size_t Confirmation(std::size_t entry) { return entry + 1; }
// The listing prompt of point k, 0..sides.
constexpr std::size_t ListingAnswer(std::size_t sides, std::size_t k) {
  return Confirmation(AngleAnswer(sides)) + 1 + k;
}
constexpr std::size_t AnswerCount(std::size_t sides) { return ListingAnswer(sides, sides + 1); }

}  // namespace traverse::test
