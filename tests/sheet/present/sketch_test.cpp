// The sketch: what a reader takes from it (where the points are, at what
// scale, which way north is, how long the closure is) and that no input makes
// it unreadable or huge.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "base/pi.h"
#include "sheet/markup_text.h"
#include "sheet/sketch_drawing.h"
#include "sheet/svg_sketch.h"
#include "svg_reading.h"

namespace traverse::test {
namespace {

// Drawing units (the SVG's user units), which the writer writes with one
// decimal, so each written number is within 0.05 of its value.
constexpr double kTwoWrittenUnits = 0.1;  // one written number against another
constexpr double kScaledUnits = 0.15;     // the same, through a scale read from written numbers
constexpr double kArrowUnits = 0.2;       // an arrow's end against the drawn end and the scale
// Degrees: a written rotation, one decimal.
constexpr double kWrittenDegrees = 0.05;
// Drawing units, unwritten: one place of the drawing model reached twice.
constexpr double kSamePlaceUnits = 1e-9;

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
      EXPECT_NEAR(drawn[i].x - drawn[0].x, (c.xy[i].second - c.xy[0].second) * scale, kScaledUnits) << i;
      EXPECT_NEAR(drawn[i].y - drawn[0].y, -(c.xy[i].first - c.xy[0].first) * scale, kScaledUnits) << i;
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
      // Every name (and Ta, Tb) drawn or counted in the legend as left out.
      const std::size_t directions = Elements(svg, "<text class=\"direction-label\"").size();
      const std::size_t note = svg.find("另有 ");
      const double leftOut = note == std::string::npos ? 0 : Number(svg.substr(note + std::string("另有 ").size()));
      EXPECT_EQ(names + directions + static_cast<std::size_t>(leftOut), n + 3);
      EXPECT_GT(names, 20u);  // not given up after the first crowded stretch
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
    EXPECT_NEAR(NumberAttribute(arrow[0], "x1"), drawn.back().x, kTwoWrittenUnits);
    EXPECT_NEAR(NumberAttribute(arrow[0], "y1"), drawn.back().y, kTwoWrittenUnits);
    EXPECT_NEAR(NumberAttribute(arrow[0], "x2") - drawn.back().x, c.fy_m * scale * factor, kArrowUnits);
    EXPECT_NEAR(NumberAttribute(arrow[0], "y2") - drawn.back().y, -c.fx_m * scale * factor, kArrowUnits);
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
    EXPECT_NEAR(NumberAttribute(el, "cx"), drawn[k + 1].x, kTwoWrittenUnits);
    EXPECT_NEAR(NumberAttribute(el, "cy"), drawn[k + 1].y, kTwoWrittenUnits);
    EXPECT_NEAR(NumberAttribute(el, "rx"), e.a_mm / 1000 * scale * factor, kTwoWrittenUnits);
    EXPECT_NEAR(NumberAttribute(el, "ry"), e.b_mm / 1000 * scale * factor, kTwoWrittenUnits);
    // rx lies along the drawing's x axis (east, azimuth 90°) before the turn.
    const std::string turn = Attribute(el, "transform");
    EXPECT_NEAR(Number(turn.substr(std::string("rotate(").size())), e.azimuth_deg - 90, kWrittenDegrees);
  }
  const std::vector<std::string> weakest = Elements(svg, "<circle class=\"weakest\"");
  ASSERT_EQ(weakest.size(), 1u);
  EXPECT_NEAR(NumberAttribute(weakest[0], "cx"), drawn[2].x, kTwoWrittenUnits);
  EXPECT_NEAR(NumberAttribute(weakest[0], "cy"), drawn[2].y, kTwoWrittenUnits);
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
    EXPECT_NEAR(width, metres * scale, kTwoWrittenUnits);
    EXPECT_GE(width, 50);
    EXPECT_LE(width, 150.1);
  }
}

// --- Labels: where they go, what they keep clear of -----------------------

const SketchPrimitive* Find(const SketchDrawing& d, std::string_view role) {
  for (const SketchPrimitive& p : d.primitives) {
    if (p.role == role) return &p;
  }
  return nullptr;
}

std::vector<const SketchPrimitive*> All(const SketchDrawing& d, std::string_view role) {
  std::vector<const SketchPrimitive*> found;
  for (const SketchPrimitive& p : d.primitives) {
    if (p.role == role) found.push_back(&p);
  }
  return found;
}

bool Meet(const SketchBox& a, const SketchBox& b) {
  return a.left <= b.right && b.left <= a.right && a.top <= b.bottom && b.top <= a.bottom;
}

bool Contains(const SketchBox& b, double x, double y) {
  return x >= b.left && x <= b.right && y >= b.top && y <= b.bottom;
}

