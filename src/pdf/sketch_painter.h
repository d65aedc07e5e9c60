#pragma once
// The sketch painted with QPainter, on any device: a PDF page, a widget, an
// image.

#include "sheet/sketch_drawing.h"

class QPainter;
class QRectF;

namespace traverse {

// Paints `drawing` into `target` (in the painter's current coordinates),
// scaled to fit with its proportions kept and centred, clipped to its frame.
// Labels are set in the drawing's font family when it is installed, else in
// the painter's font's family, and stay text (a PDF reader can search them).
// The painter's state is as it was afterwards.
void PaintSketch(QPainter& painter, const SketchDrawing& drawing, const QRectF& target);

}  // namespace traverse
