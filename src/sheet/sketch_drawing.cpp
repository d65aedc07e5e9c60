#include "sheet/sketch_drawing.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "base/number_text.h"
#include "sheet/cell_text.h"
#include "sheet/markup_text.h"

namespace traverse {
namespace {

// Where the stations go; the margins around leave room for the rays, the
// closure arrow, the names, the title and the legend.
constexpr double kLeft = 140, kRight = 860, kTop = 120, kBottom = 510;
constexpr double kRayLength = 60;
constexpr double kClosureRoom = 60;
constexpr double kEllipseRoom = 25;
// Half a unit of a drawing a page wide is about a tenth of a millimetre:
// thinning below that changes nothing a reader can see.
constexpr double kThinningTolerance = 0.5;
constexpr std::size_t kMaxLineVertices = 200000;
constexpr std::size_t kNameChars = 16;

// tests/sheet/present/page_check.py finds the sketch on a screenshot by the
// frame's colour and the traverse inside it by the line's.
constexpr const char* kFrameColour = "#f7f9fc";
constexpr const char* kLineColour = "#1f5fbf";
constexpr const char* kClosureColour = "#c00000";
constexpr const char* kEllipseColour = "#2a8a2a";
constexpr const char* kWeakestColour = "#e07000";
constexpr const char* kInk = "#222";
constexpr const char* kGrey = "#555";

using Pixel = SketchXY;

// Metres to drawing units, one scale for both axes.
class Frame {
 public:
  explicit Frame(const std::vector<SketchPoint>& points) {
    double minX = 0, maxX = 0, minY = 0, maxY = 0;
    bool any = false;
    for (const SketchPoint& p : points) {
      if (!std::isfinite(p.x_m) || !std::isfinite(p.y_m)) continue;
      if (!any) {
        minX = maxX = p.x_m;
        minY = maxY = p.y_m;
        any = true;
      }
      minX = std::min(minX, p.x_m), maxX = std::max(maxX, p.x_m);
      minY = std::min(minY, p.y_m), maxY = std::max(maxY, p.y_m);
    }
    // Halves first: the difference of two coordinates near the largest double
    // would itself overflow.
    cx_ = minX / 2 + maxX / 2;
    cy_ = minY / 2 + maxY / 2;
    const double halfNorth = maxX / 2 - minX / 2;
    const double halfEast = maxY / 2 - minY / 2;
    const double byEast = halfEast > 0 ? (kRight - kLeft) / 2 / halfEast : HUGE_VAL;
    const double byNorth = halfNorth > 0 ? (kBottom - kTop) / 2 / halfNorth : HUGE_VAL;
    scale_ = std::min(byEast, byNorth);
    // One place (or differences a double cannot invert): any scale will do.
    if (!std::isfinite(scale_) || scale_ <= 0) scale_ = 1;
  }

  Pixel At(double x_m, double y_m) const {
    return {(kLeft + kRight) / 2 + (y_m - cy_) * scale_, (kTop + kBottom) / 2 - (x_m - cx_) * scale_};
  }
  double Scale() const { return scale_; }

 private:
  double cx_ = 0, cy_ = 0, scale_ = 1;
};

bool Finite(const SketchPoint& p) { return std::isfinite(p.x_m) && std::isfinite(p.y_m); }

// The unit vector of an azimuth in drawing units (y grows downwards).
Pixel Direction(double azimuth_deg) {
  const double a = std::fmod(azimuth_deg, 360.0) * (3.14159265358979323846 / 180);
  if (!std::isfinite(a)) return {0, -1};
  return {std::sin(a), -std::cos(a)};
}

// Every vertex further than `tolerance` from the last one kept stays, and the
// last one always: the drawn line is then nowhere further than `tolerance`
// from the true one. A coarser tolerance is tried until the line fits.
std::vector<Pixel> Thinned(const std::vector<Pixel>& line, double& tolerance) {
  std::vector<Pixel> kept;
  for (tolerance = kThinningTolerance;; tolerance *= 2) {
    kept.clear();
    kept.push_back(line.front());
    const double limit = tolerance * tolerance;
    for (std::size_t i = 1; i + 1 < line.size(); ++i) {
      const double dx = line[i].x - kept.back().x, dy = line[i].y - kept.back().y;
      if (dx * dx + dy * dy > limit) kept.push_back(line[i]);
      if (kept.size() > kMaxLineVertices) break;
    }
    if (kept.size() <= kMaxLineVertices) break;
  }
  if (line.size() > 1) kept.push_back(line.back());
  return kept;
}

// "放大 200 倍", or for a factor below 1 "缩小为 1/5".
std::string Factor(double k) {
  return k >= 1 ? "放大 " + GeneralText(k) + " 倍" : "缩小为 1/" + GeneralText(std::round(1 / k));
}

// Appends primitives to a drawing, one call per thing drawn.
class Pen {
 public:
  explicit Pen(SketchDrawing& d) : d_(d) {}

