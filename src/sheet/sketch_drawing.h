#pragma once
// The sketch of a traverse as plain primitives: a plan with X (north) up and
// Y (east) right at one scale, the stations, the known points and directions,
// the closure at B and, with the 严密平差 block, each point's error ellipse.
// One layout, drawn by every device: the SVG writer, the PDF and the window
// each paint the same primitives in the same order.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "book/sheet_table.h"

namespace traverse {

struct SketchPoint {
  std::string name;
  double x_m = 0, y_m = 0;
};

struct SketchEllipse {
  double a_mm = 0, b_mm = 0;  // semi-axes
  double azimuth_deg = 0;     // of the major axis, from north towards east
};

struct SketchInput {
  std::vector<SketchPoint> points;  // A first, B last
  double ta_deg = 0, tb_deg = 0;    // known outward directions at A and B
  double fx_m = 0, fy_m = 0;        // closure of the unadjusted traverse at B
  std::size_t n = 0;                // the number of sides
  double total_length_m = 0;
  std::string relative_text;        // "1/12345" or "1/∞"
  std::vector<SketchEllipse> ellipses;  // empty, or one per point
  std::optional<std::size_t> weakest;   // marked when set
  // Observations a blunder search points at: a station (index into points)
  // is ringed, side i (from point i to point i + 1) drawn thick, both in red.
  std::vector<std::size_t> suspect_stations;
  std::vector<std::size_t> suspect_sides;
};

// Beyond this many sides the line is thinned and stations are not marked
// one by one, so the drawing stays small (under 5 MB at a million stations).
constexpr std::size_t kSketchAllSides = 10000;

// The drawing's own units: x from 0 to kSketchWidth rightwards, y from 0 to
// kSketchHeight downwards (an SVG viewBox; a page or a widget scales it).
constexpr double kSketchWidth = 1000;
constexpr double kSketchHeight = 720;

struct SketchXY {
  double x = 0, y = 0;
};

enum class SketchKind {
  kLine,      // from `at` to `to`
  kPolyline,  // through `points`, open
  kPolygon,   // `points`, closed (the known points' triangles, arrow heads)
  kRect,      // `at` top left, `to` bottom right
  kCircle,    // centre `at`, radius rx
  kEllipse,   // centre `at`, semi-axes rx along x and ry along y, then turned by turn_deg
  kLabel,     // `at` on the baseline; text, size, middle
};

// One thing drawn. Colours are "#rrggbb"; an empty stroke draws no outline,
// an empty fill leaves a shape open (a label's empty fill is black). The
// role, group and colours are the layout's own constant texts.
struct SketchPrimitive {
  SketchKind kind = SketchKind::kLine;
  // What it shows ("traverse", "station", "name", "closure" …), written as
  // the SVG class; empty for the legend's samples and the furniture.
  std::string_view role;
  // Primitives drawn as one group ("north", "scale-bar"); empty for none.
  std::string_view group;
  SketchXY at, to;
  std::vector<SketchXY> points;  // of a polyline or polygon only
  double rx = 0, ry = 0;
  double turn_deg = 0;  // clockwise on the drawing, about the centre
  std::string_view stroke;
  std::optional<double> stroke_width;  // drawing units; unset is 1
  double dash = 0, gap = 0;            // a dashed outline, in drawing units; 0 is solid
  bool round_joins = false;
  std::string_view fill;
  // A label's text (never markup), its font size in drawing units and
  // whether the anchor is the text's middle rather than its start.
  std::string text;
  double size = 0;
  bool middle = false;
};

struct SketchDrawing {
  double width = kSketchWidth, height = kSketchHeight;
  std::string title;        // what the drawing is, for a reader of the file
  std::string font_family;  // the Chinese font every label is set in
  double font_size = 14;    // of a label that states no other
  std::vector<SketchPrimitive> primitives;  // in drawing order, the first underneath
};

// The closure shown is the one the coordinate adjustment distributes (after
// the angle correction); ellipses come from the 严密平差 block when present.
SketchInput SketchInputOf(const SheetTable& table);

// Lays the sketch out. Points that are not numbers are left out; nothing
// drawn lies outside the drawing except ellipses that are larger than it.
// Each name (A, B, then the stations in order; then Ta, Tb and 最弱点) goes
// to the first of several places around its point where its box meets no
// other label and no line or mark; a label that fits nowhere is left out and
// the legend says how many were. The labels come last in `primitives`.
SketchDrawing DrawSketch(const SketchInput& input);

// A label's box as the layout reserves it: the text's estimated extent (an
// ASCII character about half a size wide, any other, CJK above all, a full
// size) from the line above the tallest glyph to below the descenders, in
// drawing units. `size` is the font size in drawing units.
struct SketchBox {
  double left = 0, top = 0, right = 0, bottom = 0;
};
double SketchTextWidth(std::string_view text, double size);
SketchBox SketchLabelBox(const SketchPrimitive& label);

// The round factor the sketch states for the closure and the ellipses: the
// largest 1, 2 or 5 × 10^k that keeps `length` × factor within `room` (below 1
// for a length beyond the room); 1 for a length of 0 or not a number.
double ExaggerationFactor(double length, double room);

// The largest 1, 2 or 5 × 10^k not above `limit` (> 0, finite).
double RoundLength(double limit);

}  // namespace traverse
