#pragma once
// A job's sketch: every traverse of the book on one plan at one scale, a
// closed traverse drawn as its loop, the known points as triangles and the
// orientation points (backsights, foresights) drawn, joined to the point
// they orient and named. Drawn as the traverse sketch's primitives, so the
// SVG writer renders it.

#include "book/job.h"
#include "sheet/sketch_drawing.h"

namespace traverse {

SketchDrawing DrawJobSketch(const Job& job);

}  // namespace traverse