  SketchPrimitive& Add(SketchKind kind, std::string_view role, Pixel at, Pixel to = {}) {
    SketchPrimitive& p = d_.primitives.emplace_back();
    p.kind = kind;
    p.role = role;
    p.group = group_;
    p.at = at;
    p.to = to;
    return p;
  }

  SketchPrimitive& Shape(SketchKind kind, std::string_view role, std::vector<SketchXY> points) {
    SketchPrimitive& p = Add(kind, role, {});
    p.points = std::move(points);
    return p;
  }

  SketchPrimitive& Line(std::string_view role, Pixel from, Pixel to, const char* stroke,
                        std::optional<double> width) {
    SketchPrimitive& p = Add(SketchKind::kLine, role, from, to);
    p.stroke = stroke;
    p.stroke_width = width;
    return p;
  }

  SketchPrimitive& Label(std::string_view role, Pixel at, std::string text, double size = 14,
                         bool middle = false) {
    SketchPrimitive& p = Add(SketchKind::kLabel, role, at);
    p.text = std::move(text);
    p.size = size;
    p.middle = middle;
    return p;
  }

  void Triangle(Pixel p) {
    Shape(SketchKind::kPolygon, "known", {{p.x, p.y - 9}, {p.x - 8, p.y + 6}, {p.x + 8, p.y + 6}}).fill = kInk;
  }

  void Circle(std::string_view role, Pixel c, double r, const char* fill, const char* stroke, double width) {
    SketchPrimitive& p = Add(SketchKind::kCircle, role, c);
    p.rx = r;
    p.fill = fill;
    p.stroke = stroke;
    p.stroke_width = width;
  }

  void Arrow(Pixel from, Pixel to, const char* colour, std::string_view role, std::string_view head) {
    Line(role, from, to, colour, 2);
    const double dx = to.x - from.x, dy = to.y - from.y;
    const double len = std::hypot(dx, dy);
    if (!(len >= 4)) return;
    const double ux = dx / len, uy = dy / len;
    const Pixel back{to.x - ux * 9, to.y - uy * 9};
    Shape(SketchKind::kPolygon, head,
        {to, {back.x - uy * 4, back.y + ux * 4}, {back.x + uy * 4, back.y - ux * 4}})
        .fill = colour;
  }

  void Group(std::string_view name) { group_ = name; }

 private:
  SketchDrawing& d_;
  std::string_view group_;
};

void Ray(Pen& pen, Pixel from, double azimuth_deg, const char* label) {
  const Pixel d = Direction(azimuth_deg);
  const Pixel to{from.x + d.x * kRayLength, from.y + d.y * kRayLength};
  SketchPrimitive& ray = pen.Line("known-direction", from, to, kGrey, 1.2);
  ray.dash = 6;
  ray.gap = 4;
  pen.Label("direction-label", {to.x + d.x * 12 - 8, to.y + d.y * 12 + 5}, label).fill = kGrey;
}

void Ellipse(Pen& pen, Pixel c, const SketchEllipse& e, double unitsPerMm) {
  const double rx = e.a_mm * unitsPerMm, ry = e.b_mm * unitsPerMm;
  if (!std::isfinite(rx) || !std::isfinite(ry) || rx < 0 || ry < 0) return;
  SketchPrimitive& p = pen.Add(SketchKind::kEllipse, "ellipse", c);
  p.rx = std::min(rx, 2000.0);
  p.ry = std::min(ry, 2000.0);
  p.turn_deg = std::fmod(e.azimuth_deg, 360.0) - 90;
  p.stroke = kEllipseColour;
  p.stroke_width = 1;
}

void NorthArrow(Pen& pen) {
  const double x = 930, top = 70, bottom = 140;
  pen.Group("north");
  pen.Line("", {x, bottom}, {x, top + 10}, kInk, 2);
  pen.Shape(SketchKind::kPolygon, "", {{x, top}, {x - 8, top + 20}, {x + 8, top + 20}}).fill = kInk;
  pen.Label("", {x, top - 8}, "北", 16, true);
  pen.Group("");
}

void ScaleBar(Pen& pen, double scale) {
  const double length = RoundLength(150 / scale);
  const double units = length * scale;
  const double x = 60, y = 624;
  pen.Group("scale-bar");
  pen.Add(SketchKind::kRect, "", {x, y - 4}, {x + units, y}).fill = kInk;
  pen.Label("", {x, y - 10}, "0");
  pen.Label("", {x + units, y - 10}, GeneralText(length) + " 米", 14, true);
  pen.Group("");
}

class Legend {
 public:
  explicit Legend(Pen& pen) : pen_(pen) {}

