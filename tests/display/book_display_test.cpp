// traverse-book on a real X server: the window with the station example, each
// result tab and a refused cell, as the X server holds them. The pictures go
// to TRAVERSE_BOOK_PICTURES when it is set (the guide's chapter shows them).
#include <QApplication>
#include <QScreen>
#include <QTabWidget>
#include <QTableView>
#include <QTest>

#include "bookgui/book_window.h"
#include "gui/application_setup.h"
#include "support/data_files.h"

namespace traverse {

class BookDisplayTest : public QObject {
  Q_OBJECT

 private:
  BookWindow* window_ = nullptr;

  QImage Shot(const QString& name) {
    window_->repaint();
    QApplication::processEvents();
    // Requests reach the X server in order: the grab reads the repainted pixels.
    const QImage shot = window_->screen()->grabWindow(window_->winId()).toImage().convertToFormat(QImage::Format_RGB32);
    const QString dir = qEnvironmentVariable("TRAVERSE_BOOK_PICTURES");
    if (!dir.isEmpty()) shot.save(dir + QLatin1Char('/') + name, "PNG");
    return shot;
  }

  // Distinct colours in a picture: a blank or one-colour area has one or two.
  static qsizetype Colours(const QImage& image, const QRect& area) {
    QSet<QRgb> seen;
    for (int y = area.top(); y <= area.bottom(); y += 2) {
      for (int x = area.left(); x <= area.right(); x += 2) seen.insert(image.pixel(x, y));
    }
    return seen.size();
  }

  QRect AreaOf(QWidget* widget) const {
    const qreal ratio = window_->devicePixelRatioF();
    const QRect r(widget->mapTo(window_, QPoint(0, 0)), widget->size());
    return QRect(r.topLeft() * ratio, r.size() * ratio);
  }

 private slots:
  void initTestCase() {
    window_ = new BookWindow;
    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_));
    QVERIFY(window_->OpenFile(QString::fromStdString(traverse::test::DataPath("station-example.csv"))));
    window_->Document().SetField(BookField::kGrade, "mapping");
    window_->Document().Undo().setClean();
    QTRY_VERIFY_WITH_TIMEOUT(window_->ResultIsCurrent(), 10000);
  }

  void eachResultTabIsDrawn_data() {
    QTest::addColumn<int>("tab");
    QTest::addColumn<QString>("picture");
    QTest::newRow("计算表") << 0 << QStringLiteral("book-window.png");
    QTest::newRow("辅助计算") << 1 << QStringLiteral("book-auxiliary.png");
    QTest::newRow("略图") << 2 << QStringLiteral("book-sketch.png");
    QTest::newRow("严密平差") << 3 << QStringLiteral("book-rigorous.png");
  }
  void eachResultTabIsDrawn() {
    QFETCH(int, tab);
    QFETCH(QString, picture);
    auto* tabs = window_->findChild<QTabWidget*>();
    QVERIFY(tabs);
    tabs->setCurrentIndex(tab);
    QTest::qWait(100);
    const QImage shot = Shot(picture);
    QCOMPARE(shot.size(), window_->size() * window_->devicePixelRatioF());
    // The tab holds a drawing or a table, not an empty page.
    QVERIFY(Colours(shot, AreaOf(tabs->currentWidget())) > 8);
  }

  void aRefusedCellIsRedOnTheScreen() {
    window_->Document().SetCell(1, 1, "200.1O15");
    QTRY_VERIFY_WITH_TIMEOUT(window_->ResultIsCurrent(), 10000);
    QTableView& grid = window_->Grid();
    // The cell under the cursor would show the selection's colour instead.
    grid.setCurrentIndex(grid.model()->index(2, 0));
    QTest::qWait(100);
    const QImage shot = Shot(QStringLiteral("book-refused.png"));
    const QRect cell = grid.visualRect(grid.model()->index(1, 1));
    const QPoint corner = grid.viewport()->mapTo(window_, cell.topLeft() + QPoint(3, 3)) *
                          window_->devicePixelRatioF();
    const QColor seen = shot.pixelColor(corner);
    QVERIFY2(seen.red() > 200 && seen.green() < 200 && seen.blue() < 200, qPrintable(seen.name()));
    window_->Document().Undo().undo();
    window_->Document().Undo().setClean();
  }

  void cleanupTestCase() { delete window_; }
};

}  // namespace traverse

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("traverse-book-display-test"));
  traverse::InstallQtChineseTexts(app);
  traverse::BookDisplayTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "book_display_test.moc"
