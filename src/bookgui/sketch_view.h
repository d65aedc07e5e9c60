#pragma once
// The 略图 tab: the sketch at any zoom (wheel), moved by dragging, fitted to
// the view on request (and when a new traverse arrives).

#include <QPointF>
#include <QWidget>

#include <memory>


namespace traverse {

struct SketchDrawing;  // sheet/sketch_drawing.h

class SketchView : public QWidget {
  Q_OBJECT

 public:
  explicit SketchView(QWidget* parent = nullptr);
  ~SketchView() override;

  // The sheet's drawing of the sketch, painted as the PDF paints it; null
  // clears the view. `refit`: a different traverse, shown whole.
  void SetSketch(std::shared_ptr<const SketchDrawing> drawing, bool refit);
  void Fit();
  double Zoom() const { return zoom_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  QRectF Target() const;

  std::shared_ptr<const SketchDrawing> drawing_;
  double zoom_ = 1;   // 1: the whole sketch fits
  QPointF offset_;    // pixels the sketch is moved from its fitted place
  QPointF dragFrom_;
};

}  // namespace traverse
