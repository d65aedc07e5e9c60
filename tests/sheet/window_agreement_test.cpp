// The sheet's numbers are the window's: the same texts in the same fields,
// the same failure in the same words.
#include <dirent.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "adjust/traverse_record.h"
#include "base/run_failure.h"
#include "book/field_book.h"
#include "book/sheet_table.h"
#include "report/statistics.h"
#include "rigorous/on_every_core.h"
#include "run/adjustment_sequence.h"
#include "sheet/cell_text.h"
#include "sheet_test_support.h"
#include "support/answers.h"
#include "support/recorder.h"
#include "support/transcript.h"

namespace traverse::test {
namespace {

using ::testing::Eq;
using ::testing::ThrowsMessage;

void ExpectSameAsWindow(const FieldBook& book, const Transcript& window, const std::string& what) {
  SCOPED_TRACE(what);
  if (!window.Failure().empty()) {
    EXPECT_THAT([&book] { (void)ComputeSheet(book, SheetOptions{}); },
                ThrowsMessage<RunFailure>(Eq(window.Failure())));
    return;
  }
  ASSERT_FALSE(window.Events().empty());
  ASSERT_EQ(window.Events().back().kind, Event::Kind::kEnd);
  const SheetTable table = ComputeSheet(book, SheetOptions{});
  // A listing the user ended early shows a prefix of the points.
  const std::vector<std::string> x = window.History(Field::Text11);
  const std::vector<std::string> y = window.History(Field::Text12);
  ASSERT_LE(x.size(), table.points.size());
  ASSERT_EQ(x.size(), y.size());
  for (std::size_t k = 0; k < x.size(); ++k) {
    EXPECT_EQ(CoordinateText(table.points[k].x_m), x[k]) << "X of point " << k;
    EXPECT_EQ(CoordinateText(table.points[k].y_m), y[k]) << "Y of point " << k;
  }
  const SheetSummary& s = table.summary;
  const std::map<Field, std::string> sheet = {
      {kFbField, s.fb_text},
      {kFxBeforeField, s.fx_before_text},
      {kFyBeforeField, s.fy_before_text},
      {kFxAfterField, s.fx_after_text},
      {kFyAfterField, s.fy_after_text},
      {kTotalLengthField, s.total_length_text},
      {kRelativeClosureField, s.relative_text}};
  for (const auto& [field, text] : sheet) {
    EXPECT_TRUE(window.Written(field)) << FieldName(field);
    EXPECT_EQ(text, window.Last(field)) << FieldName(field);
  }
}

TEST(WindowAgreement, EveryGoldenTranscript) {
  DIR* dir = opendir(DataPath("").c_str());
  ASSERT_NE(dir, nullptr);
  std::vector<std::string> names;
  while (const dirent* e = readdir(dir)) {
    const std::string name = e->d_name;
    const std::string suffix = ".answers";
    if (name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0) {
      names.push_back(name.substr(0, name.size() - suffix.size()));
    }
  }
  closedir(dir);
  ASSERT_FALSE(names.empty());
  bool sawStationExample = false;
  for (const std::string& name : names) {
    sawStationExample = sawStationExample || name == "station-example";
    const FieldBook book = FieldBookOfAnswers(ReadAnswersFile(DataPath(name + ".answers")));
    ExpectSameAsWindow(book, ReadTranscriptFile(DataPath(name + ".transcript")), name);
  }
  EXPECT_TRUE(sawStationExample);
}

// The field book of the station example says what the answers say.
TEST(WindowAgreement, StationExampleFieldBookFile) {
  std::ifstream in(DataPath("station-example.csv"));
  const FieldBook fromFile = ReadFieldBook(in, "station-example.csv");
  const FieldBook fromAnswers =
      FieldBookOfAnswers(ReadAnswersFile(DataPath("station-example.answers")));
  EXPECT_EQ(fromFile.xa, fromAnswers.xa);
  EXPECT_EQ(fromFile.tb, fromAnswers.tb);
  ASSERT_EQ(fromFile.stations.size(), fromAnswers.stations.size());
  for (std::size_t k = 0; k < fromFile.stations.size(); ++k) {
    EXPECT_EQ(fromFile.stations[k].name, fromAnswers.stations[k].name);
    EXPECT_EQ(fromFile.stations[k].angle, fromAnswers.stations[k].angle);
    EXPECT_EQ(fromFile.stations[k].side, fromAnswers.stations[k].side);
  }
}

// Every way of writing a number the window reads, random traverses of every
// shape; the window runs in the process on the same texts.
std::string Written(double value, int decimals, std::mt19937& rng) {
  std::string text = std::to_string(value);
  text = text.substr(0, text.find('.') + 1 + static_cast<std::size_t>(decimals));
  switch (rng() % 6) {
    case 0: return " " + text + " ";
    case 1: {  // full-width digits and point
      std::string wide;
      for (const char c : text) {
        if (c >= '0' && c <= '9') wide += std::string("\xEF\xBC") + static_cast<char>('\x90' + (c - '0'));
        else if (c == '.') wide += "\xEF\xBC\x8E";
        else wide += c;
      }
      return wide;
    }
    case 2: return text.rfind("0.", 0) == 0 ? text.substr(1) : text;
    default: return text;
  }
}

TEST(WindowAgreement, RandomTraversesAgreeToTheLastDigit) {
  std::mt19937 rng(20261212);
  std::uniform_real_distribution<double> coordinate(-50000, 50000);
  for (int c = 0; c < 300; ++c) {
    const std::size_t n = 1 + rng() % (c < 250 ? 12 : 200);
    FieldBook book;
    book.xa = Written(coordinate(rng), 3, rng);
    book.ya = Written(coordinate(rng), 3, rng);
    book.xb = Written(coordinate(rng), 3, rng);
    book.yb = Written(coordinate(rng), 3, rng);
    const auto angle = [&]() {
      const int d = static_cast<int>(rng() % 360), m = static_cast<int>(rng() % 60);
      const int s = static_cast<int>(rng() % 600);
      char text[32];
      std::snprintf(text, sizeof text, "%d.%02d%02d%d", d, m, s / 10, s % 10);
      return std::string(text);
    };
    book.ta = angle();
    book.tb = angle();
    for (std::size_t k = 0; k <= n; ++k) {
      FieldBookStation s{"P" + std::to_string(k), angle(), ""};
      if (k < n) s.side = Written(std::uniform_real_distribution<double>(0.5, 3000)(rng), 3, rng);
      book.stations.push_back(s);
    }
    ExpectSameAsWindow(book, RunAnswers(AnswersOfFieldBook(book)), "case " + std::to_string(c));
  }
}

TEST(WindowAgreement, FailuresInTheWindowsWords) {
  struct Case {
    const char* what;
    std::vector<std::string> sides;
    const char* xa;
  };
  const Case cases[] = {
      {"zero total length", {"0", "0"}, "1000"},
      {"total length beyond a double", {"1.7e308", "1.7e308"}, "1000"},
      {"coordinate beyond a double", {"1e308", "5"}, "1.7e308"},
  };
  for (const Case& c : cases) {
    FieldBook book;
    book.xa = c.xa;
    book.ya = "2000";
    book.xb = "1000";
    book.yb = "2000";
    book.ta = "45.3000";
    book.tb = "186.4530";
    for (std::size_t k = 0; k <= c.sides.size(); ++k) {
      book.stations.push_back({"P" + std::to_string(k), "180.0000",
                               k < c.sides.size() ? c.sides[k] : std::string()});
    }
    const RecordedRun window = RunAnswers(AnswersOfFieldBook(book));
    ASSERT_FALSE(window.Failure().empty()) << c.what;
    ExpectSameAsWindow(book, window, c.what);
  }
}

// A traverse long enough to be read and computed on several threads: every
// double, and the first failure in the book's order, as the window's
// sequence computes them on the texts alone, one station after another.
TEST(WindowAgreement, LongTraverseOnSeveralThreads) {
  const std::size_t n = kParallelPoints + 5;
  FieldBook plain;
  plain.xa = "1000";
  plain.ya = "2000";
  plain.xb = "1000.031";
  plain.yb = "2000.027";
  plain.ta = "45.3000";
  plain.tb = "45.2958";
  for (std::size_t k = 0; k <= n; ++k) {
    // Going round a circle: back near A after n sides.
    const std::string angle = k == 0 || k == n ? "180.0000" : (k % 3 == 0 ? "180.0040" : "180.0038");
    plain.stations.push_back({"P" + std::to_string(k), angle, k < n ? std::to_string(100 + k % 97) + ".123" : ""});
  }
  const auto window = [](const FieldBook& book) {
    TraverseRecord r;
    SetConstants(r);
    r.PointCount = book.stations.size() - 1;
    CreateArrays(r);
    r.Xa = book.xa, r.Ya = book.ya, r.Xb = book.xb, r.Yb = book.yb;
    r.TaTyped = book.ta, r.TbTyped = book.tb;
    for (std::size_t k = 0; k <= r.PointCount; ++k) {
      r.PointName[k] = book.stations[k].name;
      r.TurnAngleTyped[k] = book.stations[k].angle;
      if (k > 0) r.SideLength[k] = book.stations[k - 1].side;
    }
    NoFields fields;
    ComputeTypedRecord(r, fields);
    return r;
  };
  struct Case {
    const char* what;
    std::vector<std::pair<std::size_t, const char*>> angles, sides;  // station, text
  };
  const Case cases[] = {
      {"every value reads", {}, {}},
      {"a side no number late in the book", {}, {{n - 3, "12a"}}},
      {"an angle no number late in the book", {{n - 2, "1x0"}}, {}},
      {"a bad side before a bad angle", {{n - 2, "1x0"}}, {{n - 20, "--"}}},
      {"a coordinate beyond a double late in the book", {}, {{n - 9, "1e308"}, {n - 8, "1e308"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FieldBook book = plain;
    for (const auto& [k, text] : c.angles) book.stations[k].angle = text;
    for (const auto& [k, text] : c.sides) book.stations[k].side = text;
    std::string failure;
    TraverseRecord r;
    try {
      r = window(book);
    } catch (const RunFailure& e) {
      failure = e.what();
    }
    if (!failure.empty()) {
      EXPECT_THAT([&book] { (void)ComputeSheet(book, SheetOptions{}); }, ThrowsMessage<RunFailure>(Eq(failure)));
      continue;
    }
    const SheetTable table = ComputeSheet(book, SheetOptions{});
    ASSERT_EQ(table.points.size(), n + 1);
    for (std::size_t k = 0; k <= n; ++k) {
      ASSERT_EQ(table.points[k].x_m, r.CoordX[k]) << k;
      ASSERT_EQ(table.points[k].y_m, r.CoordY[k]) << k;
      ASSERT_EQ(table.points[k].angle_adjusted_deg, r.TurnAngle[k]) << k;
      if (k > 0) {
        ASSERT_EQ(table.points[k].azimuth_deg, r.Azimuth[k]) << k;
        ASSERT_EQ(table.points[k].dx_m, r.DeltaX[k]) << k;
      }
    }
    EXPECT_EQ(table.summary.fb_sec, r.fb);
    EXPECT_EQ(table.summary.f_mm, r.FTotal * 1000);
    EXPECT_EQ(table.summary.total_length_m, r.TotalLength);
    ASSERT_TRUE(table.rigorous.has_value()) << table.rigorous_failure;
  }
}

}  // namespace
}  // namespace traverse::test
