// traverse-book on a real X server: the window with the station example, each
// result tab and a refused cell, as the X server holds them. The pictures go
// to TRAVERSE_BOOK_PICTURES when it is set (the guide's chapter shows them).
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QLineEdit>
#include <QTabBar>
#include <QTemporaryDir>
#include <QScreen>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QFile>

#include "bookgui/book_window.h"
#include "bookgui/height_grid.h"
#include "bookgui/height_results.h"
#include "gui/application_setup.h"
#include "support/data_files.h"

namespace traverse {

class BookDisplayTest : public QObject {
  Q_OBJECT

 private:
  BookWindow* window_ = nullptr;

  // Grabs the window through its screen after a repaint and pending events, so the image is in
  // device pixels: a 1000×700 window at ratio 2 gives 2000×1400. Converting to RGB32 gives pixel()
  // and pixelColor() one format to read. The PNG is written only when TRAVERSE_BOOK_PICTURES is
  // non-empty, and any save failure is ignored.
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
    // Only every second row and column is sampled, with top/bottom and left/right inclusive, so a
    // 100×100 area reads 50×50 = 2500 pixels. The count is therefore a lower bound, which is
    // enough for the "more than 8" checks.
    for (int y = area.top(); y <= area.bottom(); y += 2) {
      for (int x = area.left(); x <= area.right(); x += 2) seen.insert(image.pixel(x, y));
    }
    return seen.size();
  }

  // Maps the widget's origin into window coordinates and scales by the device pixel ratio, so the
  // rectangle indexes the grabbed image. At ratio 1.5, a widget at (10, 20) of 100×40 becomes (15,
  // 30) of 150×60. The result is not clipped to the image.
  QRect AreaOf(QWidget* widget) const {
    const qreal ratio = window_->devicePixelRatioF();
    const QRect r(widget->mapTo(window_, QPoint(0, 0)), widget->size());
    return QRect(r.topLeft() * ratio, r.size() * ratio);
  }