// Whether the segment passes through the box: points a tenth of a unit apart.
bool Crosses(const SketchBox& b, SketchXY p, SketchXY q) {
  const double length = std::hypot(q.x - p.x, q.y - p.y);
  const int steps = static_cast<int>(length / 0.1) + 1;
  for (int i = 0; i <= steps; ++i) {
    const double t = static_cast<double>(i) / steps;
    if (Contains(b, p.x + (q.x - p.x) * t, p.y + (q.y - p.y) * t)) return true;
  }
  return false;
}

SketchBox BoxOf(const std::vector<SketchXY>& points) {
  SketchBox b{1e300, 1e300, -1e300, -1e300};
  for (const SketchXY& v : points) {
    b = {std::min(b.left, v.x), std::min(b.top, v.y), std::max(b.right, v.x), std::max(b.bottom, v.y)};
  }
  return b;
}

// What a label must not touch: the first shape it meets, or "".
std::string WhatItMeets(const SketchDrawing& d, const SketchPrimitive& label) {
  const SketchBox box = SketchLabelBox(label);
  if (box.left < 0 || box.top < 0 || box.right > d.width || box.bottom > d.height) return "the frame's edge";
  for (const SketchPrimitive& p : d.primitives) {
    if (&p == &label || p.role == "frame") continue;
    bool meets = false;
    switch (p.kind) {
      case SketchKind::kLabel:
        meets = Meet(box, SketchLabelBox(p));
        break;
      case SketchKind::kLine:
        meets = Crosses(box, p.at, p.to);
        break;
      case SketchKind::kPolyline:
        for (std::size_t i = 1; i < p.points.size() && !meets; ++i) {
          meets = Crosses(box, p.points[i - 1], p.points[i]);
        }
        break;
      case SketchKind::kPolygon:
        meets = Meet(box, BoxOf(p.points));
        break;
      case SketchKind::kRect:
        meets = Meet(box, {p.at.x, p.at.y, p.to.x, p.to.y});
        break;
      case SketchKind::kCircle:
        meets = Meet(box, {p.at.x - p.rx, p.at.y - p.rx, p.at.x + p.rx, p.at.y + p.rx});
        break;
      case SketchKind::kEllipse: {
        // Points of the outline and of its inside, half a degree apart.
        const double t = p.turn_deg * kPi / 180;
        for (int k = 0; k < 720 && !meets; ++k) {
          const double u = k * kPi / 360;
          for (const double f : {1.0, 0.5, 0.0}) {
            const double ex = f * p.rx * std::cos(u), ey = f * p.ry * std::sin(u);
            meets = meets || Contains(box, p.at.x + ex * std::cos(t) - ey * std::sin(t),
                                      p.at.y + ex * std::sin(t) + ey * std::cos(t));
          }
        }
        break;
      }
    }
    if (meets) {
      return std::string(p.role.empty() ? "the legend or the furniture" : p.role) +
             (p.text.empty() ? "" : " '" + p.text + "'");
    }
  }
  return "";
}

// The legend's count of labels left out, 0 when it states none.
std::size_t LeftOut(const SketchDrawing& d) {
  for (const SketchPrimitive& p : d.primitives) {
    if (p.kind == SketchKind::kLabel && p.text.rfind("另有 ", 0) == 0) {
      return static_cast<std::size_t>(Number(p.text.substr(std::string("另有 ").size())));
    }
  }
  return 0;
}

// A random walk of n sides: turns up to ±`turn` degrees, sides 20 to 400 m.
std::vector<std::pair<double, double>> Walk(std::uint64_t seed, std::size_t n, double turn) {
  const auto next = [&seed] {
    seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<double>(seed >> 11) / 9007199254740992.0;
  };
  std::vector<std::pair<double, double>> xy = {{5000, 5000}};
  double azimuth = next() * 6.28;
  for (std::size_t i = 0; i < n; ++i) {
    azimuth += (next() - 0.5) * 2 * turn * kPi / 180;
    const double side = 20 + 380 * next();
    xy.push_back({xy.back().first + side * std::cos(azimuth), xy.back().second + side * std::sin(azimuth)});
  }
  return xy;
}

struct LabelCase {
  std::string what;
  SketchInput input;
  bool ends_named;  // A and B must keep their names
};

