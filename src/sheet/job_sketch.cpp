#include "sheet/job_sketch.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace traverse {
namespace {

constexpr const char* kLineColour = "#1f5fbf";
constexpr const char* kOrientColour = "#777";
constexpr const char* kInk = "#222";
constexpr double kMargin = 60;
constexpr double kLabelSize = 14;

struct Place {
  std::string name;
  double x = 0, y = 0;  // metres: X north, Y east
};

class Plan {
 public:
  explicit Plan(const std::vector<Place>& all) {
    for (const Place& p : all) {
      if (!std::isfinite(p.x) || !std::isfinite(p.y)) continue;
      minX_ = std::min(minX_, p.x);
      maxX_ = std::max(maxX_, p.x);
      minY_ = std::min(minY_, p.y);
      maxY_ = std::max(maxY_, p.y);
    }
    const double spanX = std::max(maxX_ - minX_, 1e-9), spanY = std::max(maxY_ - minY_, 1e-9);
    scale_ = std::min((kSketchWidth - 2 * kMargin) / spanY, (kSketchHeight - 2 * kMargin) / spanX);
    if (!std::isfinite(scale_)) scale_ = 1;
    // Centred both ways.
    offX_ = (kSketchWidth - scale_ * (maxY_ - minY_)) / 2;
    offY_ = (kSketchHeight - scale_ * (maxX_ - minX_)) / 2;
  }
  SketchXY At(double x, double y) const { return {offX_ + (y - minY_) * scale_, offY_ + (maxX_ - x) * scale_}; }
  bool Finite(double x, double y) const { return std::isfinite(x) && std::isfinite(y); }

 private:
  double minX_ = std::numeric_limits<double>::infinity(), maxX_ = -std::numeric_limits<double>::infinity();
  double minY_ = std::numeric_limits<double>::infinity(), maxY_ = -std::numeric_limits<double>::infinity();
  double scale_ = 1, offX_ = 0, offY_ = 0;
};

SketchPrimitive Line(std::string_view role, SketchXY a, SketchXY b, const char* colour, double dash) {
  SketchPrimitive p;
  p.kind = SketchKind::kLine;
  p.role = role;
  p.at = a;
  p.to = b;
  p.stroke = colour;
  p.dash = dash;
  p.gap = dash;
  return p;
}

SketchPrimitive Triangle(SketchXY at, const char* fill) {
  SketchPrimitive p;
  p.kind = SketchKind::kPolygon;
  p.role = "known";
  p.points = {{at.x, at.y - 7}, {at.x - 6, at.y + 4}, {at.x + 6, at.y + 4}};
  p.stroke = kInk;
  p.fill = fill;
  return p;
}

SketchPrimitive Label(std::string_view role, SketchXY at, std::string text) {
  SketchPrimitive p;
  p.kind = SketchKind::kLabel;
  p.role = role;
  p.at = {at.x + 8, at.y - 8};
  p.text = std::move(text);
  p.size = kLabelSize;
  return p;
}

}  // namespace

SketchDrawing DrawJobSketch(const Job& job) {
  SketchDrawing drawing;
  drawing.title = "控制测量略图";
  drawing.font_family = "AR PL UMing CN";
  std::vector<Place> all;
  for (const KnownPoint& k : job.known.Points()) all.push_back({k.name, k.x, k.y});
  for (const JobTraverse& t : job.traverses) {
    for (std::size_t k = 0; k < t.names.size() && k < t.result.x.size(); ++k) {
      all.push_back({t.names[k], t.result.x[k], t.result.y[k]});
    }
  }
  const Plan plan(all);
  // Later places of a name are the same point (a loop's return, a point an
  // earlier traverse computed).
  std::map<std::string, Place> byName;
  for (const Place& p : all) byName.emplace(p.name, p);
  std::vector<SketchPrimitive>& out = drawing.primitives;
  SketchPrimitive frame;
  frame.kind = SketchKind::kRect;
  frame.at = {0, 0};
  frame.to = {kSketchWidth, kSketchHeight};
  frame.stroke = "#999";
  frame.fill = "#f7f9fc";
  out.push_back(frame);

  std::set<std::string> named;
  std::vector<SketchPrimitive> labels;
  const auto name = [&](const std::string& text, SketchXY at) {
    if (named.insert(text).second) labels.push_back(Label("name", at, text));
  };
  for (const JobTraverse& t : job.traverses) {
    const FormResult& r = t.result;
    // The orientation points: a dashed sight from the point they orient.
    const auto sight = [&](const std::string& target, std::size_t from) {
      if (target.empty()) return;
      const auto k = byName.find(target);
      if (k == byName.end() || !plan.Finite(k->second.x, k->second.y) || !plan.Finite(r.x[from], r.y[from])) return;
      const SketchXY at = plan.At(k->second.x, k->second.y);
      out.push_back(Line("orientation", plan.At(r.x[from], r.y[from]), at, kOrientColour, 6));
      name(target, at);
    };
    sight(t.backsight, 0);
    sight(t.foresight, r.sides);
    SketchPrimitive line;
    line.kind = SketchKind::kPolyline;
    line.role = "traverse";
    line.stroke = kLineColour;
    line.stroke_width = 2;
    line.round_joins = true;
    // A loop's last point is its first again: the line comes back and closes.
    for (std::size_t k = 0; k <= r.sides && k < r.x.size(); ++k) {
      if (plan.Finite(r.x[k], r.y[k])) line.points.push_back(plan.At(r.x[k], r.y[k]));
    }
    const std::size_t last = t.form == TraverseForm::kClosed ? r.sides - 1 : r.sides;
    out.push_back(std::move(line));
    for (std::size_t k = 0; k <= last && k < r.x.size(); ++k) {
      if (!plan.Finite(r.x[k], r.y[k]) || job.known.Find(t.names[k]) != nullptr) continue;
      SketchPrimitive dot;
      dot.kind = SketchKind::kCircle;
      dot.role = "station";
      dot.at = plan.At(r.x[k], r.y[k]);
      dot.rx = 3;
      dot.stroke = kLineColour;
      dot.fill = "#fff";
      out.push_back(dot);
      name(t.names[k], dot.at);
    }
  }
  for (const KnownPoint& k : job.known.Points()) {
    if (!plan.Finite(k.x, k.y)) continue;
    const SketchXY at = plan.At(k.x, k.y);
    out.push_back(Triangle(at, "#fff"));
    name(k.name, at);
  }
  for (SketchPrimitive& label : labels) out.push_back(std::move(label));
  return drawing;
}

}  // namespace traverse