 private slots:
  // Runs once before the tests, and they share this window in declaration order. The later tests
  // open other files in it and rely on this state only until they do. setClean marks the current
  // edits as the saved state.
  void initTestCase() {
    window_ = new BookWindow;
    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_));
    // The data file is found through the test support path helper; a false return fails the whole
    // run.
    QVERIFY(window_->OpenFile(QString::fromStdString(traverse::test::DataPath("station-example.csv"))));
    window_->Document().SetSetting("grade", "mapping");
    window_->Document().Undo().setClean();
    // The result is not current right after opening, so it is polled for up to 10 s.
    QTRY_VERIFY_WITH_TIMEOUT(window_->ResultIsCurrent(), 10000);
  }

  void eachResultTabIsDrawn_data() {
    QTest::addColumn<int>("tab");
    QTest::addColumn<QString>("picture");
    // Each row pairs a tab index with the picture name Shot saves it under; the row tags are the
    // tab titles.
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
    // The 100 ms wait gives the newly shown page time to lay out and paint before the grab.
    tabs->setCurrentIndex(tab);
    QTest::qWait(100);
    const QImage shot = Shot(picture);
    // This checks that the grab covers exactly the window, scaled by the ratio, so AreaOf
    // rectangles fall inside it.
    QCOMPARE(shot.size(), window_->size() * window_->devicePixelRatioF());
    // The tab holds a drawing or a table, not an empty page.
    QVERIFY(Colours(shot, AreaOf(tabs->currentWidget())) > 8);
  }

  // On a 1366×768 screen: the whole window, the status bar with f and K, and
  // the coordinates X, Y in view; the Σ row never cut short.
  void theDefaultWindowFitsALaptopWithTheCoordinatesInView() {
    // frameGeometry includes the window frame, so the decorations must fit on the screen too; the
    // failure message prints the frame's size.
    const QRect screen = window_->screen()->geometry();
    QVERIFY2(screen.contains(window_->frameGeometry()),
             qPrintable(QStringLiteral("%1x%2").arg(window_->frameGeometry().width()).arg(window_->frameGeometry().height())));
    auto* status = window_->findChild<QStatusBar*>();
    QVERIFY(status && status->isVisible());
    QVERIFY(screen.contains(QRect(status->mapToGlobal(QPoint(0, 0)), status->size())));
    auto* tabs = window_->findChild<QTabWidget*>();
    tabs->setCurrentIndex(0);
    QTest::qWait(100);
    // The sheet is found by its accessible name, not by position among the window's table views.
    QTableView* sheet = nullptr;
    for (QTableView* view : window_->findChildren<QTableView*>()) {
      if (view->accessibleName() == QStringLiteral("计算表")) sheet = view;
    }
    QVERIFY(sheet);
    const int columns = sheet->model()->columnCount();
    // The first, second-to-last and last columns must lie wholly inside the viewport. A negative
    // left means the column is scrolled out or hidden; a right edge past the viewport width means
    // it is cut off.
    for (const int c : {0, columns - 2, columns - 1}) {
      const int left = sheet->columnViewportPosition(c);
      QVERIFY2(left >= 0 && left + sheet->columnWidth(c) <= sheet->viewport()->width(),
               qPrintable(QStringLiteral("column %1 at %2 + %3 of %4").arg(c).arg(left).arg(sheet->columnWidth(c)).arg(sheet->viewport()->width())));
    }
    // The last model row is taken as the Σ row.
    const int sum = sheet->model()->rowCount() - 1;
    QFont bold = sheet->font();
    bold.setBold(true);
    // Widths are measured in the bold version of the sheet's font, so text that would fit only in
    // the plain font still fails. The check is strict: the advance must be less than the column
    // width.
    const QFontMetrics metrics(bold);
    for (int c = 0; c < columns; ++c) {
      const QString text = sheet->model()->index(sum, c).data().toString();
      QVERIFY2(metrics.horizontalAdvance(text) < sheet->columnWidth(c), qPrintable(text));
    }
  }

  void aRefusedCellIsRedOnTheScreen() {
    // This value is expected to be refused; the test then waits for the recomputation before
    // grabbing.
    window_->Document().SetCell(1, 1, "200.1O15");
    QTRY_VERIFY_WITH_TIMEOUT(window_->ResultIsCurrent(), 10000);
    QTableView& grid = window_->Grid();
    // The cell under the cursor would show the selection's colour instead.
    grid.setCurrentIndex(grid.model()->index(2, 0));
    QTest::qWait(100);
    const QImage shot = Shot(QStringLiteral("book-refused.png"));
    const QRect cell = grid.visualRect(grid.model()->index(1, 1));
    // Sampling 3 px inside the cell's top-left corner avoids the grid line, and the point is
    // scaled like AreaOf.
    const QPoint corner = grid.viewport()->mapTo(window_, cell.topLeft() + QPoint(3, 3)) *
                          window_->devicePixelRatioF();
    const QColor seen = shot.pixelColor(corner);
    QVERIFY2(seen.red() > 200 && seen.green() < 200 && seen.blue() < 200, qPrintable(seen.name()));
    // Undo removes the edit, and setClean leaves the document unmodified for the tests after it.
    window_->Document().Undo().undo();
    window_->Document().Undo().setClean();
  }

  // A job: the known points, the traverse list on the left, the 成果表 tab
  // with every point the traverses computed.
  void aJobShowsItsControlPointTable() {
    // The temporary directory and job.csv are deleted when this test returns; by then the window
    // has read the file.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QFile file(dir.filePath(QStringLiteral("job.csv")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("工程名称,一号路图根控制\n等级,图根\n"
               "已知点,GP1,3456000.000,512000.000,45.120\n已知点,GP2,3456200.000,511900.000\n"
               "已知点,GP3,3455700.000,512400.000\n已知点,GP4,3455800.000,512600.000\n"
               "导线,闭合,一号路闭合\n起始点,GP1,GP2\n"
               "测站,GP1,45.0000,200.004\n测站,P1,90.0005,199.996\n测站,P2,89.5950,200.010\n"
               "测站,P3,90.0010,199.990\n测站,GP1,90.0000\n"
               "导线,支导线,二号支线\n起始点,P2,P1\n测站,P2,180.0000,100.012\n测站,Z1\n");
    file.close();
    QVERIFY(window_->OpenFile(file.fileName()));
    QTRY_VERIFY_WITH_TIMEOUT(window_->ResultIsCurrent(), 10000);
    QVERIFY(window_->Shown()->result.job);
    auto* tabs = window_->findChild<QTabWidget*>();
    int control = -1;
    // The tab is looked up by its text, because its index depends on which tabs the job adds. It
    // must also be visible.
    for (int i = 0; i < tabs->count(); ++i) {
      if (tabs->tabText(i) == QStringLiteral("成果表")) control = i;
    }
    QVERIFY(control >= 0 && tabs->isTabVisible(control));
    tabs->setCurrentIndex(control);
    QTableWidget* table = nullptr;
    for (QTableWidget* t : window_->findChildren<QTableWidget*>()) {
      if (t->accessibleName() == QStringLiteral("控制点成果表")) table = t;
    }
    QVERIFY(table);
    // Four known points, P1 … P3 and Z1.
    QCOMPARE(table->rowCount(), 8);
    QTest::qWait(100);
    const QImage shot = Shot(QStringLiteral("book-job.png"));
    QVERIFY(Colours(shot, AreaOf(table)) > 8);
    // Only the width is checked here; the height was covered by the laptop test.
    QVERIFY(window_->frameGeometry().width() <= window_->screen()->geometry().width());
  }

  // A trigonometric-height traverse pasted from a spreadsheet (heading row
  // and all) into the 高程观测 page, HA and HB typed: the 高程 tab shows the
  // closure; a reciprocal pair over its limit turns its cells yellow.
  void aPastedHeightTraverseShowsItsClosureOnTheHeightsTab() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("heights.csv"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The file holds only three station rows; the later check that rows stays at 3 shows the paste
    // went to the heights grid.
    file.write("start,1000,1000,0.0000\nend,950.010,1099.980,180.0010\n高程等级,图根\n"
               "station,A,90.0000,100\nstation,导1,270.0000,50.000\nstation,B,180.0000\n");
    file.close();
    QVERIFY(window_->OpenFile(path));
    auto* bar = window_->findChild<QTabBar*>(QStringLiteral("inputs"));
    QVERIFY(bar);
    bar->setCurrentIndex(1);
    auto* pane = window_->findChild<HeightsPane*>();
    QVERIFY(pane);
    // Every line edit in the pane is typed into: those whose accessible name contains HA get
    // 50.000, and all others get 52.330. Return commits each one.
    for (QLineEdit* edit : pane->findChildren<QLineEdit*>()) {
      const bool a = edit->accessibleName().contains(QStringLiteral("HA"));
      edit->setFocus();
      QTest::keyClicks(edit, a ? QStringLiteral("50.000") : QStringLiteral("52.330"));
      QTest::keyClick(edit, Qt::Key_Return);
    }
    HeightGridView& trig = pane->Grid(HeightList::kTrig);
    trig.setFocus();
    // The paste starts at cell (0, 0) of the trigonometric grid. The clipboard holds a heading row
    // and four data rows, and only the four data rows become entries.
    trig.setCurrentIndex(trig.model()->index(0, 0));
    QApplication::clipboard()->setText(QStringLiteral(
        "起点\t终点\t竖直角\t距离\t仪器高\t目标高\t竖直角记法\t距离种类\n"
        "A\t导1\t0.4550\t100\t1.500\t1.600\t竖直角\t平距\n"
        "导1\tA\t-0.4410\t100\t1.550\t1.500\n"
        "导1\tB\t88.4114\t50.0131\t1.450\t1.500\t天顶距\t斜距\n"
        "B\t导1\t91.1359\t50.0116\t1.480\t1.500\n"));
    QTest::keySequence(&trig, QKeySequence::Paste);
    QCOMPARE(window_->Document().Book().heights.trig.size(), std::size_t{4});
    QCOMPARE(window_->Document().Book().rows.size(), std::size_t{3});  // not pasted into the stations
    QTRY_VERIFY_WITH_TIMEOUT(window_->ResultIsCurrent(), 10000);
    auto* tabs = window_->findChild<QTabWidget*>();
    auto* heights = window_->findChild<HeightResults*>();
    QVERIFY(heights);
    tabs->setCurrentWidget(heights);
    QTest::qWait(100);
    const QImage shot = Shot(QStringLiteral("book-heights.png"));
    // Both the prefix and the word 合格 must appear in the closure line; the message prints the
    // whole line on failure.
    QVERIFY2(heights->Closure().startsWith(QStringLiteral("高程闭合差 fh = ")), qPrintable(heights->Closure()));
    QVERIFY2(heights->Closure().contains(QStringLiteral("合格")), qPrintable(heights->Closure()));
    QVERIFY(Colours(shot, AreaOf(heights)) > 8);

    // The back sight of side 1 off by 5′.
    trig.setCurrentIndex(trig.model()->index(1, 2));
    QTest::keyClick(&trig, Qt::Key_F2);
    auto* editor = trig.viewport()->findChild<QLineEdit*>();
    QVERIFY(editor);
    // Ctrl+A selects the editor's text so the typed angle replaces it instead of being appended.
    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(editor, QStringLiteral("-0.4910"));
    QTest::keyClick(editor, Qt::Key_Return);
    // The editor commits from the event loop.
    QTRY_COMPARE(QString::fromStdString(window_->Document().Book().heights.trig[1].cells[2]), QStringLiteral("-0.4910"));
    QTRY_VERIFY_WITH_TIMEOUT(window_->ResultIsCurrent(), 10000);
    // Moving the current index to row 3 keeps rows 0 and 1 out of the selection colour before
    // sampling.
    trig.setCurrentIndex(trig.model()->index(3, 0));
    QTest::qWait(100);
    const QImage warned = Shot(QStringLiteral("book-height-warned.png"));
    for (const int row : {0, 1}) {
      const QRect cell = trig.visualRect(trig.model()->index(row, 2));
      const QColor seen = warned.pixelColor(trig.viewport()->mapTo(window_, cell.topLeft() + QPoint(3, 3)) *
                                            window_->devicePixelRatioF());
      // Yellow here means high red and green with blue under 180. Both cells of the reciprocal
      // pair, rows 0 and 1, must show it.
      QVERIFY2(seen.red() > 200 && seen.green() > 200 && seen.blue() < 180, qPrintable(seen.name()));
    }
    // The edited cell's tooltip must carry the over-limit text as well as the colour.
    QVERIFY(trig.model()->index(1, 2).data(Qt::ToolTipRole).toString().contains(QStringLiteral("超过限差")));
    window_->Document().Undo().setClean();
  }

  // This deletes the window shared by every test; QtTest calls it after the last test slot.
  void cleanupTestCase() { delete window_; }
};

}  // namespace traverse

int main(int argc, char* argv[]) {
  // The QApplication must exist before the test object runs, because the tests create widgets and
  // grab the screen.
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("traverse-book-display-test"));
  traverse::InstallQtChineseTexts(app);
  traverse::BookDisplayTest test;
  // qExec runs the private slots in order and takes QtTest options from the command line; its
  // return value is the process exit status.
  return QTest::qExec(&test, argc, argv);
}

#include "book_display_test.moc"