  // A sample of what is drawn, then its explanation.
  template <typename Sample>
  void Item(const std::string& text, Sample sample) {
    const double x = 330 + 330 * static_cast<double>(count_ % 2);
    const double y = 614 + 26 * static_cast<double>(count_ / 2);
    sample(x, y);
    pen_.Label("", {x + 40, y + 5}, text);
    ++count_;
  }

 private:
  Pen& pen_;
  int count_ = 0;
};

}  // namespace

double RoundLength(double limit) {
  if (!(limit > 0) || !std::isfinite(limit)) return 1;
  double power = std::pow(10.0, std::floor(std::log10(limit)));
  if (!(power > 0) || !std::isfinite(power)) return limit;
  double mantissa = limit / power;
  if (mantissa < 1) mantissa *= 10, power /= 10;
  return (mantissa >= 5 ? 5 : mantissa >= 2 ? 2 : 1) * power;
}

double ExaggerationFactor(double length, double room) {
  if (!(length > 0) || !std::isfinite(length)) return 1;
  const double factor = RoundLength(room / length);
  return factor > 0 && std::isfinite(factor) ? factor : 1;
}

SketchInput SketchInputOf(const SheetTable& table) {
  SketchInput in;
  in.points.reserve(table.points.size());
  for (const SheetPoint& p : table.points) in.points.push_back({p.name, p.x_m, p.y_m});
  const SheetSummary& s = table.summary;
  in.ta_deg = s.ta_deg;
  in.tb_deg = s.tb_deg;
  in.fx_m = s.fx_after_mm / 1000;
  in.fy_m = s.fy_after_mm / 1000;
  in.n = s.n;
  in.total_length_m = s.total_length_m;
  in.relative_text = RelativeText(s.m);
  if (table.rigorous && table.rigorous->points.size() == table.points.size()) {
    in.ellipses.reserve(table.rigorous->points.size());
    for (const auto& r : table.rigorous->points) {
      in.ellipses.push_back({r.ellipse_a_mm, r.ellipse_b_mm, r.ellipse_azimuth_deg});
    }
    // N = 1 has no new point, so nothing is weakest.
    if (table.points.size() > 2) in.weakest = table.rigorous->weakest_point;
  }
  return in;
}

SketchDrawing DrawSketch(const SketchInput& in) {
  SketchDrawing drawing;
  drawing.title = "附合导线略图";
  drawing.font_family = "AR PL UMing CN";
  // About two primitives a station and forty for the rest.
  drawing.primitives.reserve(2 * std::min(in.points.size(), kSketchAllSides + 1) + 40);
  Pen pen(drawing);
  const Frame frame(in.points);
  const double scale = frame.Scale();
  const bool every = in.points.size() <= kSketchAllSides + 1;

  SketchPrimitive& background =
      pen.Add(SketchKind::kRect, "frame", {0.5, 0.5}, {kSketchWidth - 0.5, kSketchHeight - 0.5});
  background.fill = kFrameColour;
  background.stroke = "#999";
  pen.Label("heading", {kSketchWidth / 2, 36},
            "附合导线略图　N = " + std::to_string(in.n) + "　[S] = " + MetresText(in.total_length_m) +
                " 米　K = " + in.relative_text,
            20, true);

  std::vector<Pixel> line;
  line.reserve(in.points.size());
  for (const SketchPoint& p : in.points) {
    if (Finite(p)) line.push_back(frame.At(p.x_m, p.y_m));
  }
  const bool haveEnds = !in.points.empty() && Finite(in.points.front()) && Finite(in.points.back());
  const Pixel a = haveEnds ? frame.At(in.points.front().x_m, in.points.front().y_m) : Pixel{};
  const Pixel b = haveEnds ? frame.At(in.points.back().x_m, in.points.back().y_m) : Pixel{};

  if (haveEnds) {
    Ray(pen, a, in.ta_deg, "Ta");
    Ray(pen, b, in.tb_deg, "Tb");
  }

  double tolerance = 0;
  if (!line.empty()) {
    SketchPrimitive& traverse = pen.Shape(SketchKind::kPolyline, "traverse", {});
    traverse.points = every ? std::move(line) : Thinned(line, tolerance);
    traverse.stroke = kLineColour;
    traverse.stroke_width = 1.6;
    traverse.round_joins = true;
  }

  // Ellipses: every point's up to the limit, beyond it the weakest one's.
  double ellipseFactor = 0;
  const bool ellipses = in.ellipses.size() == in.points.size() && !in.points.empty();
  if (ellipses) {
    double largest = 0;
    for (std::size_t i = 1; i + 1 < in.ellipses.size(); ++i) {
      if (std::isfinite(in.ellipses[i].a_mm)) largest = std::max(largest, in.ellipses[i].a_mm);
    }
    ellipseFactor = ExaggerationFactor(largest / 1000 * scale, kEllipseRoom);
    const double unitsPerMm = scale / 1000 * ellipseFactor;
    // A and B are known: no ellipse.
    for (std::size_t i = 1; i + 1 < in.points.size(); ++i) {
      if (!Finite(in.points[i]) || !(every || in.weakest == i)) continue;
      Ellipse(pen, frame.At(in.points[i].x_m, in.points[i].y_m), in.ellipses[i], unitsPerMm);
    }
  }

  if (every) {
    for (std::size_t i = 1; i + 1 < in.points.size(); ++i) {
      const SketchPoint& p = in.points[i];
      if (!Finite(p)) continue;
      const Pixel c = frame.At(p.x_m, p.y_m);
      pen.Circle("station", c, 3, "#fff", kLineColour, 1.2);
      pen.Label("name", {c.x + 7, c.y - 7}, IsolatedName(ShortText(p.name, kNameChars)));
    }
  }
  if (haveEnds) {
    pen.Triangle(a);
    pen.Label("name known-name", {a.x + 7, a.y - 7}, IsolatedName(ShortText(in.points.front().name, kNameChars)));
    if (in.points.size() > 1) {
      pen.Triangle(b);
      pen.Label("name known-name", {b.x + 7, b.y - 7}, IsolatedName(ShortText(in.points.back().name, kNameChars)));
    }
  }

  if (in.weakest && *in.weakest < in.points.size() && Finite(in.points[*in.weakest])) {
    const SketchPoint& p = in.points[*in.weakest];
    const Pixel c = frame.At(p.x_m, p.y_m);
    pen.Circle("weakest", c, 9, "", kWeakestColour, 2.5);
    pen.Label("weakest-label", {c.x + 12, c.y + 18}, "最弱点").fill = kWeakestColour;
  }

  const double closure = std::hypot(in.fx_m, in.fy_m);
  const bool drawClosure = haveEnds && closure > 0 && std::isfinite(closure);
  const double closureFactor = drawClosure ? ExaggerationFactor(closure * scale, kClosureRoom) : 1;
  if (drawClosure) {
    const double k = scale * closureFactor;
    pen.Arrow(b, {b.x + in.fy_m * k, b.y - in.fx_m * k}, kClosureColour, "closure", "closure-head");
  }

  NorthArrow(pen);
  ScaleBar(pen, scale);

  Legend legend(pen);
  legend.Item("平差后导线", [&](double x, double y) { pen.Line("", {x, y}, {x + 30, y}, kLineColour, 1.6); });
  legend.Item("已知点 A、B，已知方向 Ta、Tb", [&](double x, double y) {
    pen.Triangle({x + 6, y + 1});
    SketchPrimitive& dashed = pen.Line("", {x + 16, y}, {x + 34, y}, kGrey, std::nullopt);
    dashed.dash = 6;
    dashed.gap = 4;
  });
  legend.Item(drawClosure ? "坐标闭合差 f（角度改正后，" + Factor(closureFactor) + "）"
                          : std::string("坐标闭合差为零"),
              [&](double x, double y) { pen.Arrow({x, y}, {x + 30, y}, kClosureColour, "sample", "sample-head"); });
  if (ellipses) {
    legend.Item("点位误差椭圆（" + Factor(ellipseFactor) + "）", [&](double x, double y) {
      SketchPrimitive& sample = pen.Add(SketchKind::kEllipse, "", {x + 15, y});
      sample.rx = 14;
      sample.ry = 6;
      sample.stroke = kEllipseColour;
    });
  }
  if (in.weakest) {
    legend.Item("最弱点（点位中误差 M 最大）", [&](double x, double y) {
      pen.Circle("", {x + 15, y}, 8, "", kWeakestColour, 2.5);
    });
  }
  if (!every) {
    pen.Label("thinned", {60, 706},
              "导线边多于 " + std::to_string(kSketchAllSides) + " 条：折线按 " + GeneralText(tolerance) +
                  " 单位的容差抽稀，不标测站与点名");
  }
  return drawing;
}

}  // namespace traverse
