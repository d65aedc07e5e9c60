#pragma once
// The 略图 tab: the sketch at any zoom (wheel), moved by dragging, fitted to
// the view on request (and when a new traverse arrives).

#include <QPointF>
#include <QWidget>

#include <memory>
#include <string>

class QSvgRenderer;

namespace traverse {

class SketchView : public QWidget {
  Q_OBJECT

 public:
  explicit SketchView(QWidget* parent = nullptr);
  ~SketchView() override;

  // The sketch as the sheet's SVG writer draws it; empty clears the view.
  // `refit`: a different traverse, shown whole.
  void SetSketch(const std::string& svg, bool refit);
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

  std::unique_ptr<QSvgRenderer> renderer_;
  double zoom_ = 1;   // 1: the whole sketch fits
  QPointF offset_;    // pixels the sketch is moved from its fitted place
  QPointF dragFrom_;
};

}  // namespace traverse
