#include "rigorous/height_least_squares.h"

#include <Eigen/Dense>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "survey/height_closure.h"
#include "rigorous/least_squares.h"
#include "rigorous/rigorous_failure.h"
#include "book/messages.h"

namespace traverse {
namespace {

// The failure as the user reads it: through the one wording table.
template <typename M>
auto WordedAs(M words) {
  return ::testing::Property(&RigorousFailure::problem,
                             ::testing::ResultOf([](const Problem& p) { return Wording(p); }, words));
}

using ::testing::ElementsAre;
using ::testing::HasSubstr;

struct Dense {
  std::vector<double> height_m, sigma_mm, residual_mm, redundancy;
};

// Parametric least squares with the free heights as unknowns, solved densely:
// the O(N) solver's reference. Heights in mm relative to the start.
Dense DenseAdjust(const HeightAdjustmentInput& in) {
  const std::size_t n = in.sides;
  const bool end_known = in.end == HeightRouteEnd::kKnown;
  const bool loop = in.end == HeightRouteEnd::kLoop;
  // Unknowns: points 1..N-1, and N when free.
  const auto u = static_cast<Eigen::Index>(in.end == HeightRouteEnd::kFree ? n : n - 1);
  const auto m = static_cast<Eigen::Index>(in.observations.size());
  const auto column = [&](std::size_t point) -> Eigen::Index {
    if (point == 0 || (point == n && (end_known || loop))) return -1;
    return static_cast<Eigen::Index>(point - 1);
  };
  const double end_mm = end_known ? (in.end_height_m - in.start_height_m) * 1000 : 0;
  Eigen::MatrixXd a = Eigen::MatrixXd::Zero(m, u);
  Eigen::VectorXd l(m), p(m);
  for (Eigen::Index i = 0; i < m; ++i) {
    const HeightObservation& o = in.observations[static_cast<std::size_t>(i)];
    double known = 0;  // fixed heights moved to the observed side
    const Eigen::Index to = column(o.side), from = column(o.side - 1);
    if (to >= 0) a(i, to) += 1; else if (o.side == n && end_known) known += end_mm;
    if (from >= 0) a(i, from) -= 1;
    l(i) = o.dh_m * 1000 - known;
    p(i) = 1 / (o.sigma_mm * o.sigma_mm);
  }
  const Eigen::MatrixXd normal = a.transpose() * p.asDiagonal() * a;
  const Eigen::MatrixXd q = normal.inverse();
  const Eigen::VectorXd x = q * a.transpose() * p.asDiagonal() * l;
  const Eigen::VectorXd v = a * x - l;
  const Eigen::MatrixXd r =
      Eigen::MatrixXd::Identity(m, m) - a * q * a.transpose() * p.asDiagonal();
  Dense d;
  for (std::size_t k = 0; k <= n; ++k) {
    const Eigen::Index c = column(k);
    const double mm = c >= 0 ? x(c) : (k == n && end_known ? end_mm : 0);
    d.height_m.push_back(in.start_height_m + mm / 1000);
    d.sigma_mm.push_back(c >= 0 ? std::sqrt(q(c, c)) : 0);
  }
  for (Eigen::Index i = 0; i < m; ++i) {
    d.residual_mm.push_back(v(i));
    d.redundancy.push_back(r(i, i));
  }
  return d;
}

HeightAdjustmentInput RandomRoute(std::mt19937& random, HeightRouteEnd end, std::size_t n,
                                  bool both_ways) {
  std::uniform_real_distribution<double> dh(-20, 20), sigma(2, 15), noise(-0.01, 0.01);
  HeightAdjustmentInput in;
  in.sides = n;
  in.start_height_m = 123.456;
  in.end = end;
  double sum = 0;
  for (std::size_t k = 1; k <= n; ++k) {
    const double truth = dh(random);
    sum += truth;
    in.observations.push_back({k, truth + noise(random), sigma(random)});
    if (both_ways || (end == HeightRouteEnd::kFree && k % 2 == 1)) {
      in.observations.push_back({k, truth + noise(random), sigma(random)});
    }
  }
  in.end_height_m = in.start_height_m + sum + noise(random);
  return in;
}

TEST(HeightLeastSquares, AgreesWithTheDenseAdjustment) {
  std::mt19937 random(11);
  struct Row {
    HeightRouteEnd end;
    std::size_t n;
    bool both_ways;
  };
  const Row rows[] = {
      {HeightRouteEnd::kKnown, 1, false}, {HeightRouteEnd::kKnown, 7, false},
      {HeightRouteEnd::kKnown, 9, true},  {HeightRouteEnd::kLoop, 6, false},
      {HeightRouteEnd::kLoop, 5, true},   {HeightRouteEnd::kFree, 8, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::to_string(static_cast<int>(row.end)) + " n " + std::to_string(row.n));
    const HeightAdjustmentInput in = RandomRoute(random, row.end, row.n, row.both_ways);
    const HeightAdjustmentResult r = AdjustHeights(in);
    const Dense d = DenseAdjust(in);
    for (std::size_t k = 0; k <= row.n; ++k) {
      EXPECT_NEAR(r.height_m[k], d.height_m[k], 1e-9) << k;
      EXPECT_NEAR(r.sigma_mm[k], d.sigma_mm[k], 1e-9) << k;
    }
    double vtpv = 0;
    for (std::size_t i = 0; i < in.observations.size(); ++i) {
      EXPECT_NEAR(r.observations[i].residual_mm, d.residual_mm[i], 1e-7) << i;
      EXPECT_NEAR(r.observations[i].redundancy, d.redundancy[i], 1e-9) << i;
      const double s = in.observations[i].sigma_mm;
      vtpv += d.residual_mm[i] * d.residual_mm[i] / (s * s);
    }
    EXPECT_NEAR(r.vtpv, vtpv, 1e-9 * (1 + vtpv));
  }
}

// With one observation per side and σ² in proportion to the side, the least
// squares are the classical distribution.
TEST(HeightLeastSquares, OneObservationPerSideIsTheClassicalDistribution) {
  HeightRoute route;
  route.start_height_m = 56.345;
  route.end_height_m = 59.039;
  route.sides = {{2.785, 800, 0}, {-4.369, 1300, 0}, {1.980, 1100, 0}, {2.345, 700, 0}};
  HeightAdjustmentInput in;
  in.sides = 4;
  in.start_height_m = 56.345;
  in.end_height_m = 59.039;
  for (std::size_t k = 0; k < 4; ++k) {
    in.observations.push_back(
        {k + 1, route.sides[k].dh_m, 20 * std::sqrt(route.sides[k].length_m / 1000)});
  }
  const HeightClosure c = CloseHeights(route, std::nullopt, "路线");
  const HeightAdjustmentResult r = AdjustHeights(in);
  for (std::size_t k = 0; k <= 4; ++k) EXPECT_NEAR(r.height_m[k], c.height_m[k], 1e-12) << k;
  EXPECT_EQ(r.redundancy, 1u);
  // One condition: every observation has the same |w|, so a blunder there
  // cannot be placed; none is flagged at 47 mm on 3.9 km of 20 mm/√km.
  for (const auto& o : r.observations) EXPECT_NEAR(std::abs(o.w), 47 / (20 * std::sqrt(3.9)), 1e-9);
  EXPECT_TRUE(r.suspects.empty());
  EXPECT_EQ(r.weakest_point, 2u);
}

// A 0.25 m error planted in one direction of a side observed both ways is
// named alone: the pair's mean takes half of it, the closure moves both
// residuals alike, so the blundered direction's |w| stands out. On a route of
// single observations the data cannot tell the sides apart and all are named.
TEST(HeightLeastSquares, PlantedBlunderIsNamed) {
  std::mt19937 random(5);
  HeightAdjustmentInput both = RandomRoute(random, HeightRouteEnd::kKnown, 6, true);
  for (auto& o : both.observations) o.sigma_mm = 8;
  both.observations[6].dh_m += 0.25;  // side 4, forward
  EXPECT_THAT(AdjustHeights(both).suspects, ElementsAre(6u));

  HeightAdjustmentInput single = RandomRoute(random, HeightRouteEnd::kKnown, 3, false);
  single.observations[1].dh_m += 0.25;
  EXPECT_THAT(AdjustHeights(single).suspects, ElementsAre(0u, 1u, 2u));

  HeightAdjustmentInput clean = RandomRoute(random, HeightRouteEnd::kKnown, 6, true);
  EXPECT_TRUE(AdjustHeights(clean).suspects.empty());
}

TEST(HeightLeastSquares, KnownPointsHaveNoSigmaAndAFreeEndGrows) {
  std::mt19937 random(3);
  const HeightAdjustmentResult known = AdjustHeights(RandomRoute(random, HeightRouteEnd::kKnown, 5, false));
  EXPECT_EQ(known.sigma_mm.front(), 0);
  EXPECT_EQ(known.sigma_mm.back(), 0);
  const HeightAdjustmentResult free = AdjustHeights(RandomRoute(random, HeightRouteEnd::kFree, 5, false));
  EXPECT_EQ(free.weakest_point, 5u);
  // A side observed once on a free route (side 4, the sixth observation) is
  // controlled by nothing.
  EXPECT_EQ(free.observations[5].w, 0);
  EXPECT_TRUE(std::isinf(free.observations[5].mdb_mm));
  EXPECT_GT(free.observations[0].redundancy, 0.1);
}

TEST(HeightLeastSquares, UnusableInputIsNamed) {
  struct Row {
    HeightAdjustmentInput in;
    const char* message;
  };
  const Row rows[] = {
      {{0, 0, HeightRouteEnd::kKnown, 0, {}}, "路线没有边"},
      {{2, 0, HeightRouteEnd::kKnown, 1, {{1, 0.5, 3}}}, "第 2 条边没有高差观测"},
      {{1, 0, HeightRouteEnd::kKnown, 1, {{2, 0.5, 3}}}, "第 1 个高差观测的边号超出路线"},
      {{1, 0, HeightRouteEnd::kKnown, 1, {{1, 0.5, 0}}}, "第 1 个高差观测的中误差应大于 0"},
      {{1, 0, HeightRouteEnd::kKnown, 1, {{1, std::nan(""), 3}}}, "第 1 个高差观测不是有限的数"},
      {{1, 0, HeightRouteEnd::kKnown, std::nan(""), {{1, 0.5, 3}}}, "已知高程不是有限的数"},
  };
  for (const Row& r : rows) {
    EXPECT_THAT([&] { AdjustHeights(r.in); }, ::testing::Throws<RigorousFailure>(WordedAs(HasSubstr(r.message))))
        << r.message;
  }
}

}  // namespace
}  // namespace traverse
