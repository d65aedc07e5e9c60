#pragma once
// The sketch of a traverse as SVG: the primitives of DrawSketch, one element
// each, in the drawing's own units.

#include <ostream>

#include "book/sheet_table.h"
#include "sheet/sketch_drawing.h"

namespace traverse {

// A whole <svg> element (no XML declaration, so it also goes inline into HTML).
void WriteSvgSketch(const SketchDrawing& drawing, std::ostream& out);
void WriteSvgSketch(const SketchInput& input, std::ostream& out);
void WriteSvgSketch(const SheetTable& table, std::ostream& out);

}  // namespace traverse
