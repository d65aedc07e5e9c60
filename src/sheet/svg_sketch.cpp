#include "sheet/svg_sketch.h"

#include <algorithm>
#include <charconv>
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

// A drawing coordinate: one decimal is a tenth of a unit; nothing that is not
// a number ever reaches the file.
std::string Num(double v) {
  if (!std::isfinite(v)) v = 0;
  v = std::clamp(v, -1e6, 1e6);
  char buffer[32];
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::fixed, 1).ptr;
  std::string text(buffer, end);
  if (text == "-0.0") text = "0.0";
  return text;
}

struct Pixel {
  double x = 0, y = 0;
};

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

void Triangle(std::ostream& out, Pixel p) {
  out << "<polygon class=\"known\" points=\"" << Num(p.x) << ',' << Num(p.y - 9) << ' '
      << Num(p.x - 8) << ',' << Num(p.y + 6) << ' ' << Num(p.x + 8) << ',' << Num(p.y + 6)
      << "\" fill=\"#222\"/>\n";
}

void Name(std::ostream& out, Pixel p, const std::string& name, const char* cls) {
  out << "<text class=\"" << cls << "\" x=\"" << Num(p.x + 7) << "\" y=\"" << Num(p.y - 7) << "\">"
      << MarkupText(ShortText(name, kNameChars)) << "</text>\n";
}

void Ray(std::ostream& out, Pixel from, double azimuth_deg, const char* label) {
  const Pixel d = Direction(azimuth_deg);
  const Pixel to{from.x + d.x * kRayLength, from.y + d.y * kRayLength};
  out << "<line class=\"known-direction\" x1=\"" << Num(from.x) << "\" y1=\"" << Num(from.y)
      << "\" x2=\"" << Num(to.x) << "\" y2=\"" << Num(to.y)
      << "\" stroke=\"#555\" stroke-width=\"1.2\" stroke-dasharray=\"6 4\"/>\n"
      << "<text class=\"direction-label\" x=\"" << Num(to.x + d.x * 12 - 8) << "\" y=\""
      << Num(to.y + d.y * 12 + 5) << "\" fill=\"#555\">" << label << "</text>\n";
}

void Arrow(std::ostream& out, Pixel from, Pixel to, const char* colour, const char* cls) {
  out << "<line class=\"" << cls << "\" x1=\"" << Num(from.x) << "\" y1=\"" << Num(from.y)
      << "\" x2=\"" << Num(to.x) << "\" y2=\"" << Num(to.y) << "\" stroke=\"" << colour
      << "\" stroke-width=\"2\"/>\n";
  const double dx = to.x - from.x, dy = to.y - from.y;
  const double len = std::hypot(dx, dy);
  if (!(len >= 4)) return;
  const double ux = dx / len, uy = dy / len;
  const Pixel back{to.x - ux * 9, to.y - uy * 9};
  out << "<polygon class=\"" << cls << "-head\" points=\"" << Num(to.x) << ',' << Num(to.y) << ' '
      << Num(back.x - uy * 4) << ',' << Num(back.y + ux * 4) << ' ' << Num(back.x + uy * 4) << ','
      << Num(back.y - ux * 4) << "\" fill=\"" << colour << "\"/>\n";
}

void Ellipse(std::ostream& out, Pixel c, const SketchEllipse& e, double unitsPerMm,
             const char* colour, const char* cls) {
  const double rx = e.a_mm * unitsPerMm, ry = e.b_mm * unitsPerMm;
  if (!std::isfinite(rx) || !std::isfinite(ry) || rx < 0 || ry < 0) return;
  out << "<ellipse class=\"" << cls << "\" cx=\"" << Num(c.x) << "\" cy=\"" << Num(c.y)
      << "\" rx=\"" << Num(std::min(rx, 2000.0)) << "\" ry=\"" << Num(std::min(ry, 2000.0))
      << "\" transform=\"rotate(" << Num(std::fmod(e.azimuth_deg, 360.0) - 90) << ' ' << Num(c.x)
      << ' ' << Num(c.y) << ")\" fill=\"none\" stroke=\"" << colour << "\" stroke-width=\"1\"/>\n";
}

