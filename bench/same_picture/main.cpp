// What the main window shows and nothing more: every caption, field, line and
// button of the layout table in its font and colours, no run, no dialogs, no
// Tab order, no names for screen readers, no window icon. Written the
// plainest way Qt allows, so that the start-up of traverse-adjust can be set
// against the cost of the picture itself.

#include <QApplication>
#include <QFont>
#include <QFontInfo>
#include <QFontMetrics>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPalette>
#include <QPushButton>
#include <QWidget>
#include <algorithm>

#include "gui/window_layout.h"

namespace {

using namespace traverse;

QRect Pixels(const TwipRect& r) {
  return QRect(r.left / kTwipsPerPixel, r.top / kTwipsPerPixel, r.width / kTwipsPerPixel,
               r.height / kTwipsPerPixel);
}

// The families the window asks for: Song faces, and for the Latin labels the
// system's stand-in for MS Sans Serif ahead of them.
QFont FontOf(FontKind kind) {
  static const QStringList song{"宋体", "SimSun", "AR PL UMing CN", "Noto Serif CJK SC"};
  static const double points[] = {9, 10.5, 12, 15.75, 8.25};
  QFont font;
  font.setPointSizeF(points[static_cast<int>(kind)]);
  font.setBold(true);
  if (kind == FontKind::Sans8_25) {
    QFont probe("MS Sans Serif");
    probe.setStyleHint(QFont::SansSerif);
    probe.setPointSizeF(font.pointSizeF());
    probe.setBold(true);
    font.setFamilies(QStringList{"MS Sans Serif", QFontInfo(probe).family()} + song);
    font.setStyleHint(QFont::SansSerif);
  } else {
    font.setFamilies(song);
    font.setStyleHint(QFont::Serif);
  }
  return font;
}

// Painted, not set in the palette: the fields draw their frames from the
// palette's window colour, and the window's fields keep the default one.
class Background : public QWidget {
 protected:
  void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), QColor(255, 255, 192)); }
};

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  Background window;
  window.setWindowTitle(QString::fromUtf8("附合导线平差"));

  QPalette blue = window.palette();
  blue.setColor(QPalette::Window, QColor(0, 0, 255));
  for (const LinePlace& l : kLines) {
    auto* line = new QFrame(&window);
    line->setPalette(blue);
    line->setAutoFillBackground(true);
    line->setGeometry(QRect(QPoint(l.x1, l.y1) / kTwipsPerPixel, QPoint(l.x2, l.y2) / kTwipsPerPixel)
                          .normalized()
                          .adjusted(-1, -1, 1, 1));
  }

  // Opaque labels: where two boxes overlap, the later one hides the glyphs of
  // the earlier.
  QPalette yellow = window.palette();
  yellow.setColor(QPalette::Window, QColor(255, 255, 192));
  for (const LabelPlace& place : kLabels) {
    auto* label = new QLabel(QString::fromUtf8(place.caption), &window);
    label->setPalette(yellow);
    label->setAutoFillBackground(true);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setFont(FontOf(place.font));
    label->setGeometry(Pixels(place.place));
    // Only the whole lines the box holds, as on the window.
    const int line = QFontMetrics(label->font())
                         .boundingRect(QRect(0, 0, QWIDGETSIZE_MAX, QWIDGETSIZE_MAX),
                                       Qt::AlignLeft | Qt::AlignTop, label->text())
                         .height();
    const int lines = std::max(1, qRound(static_cast<double>(label->height()) / line));
    label->setContentsMargins(0, 0, 0, std::max(0, label->height() - lines * line));
  }

  for (const FieldPlace& place : kFields) {
    auto* field = new QLineEdit(&window);
    field->setFont(FontOf(&place == kFields ? FontKind::Song10_5 : FontKind::Song9));
    field->setGeometry(Pixels(place.place));
    // The window opens with the cursor in its first field.
    if (&place == kFields) field->setFocus();
  }

  for (const ButtonPlace* place : {&kComputeButton, &kStopButton}) {
    auto* button = new QPushButton(QString::fromUtf8(place->caption), &window);
    button->setFont(FontOf(FontKind::Sans8_25));
    button->setStyleSheet(
        "QPushButton { background-color: rgb(255, 192, 192); color: black;"
        " border-style: solid; border-width: 2px;"
        " border-color: white rgb(64, 64, 64) rgb(64, 64, 64) white; }");
    button->setGeometry(Pixels(place->place));
  }

  window.resize(kOpeningWidthTwips / kTwipsPerPixel, kOpeningHeightTwips / kTwipsPerPixel);
  window.show();
  return app.exec();
}
