#pragma once
// Checks the tests share (GoogleTest; not linked into the benchmarks or the
// fuzz targets).

#include <gtest/gtest.h>

#include "report/statistics.h"
#include "support/transcript.h"

namespace traverse::test {

// The window at the end of the station example, as
// tests/data/station-example.transcript shows it.
inline void ExpectStationExampleResults(const Transcript& run) {
  ASSERT_FALSE(run.Events().empty());
  ASSERT_EQ(run.Events().back().kind, Event::Kind::kEnd) << run.Failure();
  EXPECT_EQ(run.Last(kFbField), "  25秒");
  EXPECT_EQ(run.Last(kFxBeforeField), "18.30毫米");
  EXPECT_EQ(run.Last(kFyBeforeField), "-23.62毫米");
  EXPECT_EQ(run.Last(kFxAfterField), "-4.57毫米");
  EXPECT_EQ(run.Last(kFyAfterField), "20.15毫米");
  EXPECT_EQ(run.Last(Field::Text11), "258.486");
  EXPECT_EQ(run.Last(Field::Text12), "1644.722");
  EXPECT_EQ(run.Last(kTotalLengthField), "830.75米");
  EXPECT_EQ(run.Last(kRelativeClosureField), "1/40207");
}

}  // namespace traverse::test