void NorthArrow(std::ostream& out) {
  const double x = 930, top = 70, bottom = 140;
  out << "<g class=\"north\"><line x1=\"" << Num(x) << "\" y1=\"" << Num(bottom) << "\" x2=\""
      << Num(x) << "\" y2=\"" << Num(top + 10) << "\" stroke=\"#222\" stroke-width=\"2\"/>"
      << "<polygon points=\"" << Num(x) << ',' << Num(top) << ' ' << Num(x - 8) << ','
      << Num(top + 20) << ' ' << Num(x + 8) << ',' << Num(top + 20) << "\" fill=\"#222\"/>"
      << "<text x=\"" << Num(x) << "\" y=\"" << Num(top - 8)
      << "\" text-anchor=\"middle\" font-size=\"16\">北</text></g>\n";
}

void ScaleBar(std::ostream& out, double scale) {
  const double length = RoundLength(150 / scale);
  const double units = length * scale;
  const double x = 60, y = 624;
  out << "<g class=\"scale-bar\"><rect x=\"" << Num(x) << "\" y=\"" << Num(y - 4) << "\" width=\""
      << Num(units) << "\" height=\"4\" fill=\"#222\"/>"
      << "<text x=\"" << Num(x) << "\" y=\"" << Num(y - 10) << "\">0</text>"
      << "<text x=\"" << Num(x + units) << "\" y=\"" << Num(y - 10)
      << "\" text-anchor=\"middle\">" << GeneralText(length) << " 米</text></g>\n";
}

class Legend {
 public:
  explicit Legend(std::ostream& out) : out_(out) {}

  // A sample of what is drawn, then its explanation.
  template <typename Sample>
  void Item(const std::string& text, Sample sample) {
    const double x = 330 + 330 * static_cast<double>(count_ % 2);
    const double y = 614 + 26 * static_cast<double>(count_ / 2);
    sample(x, y);
    out_ << "<text x=\"" << Num(x + 40) << "\" y=\"" << Num(y + 5) << "\">" << text << "</text>\n";
    ++count_;
  }

 private:
  std::ostream& out_;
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

void WriteSvgSketch(const SheetTable& table, std::ostream& out) {
  WriteSvgSketch(SketchInputOf(table), out);
}

void WriteSvgSketch(const SketchInput& in, std::ostream& out) {
  const Frame frame(in.points);
  const double scale = frame.Scale();
  const bool every = in.points.size() <= kSketchAllSides + 1;

  out << "<svg xmlns=\"http://www.w3.org/2000/svg\" class=\"sketch\" viewBox=\"0 0 "
      << Num(kSketchWidth) << ' ' << Num(kSketchHeight) << "\" width=\"" << Num(kSketchWidth)
      << "\" height=\"" << Num(kSketchHeight)
      << "\" font-family=\"AR PL UMing CN\" font-size=\"14\">\n"
      << "<title>附合导线略图</title>\n"
      << "<rect class=\"frame\" x=\"0.5\" y=\"0.5\" width=\"" << Num(kSketchWidth - 1)
      << "\" height=\"" << Num(kSketchHeight - 1) << "\" fill=\"" << kFrameColour
      << "\" stroke=\"#999\"/>\n";
  out << "<text class=\"heading\" x=\"" << Num(kSketchWidth / 2)
      << "\" y=\"36\" text-anchor=\"middle\" font-size=\"20\">附合导线略图　N = "
      << in.n << "　[S] = " << MarkupText(MetresText(in.total_length_m)) << " 米　K = "
      << MarkupText(in.relative_text) << "</text>\n";

  std::vector<Pixel> line;
  line.reserve(in.points.size());
  for (const SketchPoint& p : in.points) {
    if (Finite(p)) line.push_back(frame.At(p.x_m, p.y_m));
  }
  const bool haveEnds = !in.points.empty() && Finite(in.points.front()) && Finite(in.points.back());
  const Pixel a = haveEnds ? frame.At(in.points.front().x_m, in.points.front().y_m) : Pixel{};
  const Pixel b = haveEnds ? frame.At(in.points.back().x_m, in.points.back().y_m) : Pixel{};

  if (haveEnds) {
    Ray(out, a, in.ta_deg, "Ta");
    Ray(out, b, in.tb_deg, "Tb");
  }

  double tolerance = 0;
  if (!line.empty()) {
    const std::vector<Pixel> drawn = every ? line : Thinned(line, tolerance);
    out << "<polyline class=\"traverse\" fill=\"none\" stroke=\"" << kLineColour
        << "\" stroke-width=\"1.6\" stroke-linejoin=\"round\" points=\"";
    for (std::size_t i = 0; i < drawn.size(); ++i) {
      if (i > 0) out << ' ';
      out << Num(drawn[i].x) << ',' << Num(drawn[i].y);
    }
    out << "\"/>\n";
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
      Ellipse(out, frame.At(in.points[i].x_m, in.points[i].y_m), in.ellipses[i], unitsPerMm,
              kEllipseColour, "ellipse");
    }
  }

