// Texts of any kind and length where the run takes a text: point names,
// typed values, confirmation and listing answers.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "report/statistics.h"
#include "support/answers.h"
#include "support/expectations.h"
#include "support/recorder.h"

namespace traverse::test {
namespace {

using namespace std::string_literals;

// Answer indexes: Xa's own answer, and the answer to the confirmation prompt asked right after it,
// which the tests below replace or follow with inserted re-entries.
constexpr std::size_t kXa = StartAnswer(StartValue::kXa);
constexpr std::size_t kXaConfirmation = Confirmation(kXa);

// The label names the case in SCOPED_TRACE; the name is a fragment that the test builds four point
// names from.
struct NameRow {
  const char* label;
  std::string name;
};

// Names are never read as numbers: any bytes at all are a name.
const NameRow kNames[] = {
    {"tabs", "\tP\t7\t"},
    {"emoji", "😀测点🚩"},
    {"right-to-left", "\u202Eنقطة\u202C נקודה"},
    {"invalid UTF-8", "\xFF\xFE\x80P"},
    {"cut UTF-8 sequence", "P\xE6\xB5"},
    {"NUL byte", "P\0Q"s},
    {"line breaks", "P\r\nQ\n"},
    {"blanks only", "   "},
    {"empty", ""},
    {"looks like a number", "007"},
    {"beyond a double", "1e400"},
    {"ten thousand characters", std::string(10000, 'N')},
};

TEST(PointNames, AnyTextIsANameShownAsTypedAndTheResultsStand) {
  for (const NameRow& row : kNames) {
    SCOPED_TRACE(row.label);
    TraverseAnswers t = StationExample();
    // Affixes keep the four names apart even when the fragment is empty, so "A", "", "1" and "B"
    // are still four names in the empty case.
    const std::vector<std::string> names = {row.name + "A", row.name, "1" + row.name,
                                            row.name + "B"};
    // The station example has three stations before B, so indexes 0 to 2 take the first three
    // names and B takes the fourth.
    for (std::size_t k = 0; k < 3; ++k) t.stations[k].name = names[k];
    t.closingName = names[3];
    const RecordedRun run = RunAnswers(t.Answers());
    ExpectStationExampleResults(run);
    // Each name at its entry, the blank after B's angle, each name in the listing.
    std::vector<std::string> expected;
    // Every name is echoed with a two-space prefix, both when it is typed and when it is listed.
    for (const std::string& n : names) expected.push_back("  " + n);
    expected.push_back("");
    for (const std::string& n : names) expected.push_back("  " + n);
    EXPECT_EQ(run.History(Field::Text10), expected);
  }
}

// Leading zeros, trailing zeros, a trailing digit below a double's precision and full-width digits
// all read as the example's own values, so its results must come out unchanged.
TEST(LongAnswers, NumbersOfThousandsOfCharactersCountAsTheirValue) {
  TraverseAnswers t = StationExample();
  t.xa = "1000." + std::string(5000, '0');
  t.ya = std::string(5000, '0') + "2000";
  t.stations[0].side = "300." + std::string(5000, '0') + "1";  // the nearest double is 300
  t.stations[1].angle = "200.1015" + std::string(5000, '0');
  t.closingAngle = "１６０．００１０" + std::string(3000, '0');
  std::vector<std::string> answers = t.Answers();
  // A confirmation answer that reads as zero asks for Xa again; the inserted pair re-enters Xa and
  // confirms it with 1e300, a non-zero number.
  answers[kXaConfirmation] = std::string(5000, '0');  // a long zero: Xa again
  answers.insert(answers.begin() + kXaConfirmation + 1, {t.xa, "1" + std::string(300, '0')});
  const RecordedRun run = RunAnswers(answers);
  ExpectStationExampleResults(run);
  EXPECT_EQ(run.Last(Field::Text2), " 1000.000");
  EXPECT_EQ(run.Last(Field::Text3), " 2000.000");
  // Entry 0 is the first echo of side 1; it shows three decimals, not the 5000 typed digits.
  EXPECT_EQ(run.History(Field::Text9)[0], "S1=300.000");
}

// echoField and echo give the last text of the field that echoed the typed answer; messageStart is
// what the failure message must begin with.
struct LongFailureRow {
  const char* label;
  std::size_t answer;  // which answer of the N = 1 traverse is replaced
  std::string typed;
  Field echoField;
  std::string echo;
  std::string messageStart;
};

// A long answer is quoted in the message as its first 40 characters plus an ellipsis; kTooLong is
// 1 followed by 5000 zeros, far beyond a double.
const std::string kForty(40, 'x');
const std::string kTooLong = "1" + std::string(5000, '0');

const LongFailureRow kLongFailures[] = {
    {"Xa of letters", kXa, std::string(5000, 'x'), Field::Text2, " " + std::string(5000, 'x'),
     "类型不匹配：起始点 A 的纵座标 Xa应为数值，输入的却是“" + kForty + "…”。"},
    {"side beyond a double", SideAnswer(1), kTooLong, Field::Text9, "S1=" + kTooLong,
     "溢出：第 1 条观测边长 S1的输入“1" + std::string(39, '0') + "…”超出了双精度数的范围。"},
    {"confirmation of letters", kXaConfirmation, std::string(5000, 'x'), Field::Text2, " 1000.000",
     "类型不匹配：对确认提示“A 点纵座标 Xa 输入是否正确?”的回答“" + kForty + "…”既不是空白也不是数值"},
};

// The echo field still holds the whole answer, but the message quotes only its start, so the
// message stays under 600 bytes.
TEST(LongAnswers, AFailureQuotesOnlyTheStartOfAnAnswerOfThousandsOfCharacters) {
  for (const LongFailureRow& row : kLongFailures) {
    SCOPED_TRACE(row.label);
    std::vector<std::string> answers = TraverseAnswers().Answers();
    answers[row.answer] = row.typed;
    const RecordedRun run = RunAnswers(answers);
    EXPECT_EQ(run.end, ReplayEnd::kFailure);
    EXPECT_EQ(run.Failure().rfind(row.messageStart, 0), 0u) << run.Failure();
    EXPECT_LT(run.Failure().size(), 600u);
    EXPECT_EQ(run.Last(row.echoField), row.echo);
  }
}

// N may be typed as a long text that still reads as a whole number; B's echo
// label keeps it as typed, but a failure message must stay readable.
TEST(LongAnswers, AFailureAtBStaysShortWhenNWasTypedLong) {
  // N is read as 1, but the echo label is built from the text as typed; the message must still
  // name the angle b1 and stay short.
  const std::string longOne = "1." + std::string(5000, '0');
  TraverseAnswers t;
  t.n = longOne;
  t.closingAngle = "abc";
  const RecordedRun run = RunAnswers(t.Answers());
  EXPECT_EQ(run.end, ReplayEnd::kFailure);
  EXPECT_EQ(run.Last(Field::Text8), "b" + longOne + "=abc");
  EXPECT_EQ(run.Failure().rfind("类型不匹配：闭合点 B 的转角 b1", 0), 0u) << run.Failure().substr(0, 80);
  EXPECT_LT(run.Failure().size(), 600u);
}

// The four ways the run can treat a confirmation answer.
enum class Verdict { kConfirmed, kWrong, kTypeMismatch, kOverflow };

struct ConfirmationRow {
  std::string answer;
  Verdict verdict;
};

// Empty or a non-zero number confirms, a number that reads as zero asks
// again, anything else ends the run.
const ConfirmationRow kConfirmations[] = {
    {"", Verdict::kConfirmed},         {"1", Verdict::kConfirmed},
    {"-3", Verdict::kConfirmed},       {"0.5", Verdict::kConfirmed},
    {"1e3", Verdict::kConfirmed},      {"１", Verdict::kConfirmed},
    {"1e-300", Verdict::kConfirmed},   {"0", Verdict::kWrong},
    {" 0 ", Verdict::kWrong},          {"00", Verdict::kWrong},
    {"-0", Verdict::kWrong},           {"0.0", Verdict::kWrong},
    {"０", Verdict::kWrong},           {"0e999", Verdict::kWrong},
    {"1e-400", Verdict::kWrong},  // the nearest double is zero
    {"y", Verdict::kTypeMismatch},     {"yes", Verdict::kTypeMismatch},
    {"Y", Verdict::kTypeMismatch},     {" ", Verdict::kTypeMismatch},
    {"\t", Verdict::kTypeMismatch},    {"1,0", Verdict::kTypeMismatch},
    {"0x0", Verdict::kTypeMismatch},   {"确定", Verdict::kTypeMismatch},
    {"\xFF", Verdict::kTypeMismatch},  {"1e400", Verdict::kOverflow},
};

// Each case replaces only the answer to Xa's confirmation in the N = 1 traverse.
TEST(ConfirmationAnswers, EachAnswerConfirmsAsksAgainOrEndsTheRun) {
  for (const ConfirmationRow& row : kConfirmations) {
    SCOPED_TRACE("confirmation answered [" + row.answer + "]");
    std::vector<std::string> answers = TraverseAnswers().Answers();
    answers[kXaConfirmation] = row.answer;
    // A "wrong" answer makes the run ask for Xa again, so a re-entered Xa and an empty
    // confirmation are inserted so that the run can go on to its end.
    if (row.verdict == Verdict::kWrong) {
      answers.insert(answers.begin() + kXaConfirmation + 1, {"1000", ""});
    }
    const RecordedRun run = RunAnswers(answers);
    switch (row.verdict) {
      case Verdict::kConfirmed:
        EXPECT_EQ(run.Prompts().at(kXaConfirmation + 1), "请输入起始点 A 的横座标 Ya ");
        EXPECT_EQ(run.end, ReplayEnd::kEnd) << run.Failure();
        break;
      case Verdict::kWrong:
        EXPECT_EQ(run.Prompts().at(kXaConfirmation + 1), "输入起始点 A 正确的纵座标 Xa ");
        EXPECT_EQ(run.end, ReplayEnd::kEnd) << run.Failure();
        break;
      case Verdict::kTypeMismatch:
        EXPECT_EQ(run.end, ReplayEnd::kFailure);
        // A run that fails has asked exactly the prompts up to and including the confirmation, so
        // the Ya prompt never appears.
        EXPECT_EQ(run.prompts, kXaConfirmation + 1);
        EXPECT_EQ(run.Failure().rfind("类型不匹配：对确认提示“A 点纵座标 Xa 输入是否正确?”的回答“" +
                                        row.answer + "”",
                                    0),
                  0u)
            << run.Failure();
        break;
      case Verdict::kOverflow:
        EXPECT_EQ(run.end, ReplayEnd::kFailure);
        EXPECT_EQ(run.prompts, kXaConfirmation + 1);
        EXPECT_EQ(run.Failure().rfind("溢出：", 0), 0u) << run.Failure();
        EXPECT_NE(run.Failure().find("“1e400”"), std::string::npos) << run.Failure();
        break;
    }
    // Whatever the verdict, Xa was already echoed as 1000 with three decimals before the
    // confirmation was answered.
    EXPECT_EQ(run.Last(Field::Text2), " 1000.000");
  }
}

// pointsShown is the number of listing entries written to Text11.
struct ListingRow {
  std::string answer;  // to every listing prompt
  std::size_t pointsShown;
};

// Only an answer that reads as zero ends the listing; [S] and 1/M follow anyway.
const ListingRow kListingAnswers[] = {
    {"", 2},  {"abc", 2}, {"1e400", 2}, {" ", 2},        {"y", 2},
    {"0", 0}, {"-0", 0},  {"０", 0},    {"1e-400", 0},
};

TEST(ListingAnswers, OnlyZeroEndsTheListingAndTheTotalsFollow) {
  for (const ListingRow& row : kListingAnswers) {
    SCOPED_TRACE("listing answered [" + row.answer + "]");
    std::vector<std::string> answers = TraverseAnswers().Answers();
    // The N = 1 traverse has two listing prompts, one for each of A and B.
    for (std::size_t k = 0; k <= 1; ++k) answers[ListingAnswer(1, k)] = row.answer;
    const RecordedRun run = RunAnswers(answers);
    ASSERT_EQ(run.end, ReplayEnd::kEnd) << run.Failure();
    // A zero at the first listing prompt ends the listing before A is shown; any other answer,
    // even one that is not a number, lets both points show.
    EXPECT_EQ(run.History(Field::Text11).size(), row.pointsShown);
    EXPECT_EQ(run.Last(kTotalLengthField), "100.01米");
    EXPECT_EQ(run.Last(kRelativeClosureField), "1/10001");
  }
}

}  // namespace
}  // namespace traverse::test
