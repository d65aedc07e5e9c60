#include "survey/traverse_forms.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <vector>

#include "adjust/angle_conversion.h"
#include "base/number_text.h"
#include "base/pi.h"
#include "base/run_failure.h"
#include "book/field_book.h"
#include "book/sheet_table.h"

namespace traverse {
namespace {

using ::testing::HasSubstr;

struct Xy {
  double x, y;
};

// Independent of the code under test: true π, long double, atan2.
long double AzimuthOf(Xy from, Xy to) {
  long double a = std::atan2(static_cast<long double>(to.y) - from.y,
                             static_cast<long double>(to.x) - from.x) * 180 / kPi;
  return a < 0 ? a + 360 : a;
}

double LeftAngle(Xy back, Xy at, Xy ahead) {
  long double b = AzimuthOf(at, ahead) - AzimuthOf(at, back);
  if (b < 0) b += 360;
  return static_cast<double>(b);
}

double Distance(Xy a, Xy b) { return std::hypot(a.x - b.x, a.y - b.y); }

// Observations of the traverse through `pts` (A first), oriented on
// `backsight`: the true left angles at 0..N and sides 1..N.
FormObservations TrueObservations(TraverseForm form, Xy backsight, const std::vector<Xy>& pts) {
  FormObservations obs;
  obs.form = form;
  obs.xa = pts.front().x;
  obs.ya = pts.front().y;
  obs.ta_deg = static_cast<double>(AzimuthOf(pts.front(), backsight));
  obs.xb = pts.back().x;
  obs.yb = pts.back().y;
  const std::size_t n = pts.size() - 1;
  obs.angle_deg.assign(n + 1, 0.0);
  obs.side_m.assign(n + 1, 0.0);
  obs.angle_deg[0] = LeftAngle(backsight, pts[0], pts[1]);
  for (std::size_t i = 1; i < n; ++i) obs.angle_deg[i] = LeftAngle(pts[i - 1], pts[i], pts[i + 1]);
  // A closed traverse's last angle is the polygon's at A; elsewhere the last
  // point has none unless the form says so.
  if (form == TraverseForm::kClosed) obs.angle_deg[n] = LeftAngle(pts[n - 1], pts[0], pts[1]);
  for (std::size_t k = 1; k <= n; ++k) obs.side_m[k] = Distance(pts[k - 1], pts[k]);
  return obs;
}

// A pentagon of 100 to 200 m sides, from A east-north-east first.
const Xy kBacksight{5200, 4900};
const std::vector<Xy> kLoop = {{5000, 5000},       {5050.123, 5180.456}, {4960.789, 5301.234},
                               {4820.5, 5190.0},   {4870.2, 5020.7},     {5000, 5000}};

std::vector<Xy> Reversed(std::vector<Xy> pts) { return {pts.rbegin(), pts.rend()}; }

// The classical method written again, long double and true π: equal angle
// correction over the checked angles, [S]-proportional distribution.
std::vector<Xy> ReferenceClassical(const FormObservations& obs, std::size_t first_checked,
                                   double correction_sec) {
  const std::size_t n = obs.side_m.size() - 1;
  std::vector<long double> az(n + 1), dx(n + 1), dy(n + 1);
  long double a = obs.ta_deg + 180.0L, sx = 0, sy = 0, s = 0;
  for (std::size_t k = 1; k <= n; ++k) {
    long double beta = obs.angle_deg[k - 1];
    if (k - 1 >= first_checked) beta += correction_sec / 3600.0L;
    a = std::fmod(a + beta - 180 + 720, 360.0L);
    dx[k] = obs.side_m[k] * std::cos(a * kPi / 180);
    dy[k] = obs.side_m[k] * std::sin(a * kPi / 180);
    sx += dx[k];
    sy += dy[k];
    s += obs.side_m[k];
  }
  const long double fx = obs.xa + sx - obs.xb, fy = obs.ya + sy - obs.yb;
  std::vector<Xy> out(n + 1);
  long double x = obs.xa, y = obs.ya;
  out[0] = {obs.xa, obs.ya};
  for (std::size_t k = 1; k <= n; ++k) {
    x += dx[k] - fx * obs.side_m[k] / s;
    y += dy[k] - fy * obs.side_m[k] / s;
    out[k] = {static_cast<double>(x), static_cast<double>(y)};
  }
  return out;
}

TEST(ClosedTraverse, InteriorOrExteriorIsFoundFromTheSumAndCorrectedEqually) {
  struct Case {
    std::vector<Xy> loop;
    bool exterior;
  };
  // kLoop runs clockwise on the map: the interior lies to the right, the
  // left angles are the exterior ones.
  const Case cases[] = {{kLoop, true}, {Reversed(kLoop), false}};
  const double errors_sec[] = {0, 3, -2, 5, 4, 6};  // on the polygon's angles 1..5
  for (const Case& c : cases) {
    FormObservations obs = TrueObservations(TraverseForm::kClosed, kBacksight, c.loop);
    for (std::size_t i = 1; i <= 5; ++i) obs.angle_deg[i] += errors_sec[i] / 3600;
    obs.side_m[2] += 0.012;
    obs.side_m[4] -= 0.007;
    const FormResult r = ComputeForm(obs);
    EXPECT_EQ(r.exterior, c.exterior);
    EXPECT_EQ(r.angle_count, 5u);
    EXPECT_EQ(r.angle_theory_deg, c.exterior ? 7 * 180 : 3 * 180);
    EXPECT_NEAR(r.f_beta_sec, 16, 1e-6);  // Σ of the planted errors
    EXPECT_NEAR(r.angle_correction_sec_each, -3.2, 1e-6);
    EXPECT_EQ(r.angle_correction_sec[0], 0) << "the connection angle orients, it is not corrected";
    EXPECT_EQ(r.corrected_angle_deg[0], obs.angle_deg[0]);
    double sum = 0;
    for (std::size_t i = 1; i <= 5; ++i) sum += r.corrected_angle_deg[i];
    EXPECT_NEAR(sum, r.angle_theory_deg, 1e-9);
    // The loop closes: fx = ΣΔx, and the adjusted coordinates come back to A.
    double sdx = 0, sdy = 0;
    for (std::size_t k = 1; k <= 5; ++k) {
      sdx += r.dx[k];
      sdy += r.dy[k];
    }
    EXPECT_EQ(r.fx, sdx);
    EXPECT_EQ(r.fy, sdy);
    EXPECT_GT(r.f, 0.005);
    EXPECT_NEAR(r.x[5], 5000, 1e-9);
    EXPECT_NEAR(r.y[5], 5000, 1e-9);
    const std::vector<Xy> ref = ReferenceClassical(obs, 1, -3.2);
    for (std::size_t k = 1; k <= 5; ++k) {
      EXPECT_NEAR(r.x[k], ref[k].x, 1e-7) << k;
      EXPECT_NEAR(r.y[k], ref[k].y, 1e-7) << k;
    }
  }
}

TEST(ClosedTraverse, FewerThanThreeSidesIsNoPolygon) {
  FormObservations obs;
  obs.form = TraverseForm::kClosed;
  obs.angle_deg = {90, 180, 180};
  obs.side_m = {0, 100, 100};
  EXPECT_THAT([&] { ComputeForm(obs); }, ::testing::ThrowsMessage<RunFailure>(HasSubstr("至少要有 3 条边")));
}

// A → P1 → P2 → P3 → B, no angle at B.
const std::vector<Xy> kLine = {{3456000.0, 512000.0}, {3456180.2, 512120.4}, {3456300.8, 512330.9},
                               {3456290.1, 512580.3}, {3456420.6, 512760.0}};

TEST(StartOrientedTraverse, CoordinateConditionOnlyAndBIsReached) {
  FormObservations exact = TrueObservations(TraverseForm::kStartOriented, kBacksight, kLine);
  const FormResult clean = ComputeForm(exact);
  EXPECT_FALSE(clean.angle_condition);
  EXPECT_TRUE(clean.coordinate_condition);
  EXPECT_LT(clean.f, 1e-6);
  for (std::size_t k = 0; k < kLine.size(); ++k) {
    EXPECT_NEAR(clean.x[k], kLine[k].x, 1e-6);
    EXPECT_NEAR(clean.y[k], kLine[k].y, 1e-6);
  }

  FormObservations obs = exact;
  obs.angle_deg[1] += 8.0 / 3600;  // an angle error: no angle check sees it, f does
  obs.side_m[3] += 0.02;
  const FormResult r = ComputeForm(obs);
  EXPECT_EQ(r.angle_count, 0u);
  EXPECT_EQ(r.f_beta_sec, 0);
  EXPECT_GT(r.f, 0.02);
  EXPECT_EQ(r.m, std::trunc(r.total_length / r.f));
  EXPECT_NEAR(r.x[4], kLine[4].x, 1e-9);
  EXPECT_NEAR(r.y[4], kLine[4].y, 1e-9);
  const std::vector<Xy> ref = ReferenceClassical(obs, 99, 0);
  for (std::size_t k = 1; k <= 4; ++k) {
    EXPECT_NEAR(r.x[k], ref[k].x, 1e-7) << k;
    EXPECT_NEAR(r.y[k], ref[k].y, 1e-7) << k;
  }
}

TEST(UnorientedTraverse, RotationAndScaleAboutAOntoTheKnownChord) {
  FormObservations obs = TrueObservations(TraverseForm::kUnoriented, kBacksight, kLine);
  const double stretch = 1.0002;  // every side measured 0.2‰ long: the similarity takes it out
  for (std::size_t k = 1; k <= 4; ++k) obs.side_m[k] *= stretch;
  obs.assumed_azimuth_deg = 10;
  const FormResult r = ComputeForm(obs);
  EXPECT_FALSE(r.angle_condition);
  EXPECT_EQ(r.assumed_azimuth_deg, 10);
  const double true_first = static_cast<double>(AzimuthOf(kLine[0], kLine[1]));
  EXPECT_NEAR(r.rotation_deg, true_first - 10, 1e-8);
  EXPECT_NEAR(r.azimuth_deg[1], true_first, 1e-8);
  // The window's π turns the true angles by parts in 1e11.
  EXPECT_NEAR(r.scale, 1 / stretch, 1e-10);
  const double chord = Distance(kLine[0], kLine[4]);
  EXPECT_NEAR(r.chord_known, chord, 1e-9);
  EXPECT_NEAR(r.length_misclosure, chord * (stretch - 1), 1e-7);
  EXPECT_EQ(r.m, std::trunc(r.total_length / std::fabs(r.length_misclosure)));
  for (std::size_t k = 0; k < kLine.size(); ++k) {
    EXPECT_NEAR(r.x[k], kLine[k].x, 1e-6) << k;
    EXPECT_NEAR(r.y[k], kLine[k].y, 1e-6) << k;
  }
}

TEST(UnorientedTraverse, TheDefaultAssumptionIsTheChordAndAnyOtherGivesTheSamePoints) {
  FormObservations obs = TrueObservations(TraverseForm::kUnoriented, kBacksight, kLine);
  obs.side_m[2] += 0.03;
  const FormResult chord = ComputeForm(obs);
  obs.assumed_azimuth_deg = 271.5;
  const FormResult other = ComputeForm(obs);
  for (std::size_t k = 0; k <= 4; ++k) {
    EXPECT_NEAR(chord.x[k], other.x[k], 1e-7);
    EXPECT_NEAR(chord.y[k], other.y[k], 1e-7);
  }
  EXPECT_NEAR(chord.x[4], kLine[4].x, 1e-7);
  EXPECT_NEAR(chord.y[4], kLine[4].y, 1e-7);
}

TEST(OpenTraverse, NoCheckAndTheMappingRuleWithAScale) {
  const FormResult r = ComputeForm(TrueObservations(TraverseForm::kOpen, kBacksight, kLine));
  EXPECT_FALSE(r.angle_condition);
  EXPECT_FALSE(r.coordinate_condition);
  for (std::size_t k = 0; k < kLine.size(); ++k) {
    EXPECT_NEAR(r.x[k], kLine[k].x, 1e-6);
    EXPECT_NEAR(r.y[k], kLine[k].y, 1e-6);
    if (k > 0) {
      EXPECT_EQ(r.dx_adj[k], r.dx[k]);
    }
  }
  struct Rule {
    double scale;
    bool sides_ok, length_ok;
  };
  // 4 sides, [S] ≈ 812 m: within 4 sides; half of 1:1000 is 500 m, of 1:2000 1000 m.
  for (const Rule& rule : {Rule{1000, true, false}, Rule{2000, true, true}}) {
    const OpenTraverseCheck c = CheckOpenTraverse(r, rule.scale);
    EXPECT_EQ(c.sides_ok, rule.sides_ok);
    EXPECT_EQ(c.length_ok, rule.length_ok) << rule.scale;
    EXPECT_EQ(c.length_limit_m, rule.scale / 2);
  }
  std::vector<Xy> longer = kLine;
  longer.push_back({3456500.0, 512900.0});
  EXPECT_FALSE(CheckOpenTraverse(ComputeForm(TrueObservations(TraverseForm::kOpen, kBacksight, longer)), 1e6).sides_ok);
}

TEST(TraverseForms, WhichPointsCarryAnAngle) {
  struct Row {
    TraverseForm form;
    const char* marks;  // points 0..3 of three sides
  };
  const Row rows[] = {{TraverseForm::kConnecting, "1111"}, {TraverseForm::kClosed, "1111"},
                      {TraverseForm::kStartOriented, "1110"}, {TraverseForm::kUnoriented, "0110"},
                      {TraverseForm::kOpen, "1110"}};
  for (const Row& row : rows) {
    for (std::size_t i = 0; i < 4; ++i) {
      EXPECT_EQ(HasAngle(row.form, i, 3), row.marks[i] == '1') << NameOf(row.form).keyword << i;
    }
  }
}

TEST(TraverseForms, KeywordsInEitherLanguage) {
  for (const FormName& n : FormNames()) {
    ASSERT_EQ(FormOfKeyword(n.keyword), &n);
    ASSERT_EQ(FormOfKeyword(n.chinese), &n);
  }
  EXPECT_EQ(FormOfKeyword("loop"), nullptr);
  EXPECT_EQ(NameOf(TraverseForm::kClosed).title, "闭合导线坐标计算表");
}

TEST(TraverseForms, WhatCannotBeComputedIsAFailureNotANumber) {
  FormObservations same_spot = TrueObservations(TraverseForm::kUnoriented, kBacksight, kLine);
  same_spot.xb = same_spot.xa;
  same_spot.yb = same_spot.ya;
  EXPECT_THAT([&] { ComputeForm(same_spot); }, ::testing::ThrowsMessage<RunFailure>(HasSubstr("重合")));

  FormObservations zero = TrueObservations(TraverseForm::kStartOriented, kBacksight, kLine);
  zero.side_m.assign(zero.side_m.size(), 0.0);
  EXPECT_THROW(ComputeForm(zero), RunFailure);

  FormObservations ragged = TrueObservations(TraverseForm::kOpen, kBacksight, kLine);
  ragged.angle_deg.pop_back();
  EXPECT_THROW(ComputeForm(ragged), RunFailure);
}

// The connecting form here and the sheet's (the window's own run) give the
// same doubles for the same typed book.
TEST(ConnectingTraverse, AgreesWithTheSheetToTheLastDigit) {
  FieldBook book;
  book.xa = "1000";
  book.ya = "2000";
  book.ta = "45.3000";
  book.xb = "258.486";
  book.yb = "1644.722";
  book.tb = "186.4530";
  book.stations = {{"A", "150.2000", "300"}, {"P1", "200.1015", "250.5"},
                   {"P2", "170.4530", "280.25"}, {"B", "160.0010", ""}};
  SheetOptions options;
  options.rigorous = false;
  const SheetTable sheet = ComputeSheet(book, options);

  FormObservations obs;
  obs.form = TraverseForm::kConnecting;
  obs.xa = 1000;
  obs.ya = 2000;
  obs.ta_deg = ToDecimalDegrees("45.3000", "Ta");
  obs.xb = 258.486;
  obs.yb = 1644.722;
  obs.tb_deg = ToDecimalDegrees("186.4530", "Tb");
  obs.side_m = {0, 300, 250.5, 280.25};
  for (const FieldBookStation& s : book.stations) obs.angle_deg.push_back(ToDecimalDegrees(s.angle, "β"));
  const FormResult r = ComputeForm(obs);

  EXPECT_EQ(r.f_beta_sec, sheet.summary.fb_sec);
  EXPECT_EQ(r.m, sheet.summary.m);
  EXPECT_EQ(r.f * 1000, sheet.summary.f_mm);
  for (std::size_t k = 1; k <= 3; ++k) {
    EXPECT_EQ(r.corrected_angle_deg[k], sheet.points[k].angle_adjusted_deg) << k;
    EXPECT_EQ(r.azimuth_deg[k], sheet.points[k].azimuth_deg) << k;
    EXPECT_EQ(r.dx_adj[k], sheet.points[k].dx_adjusted_m) << k;
  }
  for (std::size_t k = 1; k <= 2; ++k) {
    EXPECT_EQ(r.x[k], sheet.points[k].x_m) << k;
    EXPECT_EQ(r.y[k], sheet.points[k].y_m) << k;
  }
}

}  // namespace
}  // namespace traverse
