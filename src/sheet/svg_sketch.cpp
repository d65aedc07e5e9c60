#include "sheet/svg_sketch.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

#include "base/number_text.h"
#include "sheet/markup_text.h"

namespace traverse {
namespace {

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

// A size chosen by the layout (a mark's radius, a stroke's width, a font
// size): its shortest form.
std::string Size(double v) { return std::isfinite(v) ? GeneralText(v) : "0"; }

struct Class {
  const std::string& role;
};

std::ostream& operator<<(std::ostream& out, Class c) {
  if (!c.role.empty()) out << " class=\"" << c.role << '"';
  return out;
}

void Points(std::ostream& out, const std::vector<SketchXY>& points) {
  out << " points=\"";
  for (std::size_t i = 0; i < points.size(); ++i) {
    if (i > 0) out << ' ';
    out << Num(points[i].x) << ',' << Num(points[i].y);
  }
  out << '"';
}

// Stroke and its width and dashes, as stated.
void Stroke(std::ostream& out, const SketchPrimitive& p) {
  if (!p.stroke.empty()) out << " stroke=\"" << p.stroke << '"';
  if (p.stroke_width) out << " stroke-width=\"" << Size(*p.stroke_width) << '"';
  if (!p.dashes.empty()) {
    out << " stroke-dasharray=\"";
    for (std::size_t i = 0; i < p.dashes.size(); ++i) out << (i > 0 ? " " : "") << Size(p.dashes[i]);
    out << '"';
  }
}

// An open shape says so: SVG would fill it black.
std::string OpenFill(const SketchPrimitive& p) { return p.fill.empty() ? "none" : p.fill; }

void Element(std::ostream& out, const SketchPrimitive& p, double fontSize) {
  const SketchXY at = p.at, to = p.to;
  const Class cls{p.role};
  switch (p.kind) {
    case SketchKind::kLine:
      out << "<line" << cls << " x1=\"" << Num(at.x) << "\" y1=\"" << Num(at.y) << "\" x2=\""
          << Num(to.x) << "\" y2=\"" << Num(to.y) << '"';
      Stroke(out, p);
      out << "/>";
      break;
    case SketchKind::kPolyline:
      out << "<polyline" << cls << " fill=\"" << OpenFill(p) << '"';
      Stroke(out, p);
      if (p.round_joins) out << " stroke-linejoin=\"round\"";
      Points(out, p.points);
      out << "/>";
      break;
    case SketchKind::kPolygon:
      out << "<polygon" << cls;
      Points(out, p.points);
      if (!p.fill.empty()) out << " fill=\"" << p.fill << '"';
      Stroke(out, p);
      out << "/>";
      break;
    case SketchKind::kRect:
      // The frame's half-unit inset and the scale bar's height are whole
      // sizes of the layout; a measured width carries its decimal.
      out << "<rect" << cls << " x=\"" << Num(at.x) << "\" y=\"" << Num(at.y) << "\" width=\""
          << Num(to.x - at.x) << "\" height=\"" << (p.role.empty() ? Size(to.y - at.y) : Num(to.y - at.y))
          << '"';
      if (!p.fill.empty()) out << " fill=\"" << p.fill << '"';
      Stroke(out, p);
      out << "/>";
      break;
    case SketchKind::kCircle:
      out << "<circle" << cls << " cx=\"" << Num(at.x) << "\" cy=\"" << Num(at.y) << "\" r=\""
          << Size(p.rx) << "\" fill=\"" << OpenFill(p) << '"';
      Stroke(out, p);
      out << "/>";
      break;
    case SketchKind::kEllipse: {
      // A sample in the legend has a fixed size; a drawn ellipse is measured.
      const bool sample = p.role.empty();
      out << "<ellipse" << cls << " cx=\"" << Num(at.x) << "\" cy=\"" << Num(at.y) << "\" rx=\""
          << (sample ? Size(p.rx) : Num(p.rx)) << "\" ry=\"" << (sample ? Size(p.ry) : Num(p.ry)) << '"';
      if (!sample) {
        out << " transform=\"rotate(" << Num(p.turn_deg) << ' ' << Num(at.x) << ' ' << Num(at.y) << ")\"";
      }
      out << " fill=\"" << OpenFill(p) << '"';
      Stroke(out, p);
      out << "/>";
      break;
    }
    case SketchKind::kLabel: {
      // The heading's line and the note below the legend were set whole.
      const bool note = p.role == "thinned";
      out << "<text" << cls << " x=\"" << (note ? Size(at.x) : Num(at.x)) << "\" y=\""
          << (note || p.role == "heading" ? Size(at.y) : Num(at.y)) << '"';
      if (p.middle) out << " text-anchor=\"middle\"";
      if (p.size != fontSize) out << " font-size=\"" << Size(p.size) << '"';
      if (!p.fill.empty()) out << " fill=\"" << p.fill << '"';
      out << '>' << MarkupText(p.text) << "</text>";
      break;
    }
  }
}

}  // namespace

void WriteSvgSketch(const SketchDrawing& d, std::ostream& out) {
  out << "<svg xmlns=\"http://www.w3.org/2000/svg\" class=\"sketch\" viewBox=\"0 0 " << Num(d.width)
      << ' ' << Num(d.height) << "\" width=\"" << Num(d.width) << "\" height=\"" << Num(d.height)
      << "\" font-family=\"" << MarkupText(d.font_family) << "\" font-size=\"" << Size(d.font_size)
      << "\">\n<title>" << MarkupText(d.title) << "</title>\n";
  std::string group;
  for (const SketchPrimitive& p : d.primitives) {
    if (p.group != group) {
      if (!group.empty()) out << "</g>\n";
      group = p.group;
      if (!group.empty()) out << "<g class=\"" << group << "\">";
    }
    Element(out, p, d.font_size);
    // One line per thing a reader looks for: a labelled element or a text;
    // a legend's sample shares its text's line, a group is one line.
    if (group.empty() && (p.kind == SketchKind::kLabel || !p.role.empty())) out << '\n';
  }
  if (!group.empty()) out << "</g>\n";
  out << "</svg>\n";
}

void WriteSvgSketch(const SketchInput& input, std::ostream& out) { WriteSvgSketch(DrawSketch(input), out); }

void WriteSvgSketch(const SheetTable& table, std::ostream& out) {
  WriteSvgSketch(SketchInputOf(table), out);
}

}  // namespace traverse
