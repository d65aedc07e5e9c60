#include "pdf/sketch_painter.h"

#include <QColor>
#include <QFont>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPaintDevice>
#include <QPainter>
#include <QPen>
#include <QPolygonF>
#include <QRectF>

#include <algorithm>
#include <cmath>
#include <string_view>

namespace traverse {
namespace {

QString Q(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<int>(text.size())); }

QColor Colour(std::string_view name, QColor otherwise) {
  const QColor c(Q(name));
  return c.isValid() ? c : otherwise;
}

// Outlines as SVG draws them: butt ends, mitred corners unless rounded.
QPen PenOf(const SketchPrimitive& p) {
  if (p.stroke.empty()) return QPen(Qt::NoPen);
  const double width = p.stroke_width.value_or(1);
  QPen pen(Colour(p.stroke, Qt::black), width);
  pen.setCapStyle(Qt::FlatCap);
  pen.setJoinStyle(p.round_joins ? Qt::RoundJoin : Qt::MiterJoin);
  // Qt counts dashes in pen widths.
  if (p.dash > 0 && width > 0) pen.setDashPattern({p.dash / width, std::max(p.gap, 0.0) / width});
  return pen;
}

QBrush BrushOf(const SketchPrimitive& p) {
  return p.fill.empty() ? QBrush(Qt::NoBrush) : QBrush(Colour(p.fill, Qt::black));
}

QPolygonF Polygon(const std::vector<SketchXY>& points) {
  QPolygonF polygon;
  polygon.reserve(static_cast<int>(points.size()));
  for (const SketchXY& v : points) polygon << QPointF(v.x, v.y);
  return polygon;
}

void Shape(QPainter& painter, const SketchPrimitive& p) {
  painter.setPen(PenOf(p));
  painter.setBrush(BrushOf(p));
  const QPointF at(p.at.x, p.at.y), to(p.to.x, p.to.y);
  switch (p.kind) {
    case SketchKind::kLine:
      painter.drawLine(at, to);
      break;
    case SketchKind::kPolyline:
      painter.drawPolyline(Polygon(p.points));
      break;
    case SketchKind::kPolygon:
      painter.drawPolygon(Polygon(p.points));
      break;
    case SketchKind::kRect:
      painter.drawRect(QRectF(at, to));
      break;
    case SketchKind::kCircle:
      painter.drawEllipse(at, p.rx, p.rx);
      break;
    case SketchKind::kEllipse:
      painter.save();
      painter.translate(at);
      painter.rotate(p.turn_deg);
      painter.drawEllipse(QPointF(0, 0), p.rx, p.ry);
      painter.restore();
      break;
    case SketchKind::kLabel:
      break;
  }
}

}  // namespace

void PaintSketch(QPainter& painter, const SketchDrawing& drawing, const QRectF& target) {
  if (!(drawing.width > 0) || !(drawing.height > 0) || target.isEmpty()) return;
  const double scale = std::min(target.width() / drawing.width, target.height() / drawing.height);
  const QPointF origin(target.left() + (target.width() - drawing.width * scale) / 2,
                       target.top() + (target.height() - drawing.height * scale) / 2);
  const QString family = QFontDatabase::hasFamily(Q(drawing.font_family)) ? Q(drawing.font_family)
                                                                           : painter.font().family();
  // A font size in drawing units to points of the device.
  const double dpi = painter.device() ? painter.device()->logicalDpiY() : 72;
  const double pointsPerUnit = scale * 72 / (dpi > 0 ? dpi : 72);

  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setClipRect(QRectF(origin, QSizeF(drawing.width * scale, drawing.height * scale)),
                      painter.hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);
  const QTransform page = painter.transform();
  QTransform units = page;
  units.translate(origin.x(), origin.y());
  units.scale(scale, scale);
  for (const SketchPrimitive& p : drawing.primitives) {
    if (p.kind != SketchKind::kLabel) {
      painter.setTransform(units);
      Shape(painter, p);
      continue;
    }
    // Texts at the device's own size, so glyphs are hinted for it.
    painter.setTransform(page);
    QFont font(family);
    font.setPointSizeF(std::max(p.size, 1.0) * pointsPerUnit);
    painter.setFont(font);
    painter.setPen(Colour(p.fill, Qt::black));
    const QString text = Q(p.text);
    QPointF at(origin.x() + p.at.x * scale, origin.y() + p.at.y * scale);
    if (p.middle) at.rx() -= QFontMetricsF(font, painter.device()).horizontalAdvance(text) / 2;
    painter.drawText(at, text);
  }
  painter.restore();
}

}  // namespace traverse