std::vector<LabelCase> LabelCases() {
  std::vector<LabelCase> cases;
  for (std::uint64_t seed = 1; seed <= 12; ++seed) {
    SketchInput in = InputOf(Walk(seed, 1 + seed * 5 % 37, seed % 2 ? 100 : 40));
    in.ta_deg = static_cast<double>(seed * 47 % 360);
    in.tb_deg = static_cast<double>(seed * 131 % 360);
    if (seed % 3 == 0) {  // with ellipses, the weakest point and suspects
      in.ellipses.assign(in.points.size(), {8, 3, static_cast<double>(seed * 17)});
      in.weakest = in.points.size() / 2;
      in.suspect_stations = {in.points.size() / 3};
      in.suspect_sides = {0};
    }
    cases.push_back({"random walk " + std::to_string(seed), in, true});
  }
  {  // Out and back: the last stations lie beside the first ones and B beside A.
    std::vector<std::pair<double, double>> xy;
    for (int i = 0; i <= 8; ++i) xy.push_back({0, 100.0 * i});
    for (int i = 8; i >= 0; --i) xy.push_back({30, 100.0 * i + 10});
    xy.push_back({3, 2});
    cases.push_back({"a traverse that turns back to A", InputOf(xy), true});
  }
  {  // A and B a metre apart at the end of a long loop.
    std::vector<std::pair<double, double>> xy;
    for (int i = 0; i < 12; ++i) xy.push_back({400 * std::cos(i * 0.55), 400 * std::sin(i * 0.55)});
    xy.push_back({xy.front().first + 1, xy.front().second + 0.5});
    cases.push_back({"A and B close together", InputOf(xy), true});
  }
  {
    SketchInput in = InputOf(Walk(99, 9, 90));
    for (std::size_t i = 0; i < in.points.size(); ++i) {
      in.points[i].name = (i % 2 ? "图根导线点第" : "WWWWWWWWWWWWWWWWWWWW") + std::to_string(i);
    }
    cases.push_back({"long names", in, true});
  }
  // More names than room: some must be left out, and the legend says so.
  cases.push_back({"300 stations in a tangle", InputOf(Walk(7, 300, 170)), true});
  {
    SketchInput in = InputOf({{0, 0}, {0, 0.001}});
    in.n = 1;
    cases.push_back({"one short side", in, true});
  }
  return cases;
}

TEST(SketchLabels, MeetNoOtherLabelLineOrMarkAndTheLeftOutAreCounted) {
  for (const LabelCase& c : LabelCases()) {
    SCOPED_TRACE(c.what);
    const SketchDrawing d = DrawSketch(c.input);
    std::size_t labels = 0;
    for (const SketchPrimitive& p : d.primitives) {
      if (p.kind != SketchKind::kLabel) continue;
      ++labels;
      const std::string met = WhatItMeets(d, p);
      EXPECT_EQ(met, "") << "label '" << p.text << "' at " << p.at.x << "," << p.at.y;
    }
    ASSERT_GT(labels, 0u);
    // Names, Ta and Tb, and 最弱点: each drawn once or counted as left out.
    const std::size_t wanted = c.input.points.size() + 2 + (c.input.weakest ? 1 : 0);
    const std::size_t placed = All(d, "name").size() + All(d, "name known-name").size() +
                               All(d, "direction-label").size() + All(d, "weakest-label").size();
    EXPECT_EQ(placed + LeftOut(d), wanted);
    if (c.ends_named) {
      const std::vector<const SketchPrimitive*> ends = All(d, "name known-name");
      ASSERT_EQ(ends.size(), 2u);
      EXPECT_EQ(ends[0]->text, ShortText(c.input.points.front().name, 16));
      EXPECT_EQ(ends[1]->text, ShortText(c.input.points.back().name, 16));
    }
  }
}

TEST(SketchLabels, ANameSitsNextToItsPoint) {
  // Sparse: every name finds a place within a few sizes of its station.
  const SketchInput in = InputOf(Walk(3, 6, 60));
  const SketchDrawing d = DrawSketch(in);
  const std::vector<const SketchPrimitive*> circles = All(d, "station");
  const std::vector<const SketchPrimitive*> names = All(d, "name");
  ASSERT_EQ(names.size(), circles.size());
  EXPECT_EQ(LeftOut(d), 0u);
  for (std::size_t i = 0; i < names.size(); ++i) {
    const SketchBox box = SketchLabelBox(*names[i]);
    const double dx = std::max({box.left - circles[i]->at.x, circles[i]->at.x - box.right, 0.0});
    const double dy = std::max({box.top - circles[i]->at.y, circles[i]->at.y - box.bottom, 0.0});
    EXPECT_LT(std::hypot(dx, dy), 50) << names[i]->text;
    EXPECT_EQ(names[i]->text, in.points[i + 1].name);
  }
}

// --- The legend lists what is drawn -----------------------------------------

std::vector<std::string> LegendTexts(const SketchDrawing& d) {
  std::vector<std::string> texts;
  for (const SketchPrimitive& p : d.primitives) {
    if (p.kind == SketchKind::kLabel && p.role.empty() && p.at.y > 600 && p.at.x >= 360) texts.push_back(p.text);
  }
  return texts;
}

bool Lists(const std::vector<std::string>& texts, std::string_view start) {
  for (const std::string& t : texts) {
    if (t.rfind(start, 0) == 0) return true;
  }
  return false;
}

