// The verdict of GB 50026—2020 from plain figures: each rule with a traverse
// that passes and one that fails it.
#include "book/grades.h"

#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace traverse::test {
namespace {

// n sides of `side` metres closing within f mm; fβ well within every limit.
TraverseFigures Traverse(std::size_t n, double side, double fMm, std::optional<double> scale = {},
                         std::optional<double> alpha = {}, bool concealed = false) {
  TraverseFigures t;
  t.n = n;
  t.total_length_m = static_cast<double>(n) * side;
  t.fb_sec = 1;
  t.f_mm = fMm;
  t.m = fMm > 0 ? t.total_length_m * 1000 / fMm : std::numeric_limits<double>::infinity();
  t.map_scale = scale;
  t.alpha = alpha;
  t.concealed = concealed;
  return t;
}

TEST(Grades, SideCountLengthAndMeanSide) {
  struct Case {
    const char* what;
    Grade grade;
    TraverseFigures figures;
    bool side_count_ok, length_ok, mean_side_ok, ok;
  };
  const Case cases[] = {
      // 4000 m ÷ 500 m: at most 8 sides, however short they are.
      {"一级, 12 sides of 157 m", Grade::kClass1, Traverse(12, 157, 20), false, true, true, false},
      {"一级, 8 sides of 157 m", Grade::kClass1, Traverse(8, 157, 20), true, true, true, true},
      // A largest map of 1:1000: length and mean side up to twice the table's.
      {"一级 of 6 km, no scale", Grade::kClass1, Traverse(8, 750, 100), true, false, false, false},
      {"一级 of 6 km at 1:1000", Grade::kClass1, Traverse(8, 750, 100, 1000), true, true, true, true},
      {"一级 of 6 km at 1:500", Grade::kClass1, Traverse(8, 750, 100, 500), true, false, false, false},
      {"三级 of 2 km at 1:1000", Grade::kClass3, Traverse(12, 180, 100, 1000), true, true, true, true},
      {"三级 of 2 km at 1:2000", Grade::kClass3, Traverse(12, 180, 100, 2000), true, false, false, false},
      {"三等 is not relaxed at 1:1000", Grade::kThird, Traverse(4, 3600, 100, 1000), true, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const SheetVerdict v = JudgeTraverse(c.grade, c.figures);
    EXPECT_EQ(v.side_count_ok, c.side_count_ok);
    EXPECT_EQ(v.length_ok, c.length_ok);
    EXPECT_EQ(v.mean_side_ok, c.mean_side_ok);
    EXPECT_EQ(v.ok(), c.ok);
  }
}

TEST(Grades, MappingAlphaConcealedAndShortTraverse) {
  struct Case {
    const char* what;
    TraverseFigures figures;
    double relative_limit;
    std::optional<double> length_limit_m;
    double short_closure_limit_mm;
    bool alpha_ignored;
    Verdict short_verdict;
    bool ok;
  };
  const Case cases[] = {
      {"α = 1 at 1:500", Traverse(4, 100, 100, 500), 2000, 500, 150, false, Verdict::kNotChecked, true},
      {"α = 1.5 at 1:500", Traverse(4, 150, 200, 500, 1.5), 3000, 750, 150, false, Verdict::kNotChecked, true},
      {"α = 2, 隐蔽地区, 1:1000", Traverse(4, 400, 800, 1000, 2.0, true), 2000, 2000, 300, false,
       Verdict::kNotChecked, true},
      {"α outside 1:500 and 1:1000", Traverse(4, 100, 100, 2000, 2.0), 2000, 2000, 600, true,
       Verdict::kNotApplicable, true},
      // Short: [S] < M / 3; f up to 0.3 mm on the map decides when K fails.
      {"short, K fails, f within 0.3 mm × M", Traverse(2, 50, 140, 500), 2000, 500, 150, false, Verdict::kPass,
       true},
      {"short, K fails, f beyond", Traverse(2, 50, 160, 500), 2000, 500, 150, false, Verdict::kFail, false},
      {"short, K passes", Traverse(2, 50, 10, 500), 2000, 500, 150, false, Verdict::kNotApplicable, true},
      {"no scale: no length, no short rule", Traverse(2, 50, 10), 2000, std::nullopt, kShortTraverseClosureMm,
       false, Verdict::kNotChecked, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const SheetVerdict v = JudgeTraverse(Grade::kMapping, c.figures);
    EXPECT_EQ(v.relative_limit, c.relative_limit);
    EXPECT_EQ(v.length_limit_m, c.length_limit_m);
    EXPECT_EQ(v.short_closure_limit_mm, c.short_closure_limit_mm);
    EXPECT_EQ(v.alpha_ignored, c.alpha_ignored);
    EXPECT_EQ(v.short_closure_verdict(), c.short_verdict);
    EXPECT_EQ(v.ok(), c.ok);
    EXPECT_FALSE(v.side_count_limit);  // 图根 rules set no side count
  }
}

// The graded short traverse: 13 cm, and only when K fails.
TEST(Grades, GradedShortTraverseSaysNotApplicableWhenKPasses) {
  EXPECT_EQ(JudgeTraverse(Grade::kClass2, Traverse(2, 75, 21.75)).short_closure_verdict(), Verdict::kPass);
  EXPECT_EQ(JudgeTraverse(Grade::kClass2, Traverse(2, 75, 1)).short_closure_verdict(), Verdict::kNotApplicable);
  EXPECT_EQ(JudgeTraverse(Grade::kClass2, Traverse(2, 75, 140)).short_closure_verdict(), Verdict::kFail);
  EXPECT_STREQ(VerdictWords(Verdict::kNotApplicable), "不适用");
}

}  // namespace
}  // namespace traverse::test
