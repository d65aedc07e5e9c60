// The sketch: what a reader takes from it (where the points are, at what
// scale, which way north is, how long the closure is) and that no input makes
// it unreadable or huge.
#include <cmath>
#include <cstdint>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sheet/svg_sketch.h"
#include "svg_reading.h"

namespace traverse::test {
namespace {

std::string Svg(const SketchInput& input) {
  std::ostringstream out;
  WriteSvgSketch(input, out);
  return out.str();
}

SketchInput InputOf(const std::vector<std::pair<double, double>>& xy) {
  SketchInput in;
  for (std::size_t i = 0; i < xy.size(); ++i) {
    in.points.push_back({"P" + std::to_string(i), xy[i].first, xy[i].second});
  }
  in.n = xy.empty() ? 0 : xy.size() - 1;
  in.relative_text = "1/5000";
  in.ta_deg = 30;
  in.tb_deg = 200;
  in.fx_m = 0.01;
  in.fy_m = -0.02;
  return in;
}

// Every attribute value that is a number is a finite one, and no text says
// otherwise.
void ExpectOnlyFiniteNumbers(const std::string& svg) {
  for (const char* bad : {"nan", "NaN", "inf", "-nan", "-inf"}) {
    EXPECT_EQ(svg.find(std::string("\"") + bad), std::string::npos) << bad;
  }
  for (std::size_t at = svg.find("=\""); at != std::string::npos; at = svg.find("=\"", at + 1)) {
    const std::string value = svg.substr(at + 2, svg.find('"', at + 2) - at - 2);
    char* end = nullptr;
    const double v = std::strtod(value.c_str(), &end);
    if (end != value.c_str()) {
      EXPECT_TRUE(std::isfinite(v)) << value;
    }
  }
}

bool Inside(const Vertex& v) {
  return v.x >= 0 && v.x <= kSketchWidth && v.y >= 0 && v.y <= kSketchHeight;
}

struct GeometryCase {
  const char* what;
  std::vector<std::pair<double, double>> xy;  // X (north), Y (east)
  bool one_scale_measurable;
};

TEST(Sketch, PointsInsideTheDrawingNorthUpAtOneScale) {
  const double big = std::numeric_limits<double>::max() / 2;
  const std::vector<GeometryCase> cases = {
      {"L shape", {{0, 0}, {100, 0}, {100, 50}, {30, 80}}, true},
      {"tall and narrow", {{0, 0}, {5000, 1}, {10000, 0}}, true},
      {"wide and flat", {{0, 0}, {1, 3000}, {0, 9000}}, true},
      {"one side", {{2500000.5, 500000.25}, {2500100.5, 500050.25}}, true},
      {"all at one place", {{7, 7}, {7, 7}, {7, 7}}, false},
      {"coordinates near the largest double", {{-big, -big}, {big, 0}, {big, big}}, false},
      {"differences of 1e-300", {{1e-300, 0}, {2e-300, 1e-300}, {0, 3e-300}}, false},
      {"differences below the smallest normal double", {{0, 0}, {5e-324, 1e-323}}, false},
      {"a point that is not a number", {{0, 0}, {std::nan(""), 1}, {10, 10}}, false},
  };
  for (const GeometryCase& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string svg = Svg(InputOf(c.xy));
    ExpectOnlyFiniteNumbers(svg);
    const std::vector<std::string> lines = Elements(svg, "<polyline class=\"traverse\"");
    ASSERT_EQ(lines.size(), 1u);
    const std::vector<Vertex> drawn = PolylinePoints(lines[0]);
    for (const Vertex& v : drawn) EXPECT_TRUE(Inside(v)) << v.x << "," << v.y;
    for (const std::string& circle : Elements(svg, "<circle class=\"station\"")) {
      EXPECT_TRUE(Inside({NumberAttribute(circle, "cx"), NumberAttribute(circle, "cy")})) << circle;
    }
    if (!c.one_scale_measurable) continue;
    ASSERT_EQ(drawn.size(), c.xy.size());
    // One scale from the point furthest from A, then every point must sit
    // where that scale puts it: east to the right, north up.
    std::size_t far = 1;
    for (std::size_t i = 1; i < c.xy.size(); ++i) {
      if (std::hypot(c.xy[i].first - c.xy[0].first, c.xy[i].second - c.xy[0].second) >
          std::hypot(c.xy[far].first - c.xy[0].first, c.xy[far].second - c.xy[0].second)) {
        far = i;
      }
    }
    const double scale = std::hypot(drawn[far].x - drawn[0].x, drawn[far].y - drawn[0].y) /
                         std::hypot(c.xy[far].first - c.xy[0].first, c.xy[far].second - c.xy[0].second);
    for (std::size_t i = 0; i < c.xy.size(); ++i) {
      EXPECT_NEAR(drawn[i].x - drawn[0].x, (c.xy[i].second - c.xy[0].second) * scale, 0.15) << i;
      EXPECT_NEAR(drawn[i].y - drawn[0].y, -(c.xy[i].first - c.xy[0].first) * scale, 0.15) << i;
    }
    // The drawing is used: the larger extent fills its side of the plot.
    double minX = 1e9, maxX = -1e9, minY = 1e9, maxY = -1e9;
    for (const Vertex& v : drawn) {
      minX = std::min(minX, v.x), maxX = std::max(maxX, v.x);
      minY = std::min(minY, v.y), maxY = std::max(maxY, v.y);
    }
    EXPECT_GT(std::max(maxX - minX, maxY - minY), 350);
  }
}

TEST(Sketch, EveryStationUpToTheLimitThenAFaithfulThinLineUnderFiveMegabytes) {
  // A random walk of a million sides: the worst case for a thinned line.
  std::uint64_t seed = 12345;
  const auto next = [&seed] {
    seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<double>(seed >> 11) / 9007199254740992.0;
  };
  for (const std::size_t n : {kSketchAllSides, std::size_t{1000000}}) {
    SCOPED_TRACE(n);
    std::vector<std::pair<double, double>> xy = {{0, 0}};
    double azimuth = 0;
    for (std::size_t i = 0; i < n; ++i) {
      azimuth += (next() - 0.5) * 3;
      const double side = 50 + 400 * next();
      xy.push_back({xy.back().first + side * std::cos(azimuth), xy.back().second + side * std::sin(azimuth)});
    }
    const std::string svg = Svg(InputOf(xy));
    EXPECT_LT(svg.size(), 5000000u);
    const std::vector<Vertex> drawn = PolylinePoints(Elements(svg, "<polyline class=\"traverse\"")[0]);
    const std::size_t names = Elements(svg, "<text class=\"name").size();
    const std::size_t stations = Elements(svg, "<circle class=\"station\"").size();
    if (n == kSketchAllSides) {
      EXPECT_EQ(drawn.size(), n + 1);
      EXPECT_EQ(stations, n - 1);
      EXPECT_EQ(names, n + 1);
      EXPECT_EQ(svg.find("class=\"thinned\""), std::string::npos);
      continue;
    }
    EXPECT_EQ(stations, 0u);
    EXPECT_EQ(names, 2u);  // A and B only
    const std::string note = TextOf(svg, "<text class=\"thinned\"");
    const std::size_t by = note.find("按 ");
    ASSERT_NE(by, std::string::npos) << note;
    const double tolerance = Number(note.substr(by + 4));
    EXPECT_GT(tolerance, 0);
    EXPECT_LE(tolerance, 2);  // still a fine line on a page

    // Where the sketch puts each true point: its scale from A and B, which
    // are always kept.
    const Vertex a = drawn.front(), b = drawn.back();
    const double dy = xy.back().second - xy.front().second, dx = xy.back().first - xy.front().first;
    const double scale = std::hypot(b.x - a.x, b.y - a.y) / std::hypot(dx, dy);
    // Every true point lies within the tolerance of a kept one, in order.
    std::size_t j = 0;
    const double reach = tolerance + 0.3;
    for (std::size_t i = 0; i < xy.size(); ++i) {
      const Vertex p{a.x + (xy[i].second - xy[0].second) * scale, a.y - (xy[i].first - xy[0].first) * scale};
      while (j < drawn.size() && std::hypot(p.x - drawn[j].x, p.y - drawn[j].y) > reach) ++j;
      ASSERT_LT(j, drawn.size()) << "true point " << i << " is off the drawn line";
    }
  }
}

// The legend's factor: "放大 200 倍" → 200, "缩小为 1/5" → 0.2.
double StatedFactor(const std::string& svg, const std::string& subject) {
  const std::size_t at = svg.find(subject);
  if (at == std::string::npos) return 0;
  const std::size_t up = svg.find("放大 ", at), down = svg.find("缩小为 1/", at);
  if (up != std::string::npos && (down == std::string::npos || up < down)) {
    return Number(svg.substr(up + std::string("放大 ").size()));
  }
  return 1 / Number(svg.substr(down + std::string("缩小为 1/").size()));
}

TEST(Sketch, ClosureDrawnFromBAlongItsDirectionAtTheStatedFactor) {
  struct Case {
    double fx_m, fy_m;
  };
  for (const Case c : {Case{0.02, 0}, Case{0, 0.03}, Case{-0.011, -0.004}, Case{400, 300}}) {
    SCOPED_TRACE(std::to_string(c.fx_m) + "," + std::to_string(c.fy_m));
    SketchInput in = InputOf({{0, 0}, {100, 0}, {100, 200}});
    in.fx_m = c.fx_m;
    in.fy_m = c.fy_m;
    const std::string svg = Svg(in);
    const std::vector<Vertex> drawn = PolylinePoints(Elements(svg, "<polyline class=\"traverse\"")[0]);
    const double scale = (drawn[2].x - drawn[1].x) / 200;
    const std::vector<std::string> arrow = Elements(svg, "<line class=\"closure\"");
    ASSERT_EQ(arrow.size(), 1u);
    const double factor = StatedFactor(svg, "坐标闭合差 f");
    ASSERT_GT(factor, 0);
    EXPECT_NEAR(NumberAttribute(arrow[0], "x1"), drawn.back().x, 0.1);
    EXPECT_NEAR(NumberAttribute(arrow[0], "y1"), drawn.back().y, 0.1);
    EXPECT_NEAR(NumberAttribute(arrow[0], "x2") - drawn.back().x, c.fy_m * scale * factor, 0.2);
    EXPECT_NEAR(NumberAttribute(arrow[0], "y2") - drawn.back().y, -c.fx_m * scale * factor, 0.2);
    const double length = std::hypot(c.fx_m, c.fy_m) * scale * factor;
    EXPECT_LE(length, 60.01);  // stays near B, inside the drawing
    EXPECT_GT(length, 60 / 2.5 - 0.01);  // and is seen: a round factor loses at most 2.5×
  }
  SketchInput exact = InputOf({{0, 0}, {100, 0}});
  exact.fx_m = exact.fy_m = 0;
  const std::string svg = Svg(exact);
  EXPECT_TRUE(Elements(svg, "<line class=\"closure\"").empty());
  EXPECT_NE(svg.find("坐标闭合差为零"), std::string::npos);
}

TEST(Sketch, EllipsesAlongTheirAzimuthAtTheStatedFactorAndTheWeakestPointMarked) {
  SketchInput in = InputOf({{0, 0}, {300, 0}, {300, 300}, {0, 300}, {0, 600}});
  in.ellipses = {{0, 0, 0}, {8, 2, 0}, {12, 3, 90}, {6, 6, 30}, {0, 0, 0}};
  in.weakest = 2;
  const std::string svg = Svg(in);
  const std::vector<Vertex> drawn = PolylinePoints(Elements(svg, "<polyline class=\"traverse\"")[0]);
  const double scale = (drawn[2].x - drawn[1].x) / 300;
  const double factor = StatedFactor(svg, "点位误差椭圆");
  ASSERT_GT(factor, 1);
  const std::vector<std::string> ellipses = Elements(svg, "<ellipse class=\"ellipse\"");
  ASSERT_EQ(ellipses.size(), 3u);  // the known points have none
  for (std::size_t k = 0; k < 3; ++k) {
    const SketchEllipse& e = in.ellipses[k + 1];
    const std::string& el = ellipses[k];
    SCOPED_TRACE(el);
    EXPECT_NEAR(NumberAttribute(el, "cx"), drawn[k + 1].x, 0.1);
    EXPECT_NEAR(NumberAttribute(el, "cy"), drawn[k + 1].y, 0.1);
    EXPECT_NEAR(NumberAttribute(el, "rx"), e.a_mm / 1000 * scale * factor, 0.1);
    EXPECT_NEAR(NumberAttribute(el, "ry"), e.b_mm / 1000 * scale * factor, 0.1);
    // rx lies along the drawing's x axis (east, azimuth 90°) before the turn.
    const std::string turn = Attribute(el, "transform");
    EXPECT_NEAR(Number(turn.substr(std::string("rotate(").size())), e.azimuth_deg - 90, 0.05);
  }
  const std::vector<std::string> weakest = Elements(svg, "<circle class=\"weakest\"");
  ASSERT_EQ(weakest.size(), 1u);
  EXPECT_NEAR(NumberAttribute(weakest[0], "cx"), drawn[2].x, 0.1);
  EXPECT_NEAR(NumberAttribute(weakest[0], "cy"), drawn[2].y, 0.1);
  EXPECT_NE(svg.find("最弱点"), std::string::npos);
}

TEST(Sketch, ScaleBarIsARoundLengthAtTheDrawingsScale) {
  struct Round {
    double limit, expected;
  };
  for (const Round r : {Round{1, 1}, Round{1.99, 1}, Round{2, 2}, Round{4.99, 2}, Round{5, 5},
                        Round{9.99, 5}, Round{10, 10}, Round{150, 100}, Round{0.3, 0.2},
                        Round{3e-7, 2e-7}, Round{7e300, 5e300}}) {
    EXPECT_DOUBLE_EQ(RoundLength(r.limit), r.expected) << r.limit;
  }
  for (const double extent : {0.5, 37.0, 2500.0, 8e5}) {
    SCOPED_TRACE(extent);
    const std::string svg = Svg(InputOf({{0, 0}, {0, extent}}));
    const std::vector<Vertex> drawn = PolylinePoints(Elements(svg, "<polyline class=\"traverse\"")[0]);
    const double scale = (drawn[1].x - drawn[0].x) / extent;
    const std::string bar = svg.substr(svg.find("<g class=\"scale-bar\">"));
    const double width = NumberAttribute(Elements(bar, "<rect")[0], "width");
    const std::string label = "text-anchor=\"middle\">";
    const double metres = Number(bar.substr(bar.find(label) + label.size()));
    EXPECT_DOUBLE_EQ(RoundLength(metres), metres);
    EXPECT_NEAR(width, metres * scale, 0.1);
    EXPECT_GE(width, 50);
    EXPECT_LE(width, 150.1);
  }
}

}  // namespace
}  // namespace traverse::test
