#include "bookgui/sketch_view.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

#include "pdf/sketch_painter.h"
#include "sheet/sketch_drawing.h"

namespace traverse {
namespace {

// Far enough to read a label between two stations a millimetre apart on a
// long traverse's sketch; not so far that the drawing's numbers overflow.
constexpr double kMaxZoom = 4096;
constexpr double kMinZoom = 0.125;

}  // namespace

SketchView::SketchView(QWidget* parent) : QWidget(parent) {
  setBackgroundRole(QPalette::Base);
  setAutoFillBackground(true);
  setFocusPolicy(Qt::StrongFocus);
  setMinimumSize(200, 150);
}

SketchView::~SketchView() = default;

void SketchView::SetSketch(std::shared_ptr<const SketchDrawing> drawing, bool refit) {
  drawing_ = std::move(drawing);
  if (refit) {
    zoom_ = 1;
    offset_ = QPointF();
  }
  update();
}

void SketchView::Fit() {
  zoom_ = 1;
  offset_ = QPointF();
  update();
}

QRectF SketchView::Target() const {
  // The drawing keeps its proportions inside the widget, centred, then zoomed
  // about the centre and moved.
  const double scale = std::min(width() / kSketchWidth, height() / kSketchHeight) * zoom_;
  const double w = kSketchWidth * scale, h = kSketchHeight * scale;
  return QRectF(width() / 2.0 - w / 2 + offset_.x(), height() / 2.0 - h / 2 + offset_.y(), w, h);
}

void SketchView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  if (!drawing_) return;
  painter.setRenderHint(QPainter::Antialiasing);
  PaintSketch(painter, *drawing_, Target());
}

void SketchView::wheelEvent(QWheelEvent* event) {
  const double steps = event->angleDelta().y() / 120.0;
  if (steps == 0) return;
  const double factor = std::pow(1.25, steps);
  const double next = std::clamp(zoom_ * factor, kMinZoom, kMaxZoom);
  // The point under the pointer stays where it is.
  const QPointF centre(width() / 2.0, height() / 2.0);
  const QPointF at = event->position() - centre;
  const double applied = next / zoom_;
  offset_ = at - (at - offset_) * applied;
  zoom_ = next;
  update();
  event->accept();
}

void SketchView::mousePressEvent(QMouseEvent* event) {
  dragFrom_ = event->position();
  setCursor(Qt::ClosedHandCursor);
}

void SketchView::mouseMoveEvent(QMouseEvent* event) {
  if (!(event->buttons() & Qt::LeftButton)) return;
  offset_ += event->position() - dragFrom_;
  dragFrom_ = event->position();
  update();
}

void SketchView::mouseReleaseEvent(QMouseEvent*) { unsetCursor(); }

void SketchView::mouseDoubleClickEvent(QMouseEvent*) { Fit(); }

void SketchView::resizeEvent(QResizeEvent*) { update(); }

}  // namespace traverse
