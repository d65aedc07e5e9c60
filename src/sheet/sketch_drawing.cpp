#include "sheet/sketch_drawing.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <string_view>
#include <utility>

#include "base/number_text.h"
#include "base/pi.h"
#include "base/utf8.h"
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
constexpr double kFontSize = 14;
constexpr double kCrowded = 6;  // drawing units, about 2 mm on the PDF page
constexpr double kFarAway = 1e9;
// Of AR PL UMing, in font sizes: its glyphs reach this far above and below
// the baseline, a CJK character is one size wide and a Latin one at most
// about half of that (a test measures the font against these).
constexpr double kAscent = 0.9, kDescent = 0.25;
constexpr double kWideChar = 1.0, kNarrowChar = 0.55;

// tests/sheet/present/page_check.py finds the sketch on a screenshot by the
// frame's colour and the traverse inside it by the line's.
constexpr const char* kFrameColour = "#f7f9fc";
constexpr const char* kLineColour = "#1f5fbf";
constexpr const char* kClosureColour = "#c00000";
constexpr const char* kEllipseColour = "#2a8a2a";
constexpr const char* kWeakestColour = "#e07000";
constexpr const char* kSuspectColour = "#e00000";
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
bool Finite(SketchXY p) { return std::isfinite(p.x) && std::isfinite(p.y); }

