#pragma once
// The sketch of a traverse as SVG: a plan with X (north) up and Y (east)
// right at one scale, the stations, the known points and directions, the
// closure at B and, with the 严密平差 block, each point's error ellipse.

#include <cstddef>
#include <optional>
#include <ostream>
#include <string>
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
};

// Beyond this many sides the line is thinned and stations are not marked
// one by one, so the drawing stays small (under 5 MB at a million stations).
constexpr std::size_t kSketchAllSides = 10000;

// The drawing's own units: the viewBox is 0 0 kSketchWidth kSketchHeight.
constexpr double kSketchWidth = 1000;
constexpr double kSketchHeight = 720;

// The closure shown is the one the coordinate adjustment distributes (after
// the angle correction); ellipses come from the 严密平差 block when present.
SketchInput SketchInputOf(const SheetTable& table);

// A whole <svg> element (no XML declaration, so it also goes inline into HTML).
void WriteSvgSketch(const SketchInput& input, std::ostream& out);
void WriteSvgSketch(const SheetTable& table, std::ostream& out);

// The round factor the sketch states for the closure and the ellipses: the
// largest 1, 2 or 5 × 10^k that keeps `length` × factor within `room` (below 1
// for a length beyond the room); 1 for a length of 0 or not a number.
double ExaggerationFactor(double length, double room);

// The largest 1, 2 or 5 × 10^k not above `limit` (> 0, finite).
double RoundLength(double limit);

}  // namespace traverse
