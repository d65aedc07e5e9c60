// The sketch painted with QPainter: where the drawing lands in a target of
// another shape, and that the layout's estimate of a label's box holds the
// text as the font really draws it.
#include <QColor>
#include <QFont>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QtTest>

#include <string>

#include "pdf/sketch_painter.h"
#include "sheet/sketch_drawing.h"

namespace traverse::test {

class SketchPainterTest : public QObject {
  Q_OBJECT

 private slots:
  void labelBoxesHoldTheFontsGlyphs_data();
  void labelBoxesHoldTheFontsGlyphs();
  void fitsTheTargetCentredAndLeavesThePainterAsItWas();
};

void SketchPainterTest::labelBoxesHoldTheFontsGlyphs_data() {
  QTest::addColumn<QString>("text");
  QTest::newRow("a station") << QStringLiteral("P17");
  QTest::newRow("wide Latin capitals") << QStringLiteral("WWWWMMMMWWWWMMMM");
  QTest::newRow("descenders") << QStringLiteral("gjpqy_Qy");
  QTest::newRow("Chinese name") << QStringLiteral("导线点很长的名字5");
  QTest::newRow("full-width punctuation") << QStringLiteral("（角度改正后，放大 5000 倍）");
  QTest::newRow("shortened with an ellipsis") << QStringLiteral("图根导线点第十二号点位附近东侧…");
  QTest::newRow("north") << QStringLiteral("北");
}

// At a tenth of a unit per pixel, so that rounding to pixels does not hide
// a glyph that reaches beyond the estimate.
void SketchPainterTest::labelBoxesHoldTheFontsGlyphs() {
  QFETCH(QString, text);
  const QString family = QStringLiteral("AR PL UMing CN");
  QVERIFY2(QFontDatabase::hasFamily(family), "fonts-arphic-uming is missing (scripts/setup.sh installs it)");
  constexpr double kZoom = 10;
  QFont font(family);
  font.setPixelSize(static_cast<int>(14 * kZoom));
  const QFontMetricsF metrics(font);
  SketchPrimitive label;
  label.kind = SketchKind::kLabel;
  label.text = text.toStdString();
  label.size = 14;
  const SketchBox box = SketchLabelBox(label);  // the anchor at 0, 0
  QVERIFY2(metrics.horizontalAdvance(text) / kZoom <= box.right,
           qPrintable(QStringLiteral("advance %1 beyond %2").arg(metrics.horizontalAdvance(text) / kZoom).arg(box.right)));
  const QRectF ink = metrics.tightBoundingRect(text);
  QVERIFY2(ink.left() / kZoom >= box.left - 0.5 && ink.right() / kZoom <= box.right &&
               ink.top() / kZoom >= box.top && ink.bottom() / kZoom <= box.bottom,
           qPrintable(QStringLiteral("ink %1..%2 × %3..%4 beyond %5..%6 × %7..%8")
                          .arg(ink.left() / kZoom).arg(ink.right() / kZoom)
                          .arg(ink.top() / kZoom).arg(ink.bottom() / kZoom)
                          .arg(box.left).arg(box.right).arg(box.top).arg(box.bottom)));
}

void SketchPainterTest::fitsTheTargetCentredAndLeavesThePainterAsItWas() {
  // Due east: the line runs across the middle of the plot.
  SketchInput in;
  in.points = {{"A", 0, 0}, {"P1", 0, 100}, {"B", 0, 200}};
  in.n = 2;
  in.relative_text = "1/∞";
  const SketchDrawing drawing = DrawSketch(in);

  QImage image(500, 400, QImage::Format_ARGB32);
  image.fill(Qt::white);
  QPainter painter(&image);
  const QPen pen(Qt::magenta, 3);
  painter.setPen(pen);
  const QTransform before = painter.transform();
  // 300 × 180: the height decides, 250 × 180 centred from x = 75.
  PaintSketch(painter, drawing, QRectF(50, 100, 300, 180));
  QCOMPARE(painter.transform(), before);
  QCOMPARE(painter.pen(), pen);
  QVERIFY(!painter.hasClipping());
  painter.end();

  const QColor frame(0xf7, 0xf9, 0xfc);
  const auto near = [](QColor a, QColor b) {
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) < 40;
  };
  QVERIFY(near(image.pixelColor(90, 200), frame));  // inside, left of the line's start
  QVERIFY(near(image.pixelColor(70, 200), Qt::white));  // left of the drawing, inside the target
  QVERIFY(near(image.pixelColor(330, 200), Qt::white));  // right of it
  QVERIFY(near(image.pixelColor(200, 98), Qt::white));  // above the target
  QVERIFY(near(image.pixelColor(200, 282), Qt::white));  // below it
  // The line, thinner than a pixel at this scale, tints the plot's middle
  // row (y = 100 + 315 × 0.25) blue from x = 75 + 140 × 0.25 to 75 + 860 × 0.25.
  const auto blue = [&](int x, int y) {
    const QColor c = image.pixelColor(x, y);
    return c.blue() - c.red() > 20;
  };
  for (int x = 115; x < 285; x += 5) QVERIFY2(blue(x, 178) || blue(x, 179), qPrintable(QString::number(x)));
  for (const int x : {100, 300}) QVERIFY(!blue(x, 178) && !blue(x, 179));
}

}  // namespace traverse::test

QTEST_MAIN(traverse::test::SketchPainterTest)
#include "sketch_painter_test.moc"
