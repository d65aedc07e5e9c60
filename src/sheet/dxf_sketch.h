#pragma once
// The traverses of a job for CAD: a DXF R12 drawing (plain text, read by
// every CAD program) of each traverse as a polyline, each point as a POINT
// with its name beside it, known points marked by a triangle. Drawing X is
// east (the survey Y), drawing Y north (the survey X), metres.
//
// Written here rather than with the DXF library Debian ships: that one keeps
// coordinates in single-precision floats and prints six significant digits,
// so a 3,456,789.123 m northing would land 11 m off.

#include <ostream>
#include <string>
#include <vector>

namespace traverse {

struct DxfPoint {
  std::string name;
  double x = 0, y = 0;  // survey X north, Y east
  bool known = false;
};

struct DxfTraverse {
  std::vector<DxfPoint> points;  // in the traverse's order
  bool closed = false;           // drawn back to the first point
};

struct DxfSketch {
  std::vector<DxfTraverse> traverses;
  std::vector<DxfPoint> points;  // each point once, with its name
  double text_height = 0;        // 0: a fiftieth of the drawing's extent, at least 0.5 m
};

// Layers TRAVERSE, POINTS (with the known points' marks) and NAMES. Names
// in the code page ANSI_936 (GBK), a character outside it as \U+XXXX.
void WriteDxfSketch(const DxfSketch& sketch, std::ostream& out);

}  // namespace traverse