// The unit vector of an azimuth in drawing units (y grows downwards).
Pixel Direction(double azimuth_deg) {
  const double a = std::fmod(azimuth_deg, 360.0) * kRadPerDeg;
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

// A point's name as the sketch shows it: shortened, and isolated when it
// holds a mark that would reorder what follows.
std::string NameText(std::string_view name) { return IsolatedName(ShortText(name, kNameChars)); }

// The legend's note on the names (and other labels) left out.
std::string LeftOutText(std::size_t count) {
  return "另有 " + std::to_string(count) + " 个标注无处安放，未画出";
}

// "放大 200 倍", or for a factor below 1 "缩小为 1/5".
std::string Factor(double k) {
  return k >= 1 ? "放大 " + GeneralText(k) + " 倍" : "缩小为 1/" + GeneralText(std::round(1 / k));
}

// Appends primitives to a drawing, one call per thing drawn.
class Pen {
 public:
  explicit Pen(std::vector<SketchPrimitive>& to) : to_(to) {}

  SketchPrimitive& Add(SketchKind kind, std::string_view role, Pixel at, Pixel to = {}) {
    SketchPrimitive& p = to_.emplace_back();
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

  SketchPrimitive& Label(std::string_view role, Pixel at, std::string text, double size = kFontSize,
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
  std::vector<SketchPrimitive>& to_;
  std::string_view group_;
};

void Ray(Pen& pen, Pixel from, Pixel to) {
  SketchPrimitive& ray = pen.Line("known-direction", from, to, kGrey, 1.2);
  ray.dash = 6;
  ray.gap = 4;
}

// The ellipse drawn for `e`, or none for one too large to be a number.
std::optional<SketchPrimitive> EllipseOf(Pixel c, const SketchEllipse& e, double unitsPerMm) {
  const double rx = e.a_mm * unitsPerMm, ry = e.b_mm * unitsPerMm;
  if (!std::isfinite(rx) || !std::isfinite(ry) || rx < 0 || ry < 0) return std::nullopt;
  SketchPrimitive p;
  p.kind = SketchKind::kEllipse;
  p.role = "ellipse";
  p.at = c;
  p.rx = std::min(rx, 2000.0);
  p.ry = std::min(ry, 2000.0);
  p.turn_deg = std::fmod(e.azimuth_deg, 360.0) - 90;
  p.stroke = kEllipseColour;
  p.stroke_width = 1;
  return p;
}

// Half the width and height of an ellipse's box.
Pixel HalfBox(const SketchPrimitive& e) {
  const double t = e.turn_deg * kRadPerDeg;
  return {std::hypot(e.rx * std::cos(t), e.ry * std::sin(t)), std::hypot(e.rx * std::sin(t), e.ry * std::cos(t))};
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
  pen.Label("", {x + units, y - 10}, GeneralText(length) + " 米", kFontSize, true);
  pen.Group("");
}

// Two columns of samples, each with its explanation, below the plot.
class Legend {
 public:
  explicit Legend(Pen& pen) : pen_(pen) {}

  // Where the next item's sample goes.
  Pixel Next() const {
    return {320 + 360 * static_cast<double>(count_ % 2), 614 + 24 * static_cast<double>(count_ / 2)};
  }

  template <typename Sample>
  void Item(std::string text, Sample sample) {
    const Pixel at = Next();
    sample(at.x, at.y);
    Text(std::move(text));
  }
  void Text(std::string text) {
    const Pixel at = Next();
    pen_.Label("", {at.x + 40, at.y + 5}, std::move(text));
    ++count_;
  }

 private:
  Pen& pen_;
  int count_ = 0;
};

// Where nothing is drawn yet: the drawing in cells of two units, a cell
// taken by anything that reaches into it. A label whose cells are all free
// meets nothing, whatever the shapes are exactly.
class Room {
 public:
  Room() : taken_(static_cast<std::size_t>(kRows) * kWords, 0) {}

  void Take(const SketchBox& b) {
    Visit(taken_.data(), b, [](std::uint64_t& word, std::uint64_t mask) {
      word |= mask;
      return true;
    });
  }

  // A line `reach` wide on either side, covered by boxes along it.
  void TakeSegment(Pixel a, Pixel b, double reach) {
    if (!Finite(a) || !Finite(b) || !(reach >= 0)) return;
    const auto clamp = [](double v) { return std::clamp(v, -kFar, kFar); };
    a = {clamp(a.x), clamp(a.y)}, b = {clamp(b.x), clamp(b.y)};
    const double dx = b.x - a.x, dy = b.y - a.y;
    // Samples a cell apart at most, each box reaching half a cell beyond:
    // no point of the line is outside every box.
    const auto steps = static_cast<std::size_t>(std::ceil(std::sqrt(dx * dx + dy * dy) / kCell));
    const double r = reach + kCell / 2;
    for (std::size_t i = 0; i <= steps; ++i) {
      const double t = steps == 0 ? 0 : static_cast<double>(i) / static_cast<double>(steps);
      const Pixel s{a.x + dx * t, a.y + dy * t};
      Take({s.x - r, s.y - r, s.x + r, s.y + r});
    }
  }

  // Inside the frame and touching no taken cell.
  bool Free(const SketchBox& b) const {
    if (!(b.left >= kInset) || !(b.top >= kInset) || !(b.right <= kSketchWidth - kInset) ||
        !(b.bottom <= kSketchHeight - kInset)) {
      return false;
    }
    return Visit(taken_.data(), b, [](const std::uint64_t& word, std::uint64_t mask) { return (word & mask) == 0; });
  }

 private:
  static constexpr double kCell = 2;
  static constexpr double kInset = 3;
  static constexpr double kFar = 1e5;  // beyond the drawing, a line's reach is all the same
  static constexpr int kColumns = static_cast<int>(kSketchWidth / kCell);
  static constexpr int kRows = static_cast<int>(kSketchHeight / kCell);
  static constexpr int kWords = (kColumns + 63) / 64;

  // Calls `f` with each row's words and the bits of the cells `b` reaches
  // into, while it returns true.
  template <typename Word, typename F>
  static bool Visit(Word* taken, const SketchBox& b, F f) {
    if (!(b.right >= 0) || !(b.bottom >= 0) || !(b.left <= kSketchWidth) || !(b.top <= kSketchHeight)) {
      return true;
    }
    const int c0 = Cell(b.left, kColumns), c1 = Cell(b.right, kColumns);
    const int r0 = Cell(b.top, kRows), r1 = Cell(b.bottom, kRows);
    for (int r = r0; r <= r1; ++r) {
      Word* row = taken + static_cast<std::size_t>(r) * kWords;
      for (int w = c0 / 64; w <= c1 / 64; ++w) {
        const int from = std::max(c0, w * 64) - w * 64, to = std::min(c1, w * 64 + 63) - w * 64;
        const std::uint64_t mask = (to == 63 ? ~std::uint64_t{0} : (std::uint64_t{1} << (to + 1)) - 1) &
                                   ~((std::uint64_t{1} << from) - 1);
        if (!f(row[w], mask)) return false;
      }
    }
    return true;
  }
  // Truncation is the floor here: v is clamped to the drawing first.
  static int Cell(double v, int count) {
    if (!(v > 0)) return 0;  // and not a number
    return std::min(static_cast<int>(std::clamp(v, 0.0, kSketchWidth) * (1 / kCell)), count - 1);
  }

  std::vector<std::uint64_t> taken_;
};

SketchBox Inflated(SketchBox b, double by) { return {b.left - by, b.top - by, b.right + by, b.bottom + by}; }

// What a shape covers, for the labels to keep clear of.
void TakeShape(Room& room, const SketchPrimitive& p) {
  const double reach = p.stroke_width.value_or(p.stroke.empty() ? 0 : 1) / 2 + 1;
  switch (p.kind) {
    case SketchKind::kLine:
      room.TakeSegment(p.at, p.to, reach);
      break;
    case SketchKind::kPolyline:
      for (std::size_t i = 1; i < p.points.size(); ++i) room.TakeSegment(p.points[i - 1], p.points[i], reach);
      if (p.points.size() == 1) room.TakeSegment(p.points[0], p.points[0], reach);
      break;
    case SketchKind::kPolygon: {
      if (p.points.empty()) break;
      SketchBox b{p.points[0].x, p.points[0].y, p.points[0].x, p.points[0].y};
      for (const SketchXY& v : p.points) {
        b = {std::min(b.left, v.x), std::min(b.top, v.y), std::max(b.right, v.x), std::max(b.bottom, v.y)};
      }
      room.Take(Inflated(b, reach));
      break;
    }
    case SketchKind::kRect:
      room.Take(Inflated({p.at.x, p.at.y, p.to.x, p.to.y}, reach));
      break;
    case SketchKind::kCircle:
      room.Take(Inflated({p.at.x - p.rx, p.at.y - p.rx, p.at.x + p.rx, p.at.y + p.rx}, reach));
      break;
    case SketchKind::kEllipse: {
      const Pixel h = HalfBox(p);
      room.Take(Inflated({p.at.x - h.x, p.at.y - h.y, p.at.x + h.x, p.at.y + h.y}, reach));
      break;
    }
    case SketchKind::kLabel:
      room.Take(Inflated(SketchLabelBox(p), 1));
      break;
  }
}

// A name waiting for its place: around `at`, at least `gap` away.
struct Wanted {
  std::string_view role;
  Pixel at;
  Pixel gap;  // across and up or down: the marks at the point and a margin
  std::string text;
  std::string_view colour;
  std::size_t rings = 6;  // of the places tried, nearest first
};

// Beside, above or below the point, nearest first; up and right first of
// all, where a surveyor writes a name.
bool Place(Room& room, Wanted& w, std::vector<SketchPrimitive>& labels) {
  static constexpr int kDirections[8][2] = {{1, -1}, {1, 1}, {-1, -1}, {-1, 1}, {1, 0}, {-1, 0}, {0, -1}, {0, 1}};
  static constexpr double kFurther[] = {0, 8, 16, 28, 44, 64};
  const double width = SketchTextWidth(w.text, kFontSize);
  const double ascent = kAscent * kFontSize, descent = kDescent * kFontSize;
  for (std::size_t ring = 0; ring < w.rings && ring < std::size(kFurther); ++ring) {
    const double gx = w.gap.x + kFurther[ring], gy = w.gap.y + kFurther[ring];
    for (const auto& d : kDirections) {
      const double left = d[0] > 0 ? w.at.x + gx : d[0] < 0 ? w.at.x - gx - width : w.at.x - width / 2;
      const double baseline = d[1] < 0   ? w.at.y - gy - descent
                              : d[1] > 0 ? w.at.y + gy + ascent
                                         : w.at.y + (ascent - descent) / 2;
      const SketchBox box{left - 1, baseline - ascent - 1, left + width + 1, baseline + descent + 1};
      if (!room.Free(box)) continue;
      room.Take(box);
      SketchPrimitive& label = labels.emplace_back();
      label.kind = SketchKind::kLabel;
      label.role = w.role;
      label.at = {left, baseline};
      label.text = std::move(w.text);
      label.size = kFontSize;
      label.fill = w.colour;
      return true;
    }
  }
  return false;
}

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
  if (table.rigorous && table.rigorous->result.Points.size() == table.points.size()) {
    const RigorousResult& result = table.rigorous->result;
    in.ellipses.reserve(result.Points.size());
    for (const RigorousPoint& r : result.Points) {
      in.ellipses.push_back({r.EllipseAMm, r.EllipseBMm, r.EllipseAzimuthDeg});
    }
    // N = 1 has no new point, so nothing is weakest.
    if (table.points.size() > 2) in.weakest = result.WeakestPoint;
  }
  // The observations the 粗差检查 block offers to correct, when it is shown:
  // a handful, however long a group of suspects runs.
  if (table.blunders.shown) {
    for (const WhatIf& w : table.blunders.what_ifs) {
      if (w.observation.kind == Observation::Kind::kAngle) {
        in.suspect_stations.push_back(w.observation.Index);
      } else {
        in.suspect_sides.push_back(w.observation.Index - 1);  // the sketch counts from its start
      }
    }
  }
  return in;
}

double SketchTextWidth(std::string_view text, double size) {
  double width = 0;
  for (std::size_t i = 0; i < text.size(); i += Utf8Step(text, i)) {
    const char32_t c = DecodeUtf8(text, i).code_point;
    // Marks of no width (the isolation of a name among them) take no room.
    if (c < 0x80) {
      width += kNarrowChar;
    } else if (DisplayWidth(c) > 0) {
      width += kWideChar;
    }
  }
  return width * size;
}

SketchBox SketchLabelBox(const SketchPrimitive& label) {
  const double width = SketchTextWidth(label.text, label.size);
  const double left = label.middle ? label.at.x - width / 2 : label.at.x;
  return {left, label.at.y - kAscent * label.size, left + width, label.at.y + kDescent * label.size};
}

SketchDrawing DrawSketch(const SketchInput& in) {
  SketchDrawing drawing;
  drawing.title = "附合导线略图";
  drawing.font_family = "AR PL UMing CN";
  drawing.font_size = kFontSize;
  const Frame frame(in.points);
  const double scale = frame.Scale();
  const bool every = in.points.size() <= kSketchAllSides + 1;
  const auto finiteAt = [&](std::size_t i) { return i < in.points.size() && Finite(in.points[i]); };
  const auto at = [&](std::size_t i) { return frame.At(in.points[i].x_m, in.points[i].y_m); };

  // About two primitives a station and fifty for the rest.
  std::vector<SketchPrimitive>& shapes = drawing.primitives;
  shapes.reserve(2 * std::min(in.points.size(), kSketchAllSides + 1) + 50);
  Pen pen(shapes);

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
  const Pixel a = haveEnds ? at(0) : Pixel{};
  const Pixel b = haveEnds ? at(in.points.size() - 1) : Pixel{};

  Pixel taEnd, tbEnd, taDirection, tbDirection;
  if (haveEnds) {
    taDirection = Direction(in.ta_deg), tbDirection = Direction(in.tb_deg);
    taEnd = {a.x + taDirection.x * kRayLength, a.y + taDirection.y * kRayLength};
    tbEnd = {b.x + tbDirection.x * kRayLength, b.y + tbDirection.y * kRayLength};
    Ray(pen, a, taEnd);
    Ray(pen, b, tbEnd);
  }

  // Under the line, so that it still shows where it runs.
  bool suspects = false;
  for (const std::size_t side : in.suspect_sides) {
    if (side >= in.points.size() || !finiteAt(side) || !finiteAt(side + 1)) continue;
    pen.Line("suspect-side", at(side), at(side + 1), kSuspectColour, 6);
    suspects = true;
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
  bool ellipses = false;
  const bool haveEllipses = in.ellipses.size() == in.points.size() && !in.points.empty();
  if (haveEllipses) {
    double largest = 0;
    for (std::size_t i = 1; i + 1 < in.ellipses.size(); ++i) {
      if (std::isfinite(in.ellipses[i].a_mm)) largest = std::max(largest, in.ellipses[i].a_mm);
    }
    ellipseFactor = ExaggerationFactor(largest / 1000 * scale, kEllipseRoom);
  }
  const double unitsPerMm = scale / 1000 * ellipseFactor;
  // A and B are known: no ellipse. Beyond the limit, only the weakest point's.
  const auto ellipseAt = [&](std::size_t i) -> std::optional<SketchPrimitive> {
    if (!haveEllipses || i == 0 || i + 1 >= in.points.size() || !finiteAt(i) || !(every || in.weakest == i)) {
      return std::nullopt;
    }
    return EllipseOf(at(i), in.ellipses[i], unitsPerMm);
  };
  for (std::size_t i = 1; haveEllipses && i + 1 < in.points.size(); ++i) {
    if (std::optional<SketchPrimitive> e = ellipseAt(i)) {
      shapes.push_back(std::move(*e));
      ellipses = true;
    }
  }

  if (every) {
    for (std::size_t i = 1; i + 1 < in.points.size(); ++i) {
      if (finiteAt(i)) pen.Circle("station", at(i), 3, "#fff", kLineColour, 1.2);
    }
  }
  if (haveEnds) {
    pen.Triangle(a);
    if (in.points.size() > 1) pen.Triangle(b);
  }

  const bool weakest = in.weakest && finiteAt(*in.weakest);
  if (weakest) pen.Circle("weakest", at(*in.weakest), 9, "", kWeakestColour, 2.5);
  for (const std::size_t station : in.suspect_stations) {
    if (!finiteAt(station)) continue;
    pen.Circle("suspect-station", at(station), 13, "", kSuspectColour, 2.5);
    suspects = true;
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

  // The legend lists only what is drawn.
  Legend legend(pen);
  const bool traverseDrawn = std::any_of(shapes.begin(), shapes.end(),
                                         [](const SketchPrimitive& p) { return p.role == "traverse"; });
  if (traverseDrawn) {
    legend.Item("平差后导线", [&](double x, double y) { pen.Line("", {x, y}, {x + 30, y}, kLineColour, 1.6); });
  }
  if (haveEnds) {
    legend.Item("已知点 A、B，已知方向 Ta、Tb", [&](double x, double y) {
      pen.Triangle({x + 6, y + 1});
      SketchPrimitive& dashed = pen.Line("", {x + 16, y}, {x + 34, y}, kGrey, std::nullopt);
      dashed.dash = 6;
      dashed.gap = 4;
    });
  }
  if (drawClosure) {
    legend.Item("坐标闭合差 f（角度改正后，" + Factor(closureFactor) + "）", [&](double x, double y) {
      pen.Arrow({x, y}, {x + 30, y}, kClosureColour, "sample", "sample-head");
    });
  } else if (haveEnds && closure == 0) {
    legend.Text("坐标闭合差为零");
  }
  if (ellipses) {
    legend.Item("点位误差椭圆（" + Factor(ellipseFactor) + "）", [&](double x, double y) {
      SketchPrimitive& sample = pen.Add(SketchKind::kEllipse, "", {x + 15, y});
      sample.rx = 14;
      sample.ry = 6;
      sample.stroke = kEllipseColour;
    });
  }
  if (weakest) {
    legend.Item("最弱点（点位中误差 M 最大）", [&](double x, double y) {
      pen.Circle("", {x + 15, y}, 8, "", kWeakestColour, 2.5);
    });
  }
  if (suspects) {
    legend.Item("粗差可疑（测站的角、边）", [&](double x, double y) {
      pen.Line("", {x, y}, {x + 14, y}, kSuspectColour, 6);
      pen.Circle("", {x + 24, y}, 7, "", kSuspectColour, 2.5);
    });
  }
  if (!every) {
    pen.Label("thinned", {60, 708},
              "导线边多于 " + std::to_string(kSketchAllSides) + " 条：折线按 " + GeneralText(tolerance) +
                  " 单位的容差抽稀，不标测站与点名");
  }

  // Everything drawn so far is fixed; the names find room around it, the
  // note on what was left out keeping its place in the legend.
  Room room;
  for (const SketchPrimitive& p : shapes) {
    if (p.role != "frame") TakeShape(room, p);
  }
  const Pixel noteAt = legend.Next();
  SketchPrimitive note;
  note.kind = SketchKind::kLabel;
  note.at = {noteAt.x + 40, noteAt.y + 5};
  note.size = kFontSize;
  note.text = LeftOutText(in.points.size() + 3);
  room.Take(SketchLabelBox(note));

  // A name starts just outside what is drawn at its point.
  std::vector<std::size_t> ringed = in.suspect_stations;
  std::sort(ringed.begin(), ringed.end());
  const auto gap = [&](std::size_t i) {
    const bool known = i == 0 || i + 1 == in.points.size();
    double r = known ? 9 : 3.6;
    if (in.weakest == i) r = 10.25;
    if (std::binary_search(ringed.begin(), ringed.end(), i)) r = 14.25;
    Pixel g{r, r};
    if (const std::optional<SketchPrimitive> e = ellipseAt(i)) {
      const Pixel h = HalfBox(*e);
      g = {std::max(g.x, h.x + 0.5), std::max(g.y, h.y + 0.5)};
    }
    return Pixel{g.x + 2, g.y + 2};
  };
  std::vector<Wanted> wanted;
  if (haveEnds) {
    const std::size_t last = in.points.size() - 1;
    wanted.push_back({"name known-name", a, gap(0), NameText(in.points.front().name), ""});
    if (last > 0) wanted.push_back({"name known-name", b, gap(last), NameText(in.points.back().name), ""});
    wanted.push_back({"direction-label", taEnd, {3, 3}, "Ta", kGrey});
    wanted.push_back({"direction-label", tbEnd, {3, 3}, "Tb", kGrey});
  }
  if (every) {
    for (std::size_t i = 1; i + 1 < in.points.size(); ++i) {
      // A station's name further out would seem to belong to another.
      if (finiteAt(i)) wanted.push_back({"name", at(i), gap(i), NameText(in.points[i].name), "", 2});
    }
  }
  if (weakest) wanted.push_back({"weakest-label", at(*in.weakest), gap(*in.weakest), "最弱点", kWeakestColour});

  std::vector<SketchPrimitive> labels;
  labels.reserve(wanted.size());
  std::size_t leftOut = 0;
  // A station closer than kCrowded to the last one whose name found no room
  // gets none either: the two could hardly be told apart, and a crowded
  // stretch of the line is not searched station by station.
  Pixel failed{-kFarAway, -kFarAway};
  for (Wanted& w : wanted) {
    const bool station = w.role == "name";
    if (station && std::abs(w.at.x - failed.x) < kCrowded && std::abs(w.at.y - failed.y) < kCrowded) {
      ++leftOut;
    } else if (!Place(room, w, labels)) {
      if (station) failed = w.at;
      ++leftOut;
    }
  }
  if (leftOut > 0) legend.Text(LeftOutText(leftOut));
  for (SketchPrimitive& label : labels) shapes.push_back(std::move(label));
  return drawing;
}

}  // namespace traverse
