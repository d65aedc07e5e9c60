#include "sheet/svg_sketch.h"

#include <algorithm>
#include "base/float_chars.h"  // std::to_chars of doubles, also under Emscripten
#include <cmath>
#include <string>
#include <string_view>

#include "sheet/markup_text.h"

namespace traverse {
namespace {

// The file is made in a buffer and written in large pieces: a stream's
// insertion per attribute would cost more than the layout itself.
class Svg {
 public:
  explicit Svg(std::ostream& out) : out_(out) { text_.reserve(kChunk + 4096); }
  ~Svg() { Flush(); }
  Svg(const Svg&) = delete;
  Svg& operator=(const Svg&) = delete;

  Svg& operator<<(std::string_view s) {
    text_ += s;
    return *this;
  }
  Svg& operator<<(char c) {
    text_ += c;
    return *this;
  }

  // A drawing coordinate: one decimal is a tenth of a unit; nothing that is
  // not a number ever reaches the file.
  Svg& Num(double v) {
    if (!std::isfinite(v)) v = 0;
    v = std::clamp(v, -1e6, 1e6);
    char buffer[32];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::fixed, 1).ptr;
    const std::string_view text(buffer, static_cast<std::size_t>(end - buffer));
    text_ += text == "-0.0" ? std::string_view("0.0") : text;
    return *this;
  }

  // A size chosen by the layout (a mark's radius, a stroke's width, a font
  // size): its shortest form.
  Svg& Size(double v) {
    if (!std::isfinite(v)) v = 0;
    char buffer[32];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, v).ptr;
    text_.append(buffer, end);
    return *this;
  }

  // Whole elements end up in the stream once the buffer is full.
  void Element() {
    if (text_.size() >= kChunk) Flush();
  }

  void Flush() {
    out_.write(text_.data(), static_cast<std::streamsize>(text_.size()));
    text_.clear();
  }

 private:
  static constexpr std::size_t kChunk = 1 << 16;
  std::ostream& out_;
  std::string text_;
};

void Class(Svg& svg, const SketchPrimitive& p) {
  if (!p.role.empty()) svg << " class=\"" << p.role << '"';
}

void Points(Svg& svg, const std::vector<SketchXY>& points) {
  svg << " points=\"";
  for (std::size_t i = 0; i < points.size(); ++i) {
    if (i > 0) svg << ' ';
    svg.Num(points[i].x) << ',';
    svg.Num(points[i].y);
    if (i % 1024 == 1023) svg.Element();
  }
  svg << '"';
}

// Stroke and its width and dashes, as stated.
void Stroke(Svg& svg, const SketchPrimitive& p) {
  if (!p.stroke.empty()) svg << " stroke=\"" << p.stroke << '"';
  if (p.stroke_width) svg << " stroke-width=\"", svg.Size(*p.stroke_width) << '"';
  if (p.dash > 0) svg << " stroke-dasharray=\"", svg.Size(p.dash) << ' ', svg.Size(p.gap) << '"';
}

// An open shape says so: SVG would fill it black.
void OpenFill(Svg& svg, const SketchPrimitive& p) {
  svg << " fill=\"" << (p.fill.empty() ? std::string_view("none") : p.fill) << '"';
}

void Fill(Svg& svg, const SketchPrimitive& p) {
  if (!p.fill.empty()) svg << " fill=\"" << p.fill << '"';
}

