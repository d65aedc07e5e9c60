// Whole runs through the scripted boundary, and traverse-replay itself.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "report/statistics.h"
#include "support/answers.h"
#include "support/data_files.h"
#include "support/recorder.h"

namespace traverse {
namespace {

using test::DataPath;
using test::ListingAnswer;
using test::RecordedRun;
using test::ReadFile;
using test::RunAnswers;
using test::StationExample;

// Transcripts checked line by line by hand against the prompts, echoes and
// results the program must show.
TEST(Replay, GoldenTranscripts) {
  for (const char* name : {"station-example", "single-side", "reentry-and-early-end"}) {
    SCOPED_TRACE(name);
    std::ifstream answers(DataPath(std::string(name) + ".answers"), std::ios::binary);
    ASSERT_TRUE(answers) << name;
    std::ostringstream out;
    const ReplayEnd end = Replay(answers, out);
    EXPECT_EQ(end, ReplayEnd::kEnd);
    EXPECT_EQ(out.str(), ReadFile(DataPath(std::string(name) + ".transcript")));
  }
}

// The recorder of the other tests and the transcript reader of the window
// tests see a run as traverse-replay writes it.
TEST(Replay, RecorderAndReaderAgreeWithTheGoldenTranscripts) {
  for (const char* name : {"station-example", "single-side", "reentry-and-early-end"}) {
    SCOPED_TRACE(name);
    const RecordedRun run = RunAnswers(test::ReadAnswersFile(DataPath(std::string(name) + ".answers")));
    const std::string golden = ReadFile(DataPath(std::string(name) + ".transcript"));
    std::string written;
    for (const std::string& line : run.Lines()) written += line + "\n";
    EXPECT_EQ(written, golden);
    EXPECT_EQ(test::ReadTranscript(golden).Events(), run.Events());
  }
}

TEST(Replay, EscapesInsideTexts) {
  EXPECT_EQ(EscapeTranscriptText("a\\b\tc\nd\re"), "a\\\\b\\tc\\nd\\re");
  EXPECT_EQ(EscapeTranscriptText("无转义"), "无转义");

  // A point name with a tab and a trailing carriage return of its own.
  test::TraverseAnswers t = StationExample();
  t.stations[1].name = "P\t1\\x\r";
  std::vector<std::string> answers = t.Answers();
  std::string script;
  for (const std::string& a : answers) script += a + "\r\n";  // CRLF script
  std::istringstream in(script);
  std::ostringstream out;
  ASSERT_EQ(Replay(in, out), ReplayEnd::kEnd);
  EXPECT_NE(out.str().find("answer\tP\\t1\\\\x\\r\n"), std::string::npos);
  EXPECT_NE(out.str().find("field\tText10\t  P\\t1\\\\x\\r\n"), std::string::npos);
}

TEST(Replay, AnswersRunningOutEndAtThePrompt) {
  std::istringstream in("3\n1000\n");
  std::ostringstream out;
  EXPECT_EQ(Replay(in, out), ReplayEnd::kAnswersRanOut);
  EXPECT_EQ(ExitStatus(ReplayEnd::kAnswersRanOut), 3);
  const std::string t = out.str();
  const std::string lastLine = t.substr(t.rfind('\n', t.size() - 2) + 1);
  EXPECT_EQ(lastLine.rfind("prompt\t", 0), 0u) << lastLine;
  EXPECT_EQ(ExitStatus(ReplayEnd::kEnd), 0);
  EXPECT_EQ(ExitStatus(ReplayEnd::kFailure), 0);
}

// The answer to the listing prompt: zero ends the listing, anything else
// (Cancel included) shows the point.
TEST(Listing, ZeroEndsTheListing) {
  constexpr std::size_t kSides = 3;
  std::vector<std::string> answers = StationExample().Answers();
  answers[ListingAnswer(kSides, 1)] = " 0.0 ";  // the prompt before P1
  const RecordedRun run = RunAnswers(answers);
  ASSERT_EQ(run.end, ReplayEnd::kEnd);
  EXPECT_EQ(run.Prompts().size(), 33u);
  EXPECT_EQ(run.Last(Field::Text10), "  A");
  EXPECT_EQ(run.Last(Field::Text11), "1000.000");
  EXPECT_EQ(run.Last(kTotalLengthField), "830.75米");
  EXPECT_EQ(run.Last(kRelativeClosureField), "1/40207");
  const std::vector<std::string> lines = run.Lines();
  EXPECT_EQ(lines.end()[-3], "field\tText16\t830.75米");  // at once after the 0

  for (const char* other : {"1", "abc", "1e400", ""}) {
    answers = StationExample().Answers();
    answers[ListingAnswer(kSides, 1)] = other;
    EXPECT_EQ(RunAnswers(answers).Last(Field::Text10), "  B") << other;
  }
}

// The closing direction lies just east of north, the known one just west.
TEST(WholeRun, AzimuthClosureAcrossNorth) {
  test::TraverseAnswers t;
  t.n = "1";
  t.xa = "0", t.ya = "0";
  t.ta = "180";  // arrives heading north
  t.stations = {{"A", "180", "100"}};
  t.closingName = "B";
  t.closingAngle = "180.0005";
  t.tb = "359.5955";  // known: 359°59'55", computed 0°00'05"
  t.xb = "100", t.yb = "0";
  const RecordedRun run = RunAnswers(t.Answers());
  ASSERT_EQ(run.end, ReplayEnd::kEnd) << run.Failure();
  EXPECT_EQ(run.Last(kFbField), "  10秒");
}

TEST(WholeRun, ExactClosureShowsInfiniteM) {
  test::TraverseAnswers t;
  t.n = "2";
  t.xa = "0", t.ya = "0", t.ta = "180", t.tb = "0";
  t.stations = {{"A", "180", "100"}, {"P", "180", "200"}};
  t.closingName = "B";
  t.closingAngle = "180";
  t.xb = "300", t.yb = "0";
  const RecordedRun run = RunAnswers(t.Answers());
  ASSERT_EQ(run.end, ReplayEnd::kEnd) << run.Failure();
  EXPECT_EQ(run.Last(kFxAfterField), "0.00毫米");
  EXPECT_EQ(run.Last(kTotalLengthField), "300米");
  EXPECT_EQ(run.Last(kRelativeClosureField), "1/∞");
}

TEST(WholeRun, ZeroTotalLengthFailsBeforeTheListing) {
  test::TraverseAnswers t = StationExample();
  t.stations[0].side = "0";
  t.stations[1].side = "0.0";
  t.stations[2].side = "-0";
  const RecordedRun run = RunAnswers(t.Answers());
  ASSERT_EQ(run.end, ReplayEnd::kFailure);
  // The last text shown before the failure empties the fields the run has
  // not written.
  const std::vector<test::Event>& events = run.Events();
  auto last = events.rbegin();
  while (last != events.rend() && !(last->kind == test::Event::Kind::kField && !last->text.empty())) {
    ++last;
  }
  ASSERT_NE(last, events.rend());
  EXPECT_EQ(last->field, kFyAfterField);
  EXPECT_NE(run.Failure().find("除数为零"), std::string::npos);
  // The listing never started: its field only emptied.
  EXPECT_EQ(run.History(Field::Text11), std::vector<std::string>{""});
}

}  // namespace
}  // namespace traverse