  if (every) {
    for (std::size_t i = 1; i + 1 < in.points.size(); ++i) {
      const SketchPoint& p = in.points[i];
      if (!Finite(p)) continue;
      const Pixel c = frame.At(p.x_m, p.y_m);
      out << "<circle class=\"station\" cx=\"" << Num(c.x) << "\" cy=\"" << Num(c.y)
          << "\" r=\"3\" fill=\"#fff\" stroke=\"" << kLineColour << "\" stroke-width=\"1.2\"/>\n";
      Name(out, c, p.name, "name");
    }
  }
  if (haveEnds) {
    Triangle(out, a);
    Name(out, a, in.points.front().name, "name known-name");
    if (in.points.size() > 1) {
      Triangle(out, b);
      Name(out, b, in.points.back().name, "name known-name");
    }
  }

  if (in.weakest && *in.weakest < in.points.size() && Finite(in.points[*in.weakest])) {
    const SketchPoint& p = in.points[*in.weakest];
    const Pixel c = frame.At(p.x_m, p.y_m);
    out << "<circle class=\"weakest\" cx=\"" << Num(c.x) << "\" cy=\"" << Num(c.y)
        << "\" r=\"9\" fill=\"none\" stroke=\"" << kWeakestColour << "\" stroke-width=\"2.5\"/>\n"
        << "<text class=\"weakest-label\" x=\"" << Num(c.x + 12) << "\" y=\"" << Num(c.y + 18)
        << "\" fill=\"" << kWeakestColour << "\">最弱点</text>\n";
  }

  const double closure = std::hypot(in.fx_m, in.fy_m);
  const bool drawClosure = haveEnds && closure > 0 && std::isfinite(closure);
  const double closureFactor = drawClosure ? ExaggerationFactor(closure * scale, kClosureRoom) : 1;
  if (drawClosure) {
    const double k = scale * closureFactor;
    Arrow(out, b, {b.x + in.fy_m * k, b.y - in.fx_m * k}, kClosureColour, "closure");
  }

  NorthArrow(out);
  ScaleBar(out, scale);

  Legend legend(out);
  legend.Item("平差后导线", [&](double x, double y) {
    out << "<line x1=\"" << Num(x) << "\" y1=\"" << Num(y) << "\" x2=\"" << Num(x + 30)
        << "\" y2=\"" << Num(y) << "\" stroke=\"" << kLineColour << "\" stroke-width=\"1.6\"/>";
  });
  legend.Item("已知点 A、B，已知方向 Ta、Tb", [&](double x, double y) {
    Triangle(out, {x + 6, y + 1});
    out << "<line x1=\"" << Num(x + 16) << "\" y1=\"" << Num(y) << "\" x2=\"" << Num(x + 34)
        << "\" y2=\"" << Num(y) << "\" stroke=\"#555\" stroke-dasharray=\"6 4\"/>";
  });
  legend.Item(drawClosure ? "坐标闭合差 f（角度改正后，" + Factor(closureFactor) + "）"
                          : std::string("坐标闭合差为零"),
              [&](double x, double y) { Arrow(out, {x, y}, {x + 30, y}, kClosureColour, "sample"); });
  if (ellipses) {
    legend.Item("点位误差椭圆（" + Factor(ellipseFactor) + "）", [&](double x, double y) {
      out << "<ellipse cx=\"" << Num(x + 15) << "\" cy=\"" << Num(y) << "\" rx=\"14\" ry=\"6\" "
          << "fill=\"none\" stroke=\"" << kEllipseColour << "\"/>";
    });
  }
  if (in.weakest) {
    legend.Item("最弱点（点位中误差 M 最大）", [&](double x, double y) {
      out << "<circle cx=\"" << Num(x + 15) << "\" cy=\"" << Num(y) << "\" r=\"8\" fill=\"none\" "
          << "stroke=\"" << kWeakestColour << "\" stroke-width=\"2.5\"/>";
    });
  }
  if (!every) {
    out << "<text class=\"thinned\" x=\"60\" y=\"706\">导线边多于 " << kSketchAllSides
        << " 条：折线按 " << GeneralText(tolerance) << " 单位的容差抽稀，不标测站与点名</text>\n";
  }
  out << "</svg>\n";
}

}  // namespace traverse