void Element(Svg& svg, const SketchPrimitive& p, double fontSize) {
  switch (p.kind) {
    case SketchKind::kLine:
      svg << "<line";
      Class(svg, p);
      svg << " x1=\"", svg.Num(p.at.x) << "\" y1=\"", svg.Num(p.at.y) << "\" x2=\"";
      svg.Num(p.to.x) << "\" y2=\"", svg.Num(p.to.y) << '"';
      Stroke(svg, p);
      svg << "/>";
      break;
    case SketchKind::kPolyline:
      svg << "<polyline";
      Class(svg, p);
      OpenFill(svg, p);
      Stroke(svg, p);
      if (p.round_joins) svg << " stroke-linejoin=\"round\"";
      Points(svg, p.points);
      svg << "/>";
      break;
    case SketchKind::kPolygon:
      svg << "<polygon";
      Class(svg, p);
      Points(svg, p.points);
      Fill(svg, p);
      Stroke(svg, p);
      svg << "/>";
      break;
    case SketchKind::kRect:
      svg << "<rect";
      Class(svg, p);
      svg << " x=\"", svg.Num(p.at.x) << "\" y=\"", svg.Num(p.at.y) << "\" width=\"";
      svg.Num(p.to.x - p.at.x) << "\" height=\"";
      svg.Num(p.to.y - p.at.y) << '"';
      Fill(svg, p);
      Stroke(svg, p);
      svg << "/>";
      break;
    case SketchKind::kCircle:
      svg << "<circle";
      Class(svg, p);
      svg << " cx=\"", svg.Num(p.at.x) << "\" cy=\"", svg.Num(p.at.y) << "\" r=\"";
      svg.Size(p.rx) << '"';
      OpenFill(svg, p);
      Stroke(svg, p);
      svg << "/>";
      break;
    case SketchKind::kEllipse:
      svg << "<ellipse";
      Class(svg, p);
      svg << " cx=\"", svg.Num(p.at.x) << "\" cy=\"", svg.Num(p.at.y) << "\" rx=\"";
      svg.Num(p.rx) << "\" ry=\"", svg.Num(p.ry) << '"';
      svg << " transform=\"rotate(", svg.Num(p.turn_deg) << ' ', svg.Num(p.at.x) << ' ';
      svg.Num(p.at.y) << ")\"";
      OpenFill(svg, p);
      Stroke(svg, p);
      svg << "/>";
      break;
    case SketchKind::kLabel:
      svg << "<text";
      Class(svg, p);
      svg << " x=\"", svg.Num(p.at.x) << "\" y=\"", svg.Num(p.at.y) << '"';
      if (p.middle) svg << " text-anchor=\"middle\"";
      if (p.size != fontSize) svg << " font-size=\"", svg.Size(p.size) << '"';
      Fill(svg, p);
      svg << '>' << MarkupText(p.text) << "</text>";
      break;
  }
}

}  // namespace

void WriteSvgSketch(const SketchDrawing& d, std::ostream& out) {
  Svg svg(out);
  svg << "<svg xmlns=\"http://www.w3.org/2000/svg\" class=\"sketch\" viewBox=\"0 0 ";
  svg.Num(d.width) << ' ', svg.Num(d.height) << "\" width=\"", svg.Num(d.width) << "\" height=\"";
  svg.Num(d.height) << "\" font-family=\"" << MarkupText(d.font_family) << "\" font-size=\"";
  svg.Size(d.font_size) << "\">\n<title>" << MarkupText(d.title) << "</title>\n";
  std::string_view group;
  for (const SketchPrimitive& p : d.primitives) {
    const bool inGroup = !p.group.empty();
    if (p.group != group) {
      if (!group.empty()) svg << "</g>\n";
      if (inGroup) svg << "<g class=\"" << p.group << "\">";
      group = p.group;
    }
    Element(svg, p, d.font_size);
    // One line per thing a reader looks for: a labelled element or a text;
    // a legend's sample shares its text's line, a group is one line.
    if (!inGroup && (p.kind == SketchKind::kLabel || !p.role.empty())) svg << '\n';
    svg.Element();
  }
  if (!group.empty()) svg << "</g>\n";
  svg << "</svg>\n";
}

void WriteSvgSketch(const SketchInput& input, std::ostream& out) { WriteSvgSketch(DrawSketch(input), out); }

void WriteSvgSketch(const SheetTable& table, std::ostream& out) {
  WriteSvgSketch(SketchInputOf(table), out);
}

}  // namespace traverse