TEST(SketchLegend, ListsOnlyWhatIsDrawn) {
  struct Case {
    std::string what;
    SketchInput input;
    bool ellipse, weakest, suspect;
  };
  SketchInput one = InputOf({{0, 0}, {100, 50}});
  one.ellipses = {{0, 0, 0}, {0, 0, 0}};  // N = 1: A and B only, no ellipse to draw
  SketchInput full = InputOf({{0, 0}, {100, 50}, {150, 200}, {300, 220}});
  full.ellipses = {{0, 0, 0}, {5, 2, 10}, {7, 3, 80}, {0, 0, 0}};
  full.weakest = 2;
  full.suspect_stations = {1};
  SketchInput sideOnly = full;
  sideOnly.suspect_stations.clear();
  sideOnly.suspect_sides = {2};
  SketchInput outOfRange = full;
  outOfRange.weakest = 17;
  outOfRange.suspect_stations = {4, 99};
  outOfRange.suspect_sides = {3, 1000};  // side 3 would end beyond B
  SketchInput broken = full;
  broken.ellipses[1].a_mm = broken.ellipses[2].a_mm = std::numeric_limits<double>::infinity();
  const std::vector<Case> cases = {
      {"N = 1 with its two known ellipses", one, false, false, false},
      {"ellipses, weakest point and a suspect station", full, true, true, true},
      {"a suspect side", sideOnly, true, true, true},
      {"indices beyond the traverse", outOfRange, true, false, false},
      {"ellipses too large to be numbers", broken, false, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const SketchDrawing d = DrawSketch(c.input);
    const std::vector<std::string> legend = LegendTexts(d);
    EXPECT_TRUE(Lists(legend, "平差后导线"));
    EXPECT_TRUE(Lists(legend, "已知点"));
    EXPECT_TRUE(Lists(legend, "坐标闭合差"));
    EXPECT_EQ(Lists(legend, "点位误差椭圆"), c.ellipse);
    EXPECT_EQ(!All(d, "ellipse").empty(), c.ellipse);
    EXPECT_EQ(Lists(legend, "最弱点"), c.weakest);
    EXPECT_EQ(Find(d, "weakest") != nullptr, c.weakest);
    EXPECT_EQ(Lists(legend, "粗差可疑"), c.suspect);
    EXPECT_EQ(!All(d, "suspect-station").empty() || !All(d, "suspect-side").empty(), c.suspect);
  }
}

// --- Suspects: a ring at the station, the side drawn thick ---------------------

TEST(SketchSuspects, RingTheStationAndThickenTheSide) {
  SketchInput in = InputOf({{0, 0}, {100, 0}, {100, 200}, {300, 200}});
  in.suspect_stations = {2, 0};
  in.suspect_sides = {1};
  const SketchDrawing d = DrawSketch(in);
  const SketchPrimitive* line = Find(d, "traverse");
  ASSERT_NE(line, nullptr);
  const std::vector<const SketchPrimitive*> rings = All(d, "suspect-station");
  ASSERT_EQ(rings.size(), 2u);
  for (const auto& [ring, station] : {std::pair{rings[0], std::size_t{2}}, std::pair{rings[1], std::size_t{0}}}) {
    EXPECT_NEAR(ring->at.x, line->points[station].x, kSamePlaceUnits);
    EXPECT_NEAR(ring->at.y, line->points[station].y, kSamePlaceUnits);
    EXPECT_GT(ring->rx, 9);  // outside the known point's triangle and the weakest point's ring
    EXPECT_TRUE(ring->fill.empty());
    EXPECT_EQ(ring->stroke, rings[0]->stroke);
  }
  const std::vector<const SketchPrimitive*> sides = All(d, "suspect-side");
  ASSERT_EQ(sides.size(), 1u);
  EXPECT_NEAR(sides[0]->at.x, line->points[1].x, kSamePlaceUnits);
  EXPECT_NEAR(sides[0]->at.y, line->points[1].y, kSamePlaceUnits);
  EXPECT_NEAR(sides[0]->to.x, line->points[2].x, kSamePlaceUnits);
  EXPECT_NEAR(sides[0]->to.y, line->points[2].y, kSamePlaceUnits);
  EXPECT_GT(sides[0]->stroke_width.value_or(1), 2 * line->stroke_width.value_or(1));
  // Under the traverse, which still shows where it runs.
  EXPECT_LT(sides[0], line);
  // The SVG says what they are.
  std::ostringstream svg;
  WriteSvgSketch(d, svg);
  EXPECT_EQ(Elements(svg.str(), "<circle class=\"suspect-station\"").size(), 2u);
  EXPECT_EQ(Elements(svg.str(), "<line class=\"suspect-side\"").size(), 1u);
  EXPECT_NE(svg.str().find("粗差可疑"), std::string::npos);
}

}  // namespace
}  // namespace traverse::test
