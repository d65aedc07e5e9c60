// The book window on the offscreen platform: typing, pasting through the
// clipboard, undo, refused cells, closing with unsaved changes, exports equal
// to traverse-sheet's, printing and recovery.
#include <QApplication>
#include <QBrush>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QAbstractFileIconProvider>
#include <QFileDialog>
#include <QFileInfo>
#include <QAction>
#include <QMimeData>
#include <QUrl>
#include <QLabel>
#include <QStatusBar>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QMessageBox>
#include <QProcess>
#include <QPrinter>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTabWidget>
#include <QTextBrowser>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <sys/stat.h>

#include <functional>
#include <tuple>
#include <sstream>

#include "book/settings.h"
#include "bookgui/book_window.h"
#include "book/job.h"
#include "bookgui/height_grid.h"
#include "book/field_book.h"
#include "bookgui/qt_text.h"
#include "cli/sheet_main.h"
#include "gui/application_setup.h"
#include "pdf/pdf_sheet.h"
#include "sheet/sheet_rows.h"
#include "sheet/text_sheet.h"
#include "support/data_files.h"

namespace traverse {
namespace {

// Absolute path of the four-station example book that most tests open. The tests expect rows A,
// P1, P2 and B, with A's angle typed as 150.2000 and its side as 300.
const QString kExample = QString::fromStdString(traverse::test::DataPath("station-example.csv"));

// Handles the next modal window (a message box) from inside its event loop.
void OnNextModal(std::function<void(QWidget*)> step) {
  // The timer has to be started before the call that blocks in a modal exec. It then fires inside
  // that dialog's own event loop and polls every 20 ms until a modal widget is active.
  auto* timer = new QTimer;
  timer->setInterval(20);
  // Ticks that find no modal widget do nothing. The first tick that finds one stops the timer,
  // schedules its deletion and hands the modal to the step exactly once.
  QObject::connect(timer, &QTimer::timeout, [timer, step] {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal) return;
    timer->stop();
    timer->deleteLater();
    step(modal);
  });
  timer->start();
}

// Button texts carry mnemonic ampersands, so a label such as "取消(&C)" is compared with the '&'
// removed and matches "取消(C)".
void ClickButton(QWidget* modal, const QString& text) {
  for (QPushButton* b : modal->findChildren<QPushButton*>()) {
    if (b->text().remove(QLatin1Char('&')) == text) {
      b->click();
      return;
    }
  }
  // QFAIL here fails the current test but returns only from this helper; the caller goes on
  // running.
  QFAIL(qPrintable(QStringLiteral("no button %1").arg(text)));
}

// Returns an empty array when the file cannot be opened, so a missing file reads as empty content.
QByteArray ReadAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Reads the station grid's cell straight from the document's book rather than the view model.
// .at() throws on a row or column outside the book, which the star row for typing is.
std::string GridCell(BookWindow& w, int row, int column) {
  return w.Document().Book().rows.at(static_cast<std::size_t>(row)).cells.at(static_cast<std::size_t>(column));
}

}  // namespace

// Each slot drives a real BookWindow on the offscreen platform and checks the document, the grid
// model and the computed result. Most tests poll ResultIsCurrent() with a timeout, because results
// are computed after edits rather than during them.
class BookWindowTest : public QObject {
  Q_OBJECT

 private:
  // Temporary folder for the whole run: recovery copies, settings and every file the tests write.
  // It is removed when the test object is destroyed.
  QTemporaryDir home_;

  // A window with the station example, its first result shown.
  std::unique_ptr<BookWindow> Example() {
    // The window is shown before opening so that focus, key events and modal dialogs behave as
    // they would for a user.
    auto w = std::make_unique<BookWindow>();
    w->show();
    if (!w->OpenFile(kExample)) return nullptr;
    // Returns null instead of failing: QVERIFY cannot be used in a function that returns a value,
    // so each caller checks the pointer itself.
    if (!QTest::qWaitFor([&] { return w->ResultIsCurrent(); }, 10000)) return nullptr;
    return w;
  }

 private slots:
  void initTestCase() {
    // Recovery files and the recent-file list go to a folder of the test's own.
    qputenv("XDG_DATA_HOME", home_.filePath(QStringLiteral("data")).toUtf8());
    qputenv("XDG_CONFIG_HOME", home_.filePath(QStringLiteral("config")).toUtf8());
    // A separate application name keeps the test's settings and recovery files apart from those of
    // the real program.
    QApplication::setApplicationName(QStringLiteral("traverse-book-test"));
  }

  void typingOverACellEditsTheBookAndEnterMovesDown() {
    auto w = Example();
    QVERIFY(w);
    QTableView& grid = w->Grid();
    grid.setFocus();
    grid.setCurrentIndex(grid.model()->index(1, 1));
    // The first key opens the editor over the cell; the rest go to it.
    QTest::keyClick(&grid, Qt::Key_2);
    // The editor is the QLineEdit child the delegate creates over the current cell. Keys go to it
    // directly from now on.
    QLineEdit* editor = grid.findChild<QLineEdit*>();
    QVERIFY(editor);
    QTest::keyClicks(editor, QStringLiteral("00.1016"));
    QTest::keyClick(editor, Qt::Key_Return);
    // The delegate commits on its next turn of the event loop.
    QTRY_COMPARE(GridCell(*w, 1, 1), std::string("200.1016"));
    QTRY_COMPARE(grid.currentIndex().row(), 2);
    // The "[*]" placeholder in the title is what Qt replaces with the modified marker.
    QVERIFY(w->isWindowModified());
    QVERIFY(w->windowTitle().contains(QStringLiteral("[*]")));
    // F2 edits the cell as it stands: End, one more digit.
    QTest::keyClick(&grid, Qt::Key_F2);
    editor = grid.findChild<QLineEdit*>();
    QVERIFY(editor);
    QTest::keyClick(editor, Qt::Key_End);
    QTest::keyClicks(editor, QStringLiteral("5"));
    QTest::keyClick(editor, Qt::Key_Tab);
    // F2 keeps the existing text "170.4530". End followed by "5" makes "170.45305", and Tab
    // commits it and moves one column right.
    QTRY_COMPARE(GridCell(*w, 2, 1), std::string("170.45305"));
    QTRY_COMPARE(grid.currentIndex().column(), 2);

    // Each committed cell is one undo step, so two undos restore both cells. Because the stack is
    // then back at its clean index, the window no longer reports itself modified.
    w->Document().Undo().undo();
    w->Document().Undo().undo();
    QCOMPARE(GridCell(*w, 1, 1), std::string("200.1015"));
    QCOMPARE(GridCell(*w, 2, 1), std::string("170.4530"));
    QVERIFY(!w->isWindowModified());
  }

  // The example's first column reads A, P1, P2, B. Each row of data gives the key pressed with P1
  // (row 1) current and the expected first column afterwards.
  void rowOperationsFromTheKeyboardAreEachOneUndoStep_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QStringList>("names");  // after the key, on row 1 (P1)
    // Insert adds an empty row above the current one, so P1 moves down to index 2.
    QTest::newRow("Insert: a row above") << int(Qt::Key_Insert) << int(Qt::NoModifier)
                                         << QStringList{"A", "", "P1", "P2", "B"};
    QTest::newRow("Ctrl+Delete: the row goes") << int(Qt::Key_Delete) << int(Qt::ControlModifier)
                                               << QStringList{"A", "P2", "B"};
    QTest::newRow("Alt+Down: moved below P2") << int(Qt::Key_Down) << int(Qt::AltModifier)
                                              << QStringList{"A", "P2", "P1", "B"};
    QTest::newRow("Alt+Up: moved above A") << int(Qt::Key_Up) << int(Qt::AltModifier)
                                           << QStringList{"P1", "A", "P2", "B"};
    // Plain Delete clears only the current cell's text. The row stays, so there are still four
    // names and one of them is empty.
    QTest::newRow("Delete: the cell cleared") << int(Qt::Key_Delete) << int(Qt::NoModifier)
                                              << QStringList{"A", "", "P2", "B"};
  }
  void rowOperationsFromTheKeyboardAreEachOneUndoStep() {
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QStringList, names);
    auto w = Example();
    QVERIFY(w);
    w->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w.get()));
    QTableView& grid = w->Grid();
    grid.setFocus();
    // Selected alone, whatever modifier an earlier key left in the
    // application's state.
    grid.selectionModel()->setCurrentIndex(grid.model()->index(1, 0), QItemSelectionModel::ClearAndSelect);
    QTest::keyClick(&grid, static_cast<Qt::Key>(key), static_cast<Qt::KeyboardModifiers>(modifiers));
    QStringList now;
    for (const EditRow& r : w->Document().Book().rows) now << QString::fromStdString(r.cells[0]);
    QCOMPARE(now, names);
    // A freshly opened book has an empty undo stack, so a count of 1 shows the whole key action
    // was recorded as a single command.
    QCOMPARE(w->Document().Undo().count(), 1);
    w->Document().Undo().undo();
    // One undo must bring back exactly the four original rows with P1 in its place, whichever
    // operation the data row tested.
    QCOMPARE(w->Document().Book().rows.size(), std::size_t{4});
    QCOMPARE(GridCell(*w, 1, 0), std::string("P1"));
  }

  void pasteAddsStationsAndUndoTakesThemAway() {
    auto w = Example();
    QVERIFY(w);
    // Snapshot of the relative closure text, compared after the paste and after the undo.
    const std::string before = w->Shown()->result.table.summary.relative_text;
    QTableView& grid = w->Grid();
    // B gets its side and three stations follow it, as copied from a spreadsheet.
    grid.setCurrentIndex(grid.model()->index(3, 2));
    QApplication::clipboard()->setText(QStringLiteral("210.5"));
    w->Paste();
    // Row 4 is the empty row for typing after the last station. Pasting there appends stations
    // instead of overwriting any.
    grid.setCurrentIndex(grid.model()->index(4, 0));
    // Three lines with CRLF endings and tab-separated cells. The last line has only two cells, so
    // B2 gets no side.
    QApplication::clipboard()->setText(QStringLiteral("P4\t181.0000\t190.1\r\nP5\t179.3000\t205.3\r\nB2\t90.0010\r\n"));
    w->Paste();
    // 4 stations + 3 pasted = 7 book rows. The model shows one more row, the empty row for typing.
    QCOMPARE(w->Document().Book().rows.size(), std::size_t{7});
    QCOMPARE(GridCell(*w, 3, 2), std::string("210.5"));
    QCOMPARE(GridCell(*w, 6, 0), std::string("B2"));
    QCOMPARE(grid.model()->rowCount(), 8);  // and the empty row to type into
    QTRY_VERIFY_WITH_TIMEOUT(w->ResultIsCurrent(), 10000);
    QVERIFY(w->Shown()->result.Ok());
    QCOMPARE(w->Shown()->result.table.summary.n, std::size_t{6});
    QVERIFY(w->Shown()->result.table.summary.relative_text != before);

    // Two undos: the first removes the three appended stations together, the second clears B's
    // side. The result must then match the snapshot again.
    w->Document().Undo().undo();
    w->Document().Undo().undo();
    QCOMPARE(w->Document().Book().rows.size(), std::size_t{4});
    QCOMPARE(GridCell(*w, 3, 2), std::string());
    QTRY_VERIFY_WITH_TIMEOUT(w->ResultIsCurrent(), 10000);
    QCOMPARE(w->Shown()->result.table.summary.relative_text, before);
  }

  // The 高程观测 page: a sight typed with Tab stays on its row, each cell one
  // undo step; row keys act on this grid, not the stations; HA undoable; the
  // saved book reads to the same height rows in traverse-sheet's reader.
  void heightRowsAreTypedUndoneAndSaved() {
    const QString path = home_.filePath(QStringLiteral("heights.csv"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // Four trig rows in two sections. The first two inherit "distance,horizontal". The last two
    // follow the 距离/竖直角 lines, and the second of those is written with the keyword 三角高程.
    file.write("start,1000,1000,0.0000,50.000\nend,950.010,1099.980,180.0010,52.330\n"
               "distance,horizontal\ntrig,A,导1,0.4550,100,1.500,1.600\ntrig,导1,A,-0.4410,100,1.550,1.500\n"
               "距离,斜距\n竖直角,天顶距\ntrig,导1,B,88.4114,50.0131,1.450,1.500\n"
               "三角高程,B,导1,91.1359,50.0116,1.480,1.500\n"
               "station,A,90.0000,100\nstation,导1,270.0000,\nstation,B,180.0000\n");
    file.close();
    BookWindow w;
    w.show();
    QVERIFY(w.OpenFile(path));
    QTRY_VERIFY_WITH_TIMEOUT(w.ResultIsCurrent(), 10000);
    QVERIFY(w.Shown()->result.Ok());
    QVERIFY(w.Shown()->result.table.heights);
    auto* pane = w.findChild<HeightsPane*>();
    QVERIFY(pane);
    HeightGridView& trig = pane->Grid(HeightList::kTrig);
    // Four trig rows from the file plus the trailing empty row for typing.
    QCOMPARE(trig.model()->rowCount(), 5);
    // Row 2 shows the mode it takes from row 1, in grey.
    QCOMPARE(trig.model()->index(1, 7).data().toString(), QStringLiteral("平距"));
    // The display role shows the inherited mode, but the edit role is empty because row 2 stores
    // no mode of its own.
    QCOMPARE(trig.model()->index(1, 7).data(Qt::EditRole).toString(), QString());

    trig.setFocus();
    // Row 4 is the empty row for typing, so the six cells typed here create a fifth trig row.
    trig.setCurrentIndex(trig.model()->index(4, 0));
    const std::size_t steps = static_cast<std::size_t>(w.Document().Undo().count());
    for (const QString& cell : {QStringLiteral("A"), QStringLiteral("导1"), QStringLiteral("0.4551"),
                                QStringLiteral("100"), QStringLiteral("1.500"), QStringLiteral("1.600")}) {
      QTest::keyClick(&trig, Qt::Key_F2);
      QLineEdit* editor = trig.findChild<QLineEdit*>();
      QVERIFY(editor);
      // QTest types ASCII only; 导 comes as an input method commits it.
      if (cell.front().unicode() < 0x80) {
        QTest::keyClicks(editor, cell);
      } else {
        editor->insert(cell);
      }
      QTest::keyClick(editor, Qt::Key_Tab);
      // A short wait lets the delegate commit and the view move to the next cell before F2 opens
      // the next editor.
      QTest::qWait(20);
    }
    // A reference to the live vector in the book, so the size checks below see each edit as it
    // happens.
    const auto& rows = w.Document().Book().heights.trig;
    QTRY_COMPARE(rows.size(), std::size_t{5});
    QCOMPARE(rows[4].cells[1], std::string("导1"));
    QCOMPARE(rows[4].cells[5], std::string("1.600"));
    // Six cells typed, six undo steps: Tab on this grid commits each cell separately.
    QCOMPARE(static_cast<std::size_t>(w.Document().Undo().count()), steps + 6);
    // Insert and Ctrl+Delete here are this grid's.
    trig.setCurrentIndex(trig.model()->index(0, 0));
    QTest::keyClick(&trig, Qt::Key_Insert);
    QCOMPARE(rows.size(), std::size_t{6});
    QTest::keyClick(&trig, Qt::Key_Delete, Qt::ControlModifier);
    QCOMPARE(rows.size(), std::size_t{5});
    // Insert and Ctrl+Delete changed the trig rows, 5 → 6 → 5, while the station rows stay at
    // three.
    QCOMPARE(w.Document().Book().rows.size(), std::size_t{3});
    // Eight steps: the delete, the insert and the six typed cells, leaving the four trig rows of
    // the file.
    for (int i = 0; i < 8; ++i) w.Document().Undo().undo();
    QCOMPARE(rows.size(), std::size_t{4});

    // Relies on the HA field being the pane's first QLineEdit in child order.
    auto* ha = pane->findChildren<QLineEdit*>().front();
    ha->setFocus();
    ha->selectAll();
    QTest::keyClicks(ha, QStringLiteral("60.000"));
    QTest::keyClick(ha, Qt::Key_Return);
    QCOMPARE(w.Document().Book().heights.start_h, std::string("60.000"));
    QTRY_VERIFY_WITH_TIMEOUT(w.ResultIsCurrent(), 10000);
    // The first height point takes the newly typed start height.
    QCOMPARE(w.Shown()->result.table.heights->points[0].h_m, 60.0);
    w.Document().Undo().undo();
    // The undo writes the old value back into the line edit, not only into the book.
    QCOMPARE(ha->text(), QStringLiteral("50.000"));

    QVERIFY(w.SaveTo(path));
    std::istringstream saved(ReadAll(path).toStdString());
    // The saved file is read with the same reader the command-line tool uses. This checks that the
    // modes and the start height survive a round trip through the window.
    const FieldBook book = ReadFieldBook(saved, "heights.csv");
    QCOMPARE(book.heights.trig.size(), std::size_t{4});
    QCOMPARE(book.heights.trig[0].distance_mode, DistanceMode::kHorizontal);
    QCOMPARE(book.heights.trig[3].vertical_mode, VerticalMode::kZenith);
    QCOMPARE(book.heights.start_height, std::string("50.000"));
    QCOMPARE(book.heights.sides_from_trig, std::vector<std::size_t>{2});
  }

  void pastingAWholeFieldBookMakesANewUntitledBook() {
    auto w = Example();
    QVERIFY(w);
    // The clipboard holds a complete field book with start/end/station lines, not cells. The
    // window asks whether to replace the open book.
    QApplication::clipboard()->setText(QStringLiteral("start,0,0,0\nend,100,0,0\nstation,S,180,100\nstation,E,180\n"));
    // Answering No leaves the four-row example open and still tied to its file.
    OnNextModal([](QWidget* box) { static_cast<QMessageBox*>(box)->button(QMessageBox::No)->click(); });
    w->Paste();
    QCOMPARE(w->Document().Book().rows.size(), std::size_t{4});
    QCOMPARE(w->FilePath(), kExample);
    OnNextModal([](QWidget* box) { static_cast<QMessageBox*>(box)->button(QMessageBox::Yes)->click(); });
    w->Paste();
    // Answering Yes replaces it with the pasted book's two stations. The known values come from
    // the end line, and known[3] is that line's last value, "100".
    QCOMPARE(w->Document().Book().rows.size(), std::size_t{2});
    QCOMPARE(w->Document().Book().known[3], std::string("100"));
    // Another book: Ctrl+S must ask for a name, never write over the example.
    QCOMPARE(w->FilePath(), QString());
    QVERIFY(w->isWindowModified());
    QVERIFY(w->windowTitle().startsWith(QStringLiteral("未命名")));
  }

  void aRefusedCellTurnsRedAndTheResultsSayWhy() {
    auto w = Example();
    QVERIFY(w);
    // "25O.5" has a letter O in place of a zero, so the side in row 1 cannot be read as a number.
    w->Document().SetCell(1, 2, "25O.5");
    QTRY_VERIFY_WITH_TIMEOUT(w->ResultIsCurrent(), 10000);
    const QModelIndex cell = w->Grid().model()->index(1, 2);
    QVERIFY(cell.data(Qt::BackgroundRole).isValid());
    // The message counts rows from 1, so grid row 1 is "第 2 行".
    QCOMPARE(cell.data(Qt::ToolTipRole).toString(), QStringLiteral("第 2 行 边长：边长应为数，却是“25O.5”。"));
    // Only the refused cell is marked. The angle in the same row has no background.
    QVERIFY(!w->Grid().model()->index(1, 1).data(Qt::BackgroundRole).isValid());
    // No table of an earlier book under this one.
    for (QTableView* view : w->findChildren<QTableView*>()) {
      // While the book has an error, the computed table is emptied rather than left showing the
      // previous result.
      if (view->accessibleName() == QStringLiteral("计算表")) QCOMPARE(view->model()->rowCount(), 0);
    }
    bool said = false;
    for (QLabel* label : w->findChildren<QLabel*>()) {
      said = said || label->text().contains(QStringLiteral("第 2 行 边长"));
    }
    QVERIFY(said);

    w->Document().Undo().undo();
    QTRY_VERIFY_WITH_TIMEOUT(w->ResultIsCurrent(), 10000);
    // The same QModelIndex is still valid because the undo changes data, not the row structure.
    QVERIFY(!cell.data(Qt::BackgroundRole).isValid());
    QVERIFY(w->Shown()->result.Ok());
  }

  void theSuspectedAngleRowIsMarkedAndTheBlockShown() {
    BookWindow w;
    w.show();
    QVERIFY(w.OpenFile(QString::fromStdString(traverse::test::DataPath("planted-angle.csv"))));
    QTRY_VERIFY_WITH_TIMEOUT(w.ResultIsCurrent(), 10000);
    QVERIFY(w.Shown()->result.Ok());
    QAbstractItemModel& grid = *w.Grid().model();
    // P3 is the grid's fourth row; its angle was typed 1′ too large.
    const QString said = grid.index(3, 1).data(Qt::ToolTipRole).toString();
    QVERIFY2(said.contains(QStringLiteral("P3 角可疑")), qPrintable(said));
    QVERIFY2(said.contains(QStringLiteral("估计误差 +1′00″")), qPrintable(said));
    QVERIFY2(said.contains(QStringLiteral("fβ = 0.0″")), qPrintable(said));
    // The mark is the suspected angle's own; the row's other cells keep theirs.
    QCOMPARE(grid.index(3, 1).data(Qt::BackgroundRole).value<QBrush>().color(), QColor(0xe4, 0xcc, 0xf4));
    for (const int column : {0, 2, 3}) {
      QVERIFY2(!grid.index(3, column).data(Qt::BackgroundRole).isValid(), qPrintable(QString::number(column)));
    }
    for (const int clean : {0, 1, 5, 6}) {
      QVERIFY2(!grid.index(clean, 1).data(Qt::BackgroundRole).isValid(), qPrintable(QString::number(clean)));
    }
    // 辅助计算 carries the block the text sheet prints.
    QTableWidget* auxiliary = nullptr;
    // The last table with this accessible name wins if there are several.
    for (QTableWidget* t : w.findChildren<QTableWidget*>()) {
      if (t->accessibleName() == QStringLiteral("辅助计算")) auxiliary = t;
    }
    QVERIFY(auxiliary);
    std::stringstream sheet;
    WriteTextSheet(w.Shown()->result.table, sheet);
    // BlunderLines is the same block the text sheet prints. Each of its values must appear both in
    // the window and in the text written by WriteTextSheet.
    const std::vector<SheetLine> block = BlunderLines(w.Shown()->result.table);
    QVERIFY(!block.empty());
    int at = -1;
    for (int r = 0; r < auxiliary->rowCount(); ++r) {
      // The loop keeps the last row headed 粗差检查, so "at" is the block's heading row.
      if (auxiliary->item(r, 0)->text() == QStringLiteral("粗差检查")) at = r;
    }
    QVERIFY(at >= 0);
    // The block's lines fill exactly the rows after that heading, up to the end of the table.
    QCOMPARE(auxiliary->rowCount(), at + 1 + static_cast<int>(block.size()));
    for (std::size_t i = 0; i < block.size(); ++i) {
      QCOMPARE(auxiliary->item(at + 1 + static_cast<int>(i), 1)->text(), QString::fromStdString(block[i].value));
      QVERIFY(sheet.str().find(block[i].value) != std::string::npos);
    }

    // The angle put right: nothing is suspected any more.
    w.Document().SetCell(3, 1, "146.3628");
    QTRY_VERIFY_WITH_TIMEOUT(w.ResultIsCurrent(), 10000);
    QVERIFY(!grid.index(3, 1).data(Qt::BackgroundRole).isValid());
    QVERIFY(grid.index(3, 1).data(Qt::ToolTipRole).toString().isEmpty());
  }

  void theMapScaleAndTheBlunderSwitchAreUndoableSettingsKeptInTheBook() {
    auto w = Example();
    QVERIFY(w);
    QLineEdit* scale = nullptr;
    QCheckBox* blunders = nullptr;
    for (QLineEdit* e : w->findChildren<QLineEdit*>()) {
      // The fields are found by accessible name, which the window sets for each settings field.
      if (e->accessibleName() == QStringLiteral("比例尺")) scale = e;
    }
    for (QCheckBox* c : w->findChildren<QCheckBox*>()) {
      if (c->accessibleName() == QStringLiteral("粗差检查")) blunders = c;
    }
    QVERIFY(scale && blunders);
    // Settings edits go through the undo stack, so the count is taken before them and must rise by
    // exactly two.
    const int before = w->Document().Undo().count();
    scale->setFocus();
    QTest::keyClicks(scale, QStringLiteral("1:500"));
    QTest::keyClick(scale, Qt::Key_Return);
    QCOMPARE(w->Document().Book().SettingOf("scale"), std::string("1:500"));
    // A click toggles the check box on, and that stores a non-empty "blunders" setting.
    blunders->click();
    QVERIFY(!w->Document().Book().SettingOf("blunders").empty());
    QCOMPARE(w->Document().Undo().count(), before + 2);
    // Within its limits the station example shows the block only when asked.
    QTRY_VERIFY_WITH_TIMEOUT(w->ResultIsCurrent(), 10000);
    QVERIFY(w->Shown()->result.table.blunders.shown);

    const QString saved = home_.filePath(QStringLiteral("settings.csv"));
    QVERIFY(w->SaveTo(saved));
    const QByteArray text = ReadAll(saved);
    // The settings as rows that traverse-sheet reads too.
    QVERIFY2(text.contains("scale,1:500\n") || text.contains("# 比例尺：1:500\n"), text.constData());
    // A second window reads the saved file back and must find both settings.
    BookWindow again;
    QVERIFY(again.OpenFile(saved));
    QCOMPARE(again.Document().Book().SettingOf("scale"), std::string("1:500"));
    QVERIFY(!again.Document().Book().SettingOf("blunders").empty());

    // Undo works in reverse order: first the check box is unchecked, then the scale field is
    // emptied. The widgets follow the book.
    w->Document().Undo().undo();
    QVERIFY(!blunders->isChecked());
    QVERIFY(w->Document().Book().SettingOf("blunders").empty());
    w->Document().Undo().undo();
    QCOMPARE(scale->text(), QString());
    QVERIFY(w->Document().Book().SettingOf("scale").empty());
    QTRY_VERIFY_WITH_TIMEOUT(w->ResultIsCurrent(), 10000);
    QVERIFY(!w->Shown()->result.table.blunders.shown);

    // A scale --scale would refuse is the field's issue, in red.
    w->Document().SetSetting("scale", "1:5");
    QTRY_VERIFY_WITH_TIMEOUT(w->ResultIsCurrent(), 10000);
    QVERIFY(!w->Shown()->result.Ok());
    QVERIFY(scale->toolTip().contains(QStringLiteral("1:N 的分母")));

    // The five σ texts the command line refuses, refused here in its words.
    QLineEdit* sigmaAngle = nullptr;
    QLineEdit* sigmaDistance = nullptr;
    for (QLineEdit* e : w->findChildren<QLineEdit*>()) {
      if (e->accessibleName() == QStringLiteral("测角中误差")) sigmaAngle = e;
      if (e->accessibleName() == QStringLiteral("测距中误差")) sigmaDistance = e;
    }
    QVERIFY(sigmaAngle && sigmaDistance);
    // Clearing the scale first ensures that a failure in the loop below comes from the σ value
    // alone.
    w->Document().SetSetting("scale", "");
    // Each tuple gives a field, its setting key and a text the command line refuses, from tiny to
    // huge values, for both angle and distance σ.
    for (const auto& [edit, key, typed] : std::vector<std::tuple<QLineEdit*, std::string, std::string>>{
             {sigmaAngle, "sigma-angle", "1e-300"}, {sigmaAngle, "sigma-angle", "1e308"},
             {sigmaAngle, "sigma-angle", "0.001"}, {sigmaDistance, "sigma-distance", "3+1e9"},
             {sigmaDistance, "sigma-distance", "1e-300+0"}}) {
      edit->setText(QString::fromStdString(typed));
      // Emitting editingFinished stands for the user leaving the field after typing.
      emit edit->editingFinished();
      QTRY_VERIFY_WITH_TIMEOUT(w->ResultIsCurrent(), 10000);
      QVERIFY2(!w->Shown()->result.Ok(), typed.c_str());
      SheetOptions options;
      // ApplySetting returns the command line's message for the same key and text. The field's
      // tooltip must contain exactly those words.
      const std::string words = ApplySetting(*FindSetting(key), typed, options);
      QVERIFY2(edit->toolTip().contains(QString::fromStdString(words)), qPrintable(edit->toolTip()));
      // The setting is reset after each case so that the next case starts from a valid book.
      w->Document().SetSetting(key, "");
    }
  }

  void aBookSavedWithAMistakeOpensAgainWithTheCellRed() {
    auto w = Example();
    QVERIFY(w);
    // "200.1O15" has a letter O. The book is saved as it is, mistake included.
    w->Document().SetCell(1, 1, "200.1O15");
    const QString saved = home_.filePath(QStringLiteral("mistake.csv"));
    QVERIFY(w->SaveTo(saved));
    BookWindow again;
    // Opening a book with a mistake shows a message box. Clicking Ok must still leave the book
    // open.
    OnNextModal([](QWidget* box) { static_cast<QMessageBox*>(box)->button(QMessageBox::Ok)->click(); });
    QVERIFY(again.OpenFile(saved));
    QCOMPARE(GridCell(again, 1, 1), std::string("200.1O15"));
    // Opening marks the book clean even though it contains an error.
    QVERIFY(!again.isWindowModified());
    QTRY_VERIFY_WITH_TIMEOUT(again.ResultIsCurrent(), 10000);
    QVERIFY(again.Grid().model()->index(1, 1).data(Qt::BackgroundRole).isValid());
  }

  void aFileDroppedOnTheWindowIsOpened() {
    BookWindow w;
    w.show();
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(kExample)});
    // The window must accept the drag-enter event first; a drop only follows an accepted enter.
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&w, &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&w, &drop);
    // The opened path is stored in absolute form.
    QCOMPARE(w.FilePath(), QFileInfo(kExample).absoluteFilePath());
    QCOMPARE(w.Document().Book().rows.size(), std::size_t{4});
    QVERIFY(w.windowTitle().startsWith(QStringLiteral("station-example.csv")));
  }

  void aWarnedCellTurnsYellowAndTheBookStillComputes() {
    auto w = Example();
    QVERIFY(w);
    // 75 seconds is out of range for a seconds field. That gives a warning only, so the result is
    // still computed.
    w->Document().SetCell(2, 1, "170.4575");  // 75 seconds
    QTRY_VERIFY_WITH_TIMEOUT(w->ResultIsCurrent(), 10000);
    QVERIFY(w->Shown()->result.Ok());
    const QModelIndex cell = w->Grid().model()->index(2, 1);
    QCOMPARE(cell.data(Qt::BackgroundRole).value<QBrush>().color(), QColor(0xfb, 0xe8, 0x8c));
    // Row 2 is reported as "第 3 行" because rows are counted from 1.
    QVERIFY(cell.data(Qt::ToolTipRole).toString().startsWith(QStringLiteral("第 3 行 角：")));
  }

  // Excel's way: Tab goes along the new station's row, Enter down.
  void typingANewStationInTheStarRowStaysOnItsRow() {
    auto w = Example();
    QVERIFY(w);
    QTableView& grid = w->Grid();
    grid.setFocus();
    // Row 4 is the empty row for typing after the four stations. Its vertical header is "*".
    grid.setCurrentIndex(grid.model()->index(4, 0));  // the * row
    // The first key opens the editor with "A" in it, so typing "1" next makes the name "A1".
    QTest::keyClick(&grid, 'A');
    const char* typed[] = {"1", "150.2000", "300.5"};
    for (int c = 0; c < 3; ++c) {
      // After each Tab the delegate opens the next cell's editor, so the editor is found through
      // the focus widget.
      QLineEdit* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
      QVERIFY2(editor, qPrintable(QStringLiteral("no editor at column %1").arg(c)));
      QTest::keyClicks(editor, QString::fromLatin1(typed[c]));
      QTest::keyClick(editor, Qt::Key_Tab);
      QTRY_COMPARE(grid.currentIndex().column(), c + 1);
      // Tab moves along the new station's row and never wraps to the next one.
      QCOMPARE(grid.currentIndex().row(), 4);
    }
    QCOMPARE(w->Document().Book().rows.size(), std::size_t{5});
    QCOMPARE(QString::fromStdString(GridCell(*w, 4, 0)), QStringLiteral("A1"));
    QCOMPARE(GridCell(*w, 4, 1), std::string("150.2000"));
    QCOMPARE(GridCell(*w, 4, 2), std::string("300.5"));
    // Once the new station exists, the row for typing moves down to index 5.
    QCOMPARE(grid.model()->headerData(5, Qt::Vertical).toString(), QStringLiteral("*"));
    QLineEdit* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    QVERIFY(editor);
    // 对中 is not ASCII, so it is inserted into the editor instead of typed as key clicks.
    editor->insert(QStringLiteral("对中"));
    QTest::keyClick(editor, Qt::Key_Return);
    // Return moves down into the new empty row and commits the remark.
    QTRY_COMPARE(grid.currentIndex().row(), 5);
    QCOMPARE(GridCell(*w, 4, 3), std::string("对中"));
  }

  void anExportOntoTheOpenBookIsRefusedAndNeverProposed() {
    const QString book = home_.filePath(QStringLiteral("own.csv"));
    QFile::remove(book);
    QVERIFY(QFile::copy(kExample, book));
    auto w = std::make_unique<BookWindow>();
    w->show();
    QVERIFY(w->OpenFile(book));
    QTRY_VERIFY_WITH_TIMEOUT(w->ResultIsCurrent(), 10000);
    const QByteArray before = ReadAll(book);
    const QString link = home_.filePath(QStringLiteral("own-link.csv"));
    QFile::remove(link);
    // A symbolic link to the open book must be refused as well, so the comparison resolves links
    // and does not compare plain paths.
    QVERIFY(QFile::link(book, link));
    for (const QString& target : {book, link}) {
      QString said;
      OnNextModal([&said](QWidget* box) {
        said = static_cast<QMessageBox*>(box)->text();
        static_cast<QMessageBox*>(box)->accept();
      });
      QVERIFY(!w->ExportTo(target));
      QVERIFY2(said.contains(QStringLiteral("就是输入文件")), qPrintable(said));
      // Neither refusal touches the book's bytes.
      QCOMPARE(ReadAll(book), before);
    }
    // The dialog proposes a name of its own, with .xlsx among the formats.
    QString proposed;
    QStringList filters;
    OnNextModal([&](QWidget* modal) {
      auto* dialog = qobject_cast<QFileDialog*>(modal);
      if (!dialog) return;
      filters = dialog->nameFilters();
      if (auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) proposed = name->text();
      dialog->reject();
    });
    // Triggering the export action opens a file dialog that blocks in exec; the handler queued
    // above reads and rejects it.
    QMetaObject::invokeMethod(w.get(), [&] { w->findChild<QAction*>(QStringLiteral("export"))->trigger(); });
    QTRY_VERIFY(!filters.isEmpty());
    QVERIFY(filters.join(QLatin1Char(' ')).contains(QStringLiteral("*.xlsx")));
    // The proposed name must differ from the open book's name, with or without its suffix, so
    // accepting it cannot overwrite the book.
    QVERIFY2(!proposed.isEmpty() && proposed != QStringLiteral("own") && proposed != QStringLiteral("own.csv"),
             qPrintable(proposed));
  }

  void savingOverAFileAnotherProgramChangedAsks() {
    const QString book = home_.filePath(QStringLiteral("changed.csv"));
    QFile::remove(book);
    QVERIFY(QFile::copy(kExample, book));
    // Makes the copy writable by its owner whatever permissions the source carries, so the test
    // can overwrite it later.
    QFile::setPermissions(book, QFile::ReadOwner | QFile::WriteOwner);
    auto w = std::make_unique<BookWindow>();
    w->show();
    QVERIFY(w->OpenFile(book));
    w->Document().SetCell(0, 3, "我的修改");
    // The other program's content is the example plus one comment line. It is written over the
    // book after the window opened it.
    const QByteArray theirs = ReadAll(kExample) + "# 另一个程序的修改\n";
    {
      QFile other(book);
      QVERIFY(other.open(QIODevice::WriteOnly | QIODevice::Truncate));
      other.write(theirs);
    }
    QString said;
    OnNextModal([&said](QWidget* box) {
      said = static_cast<QMessageBox*>(box)->text();
      ClickButton(box, QStringLiteral("取消(C)"));
    });
    // The window notices that the file changed since it was read and asks. Cancelling makes SaveTo
    // return false, leaves the other program's bytes in place and keeps the book modified.
    QVERIFY(!w->SaveTo(book));
    QVERIFY2(said.contains(QStringLiteral("已被其他程序修改")), qPrintable(said));
    QCOMPARE(ReadAll(book), theirs);
    QVERIFY(w->isWindowModified());
    // Saving anyway writes the window's version over the other program's.
    OnNextModal([](QWidget* box) { ClickButton(box, QStringLiteral("仍然保存(S)")); });
    QVERIFY(w->SaveTo(book));
    QVERIFY(ReadAll(book).contains("我的修改"));
    // Saved here: the next save asks nothing.
    w->Document().SetCell(0, 3, "再改");
    QVERIFY(w->SaveTo(book));
  }

  void whatIsNoRegularFileIsRefusedAtOnce_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("words");
    // A device, a named pipe and a directory. Each is refused before any read, with the message
    // given in "words".
    QTest::newRow("device") << QStringLiteral("/dev/zero") << QStringLiteral("不是普通文件");
    QTest::newRow("pipe") << QStringLiteral("fifo") << QStringLiteral("不是普通文件");
    QTest::newRow("directory") << QStringLiteral("/") << QStringLiteral("是一个目录");
  }
  void whatIsNoRegularFileIsRefusedAtOnce() {
    QFETCH(QString, path);
    QFETCH(QString, words);
    // Relative entries are created under home_. mkfifo must succeed for the pipe case to test
    // anything.
    if (!path.startsWith(QLatin1Char('/'))) {
      path = home_.filePath(path);
      QFile::remove(path);
      QCOMPARE(mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    }
    BookWindow w;
    QString said;
    OnNextModal([&said](QWidget* box) {
      said = static_cast<QMessageBox*>(box)->text();
      static_cast<QMessageBox*>(box)->accept();
    });
    QVERIFY(!w.OpenFile(path));
    QVERIFY2(said.contains(words), qPrintable(said));
    // A refused open leaves the window with no file.
    QCOMPARE(w.FilePath(), QString());
  }

  void aNewBookIsNeutralUntilAFieldIsVisited() {
    BookWindow w;
    w.show();
    // A window with no book opened still computes a result, which the test waits for.
    QTRY_VERIFY_WITH_TIMEOUT(w.ResultIsCurrent(), 10000);
    QLineEdit* xa = nullptr;
    for (QLineEdit* e : w.findChildren<QLineEdit*>()) {
      // Start and end point fields are left unstyled at first, although they are empty.
      if (e->accessibleName().startsWith(QStringLiteral("起始点")) || e->accessibleName().startsWith(QStringLiteral("闭合点"))) {
        QVERIFY2(e->styleSheet().isEmpty(), qPrintable(e->accessibleName()));
      }
      if (e->accessibleName() == QString::fromUtf8(KnownFieldName(KnownField::kXa))) xa = e;
    }
    QVERIFY(xa);
    for (QLabel* label : w.findChildren<QLabel*>()) {
      QVERIFY2(!label->text().contains(QStringLiteral("错误")), qPrintable(label->text()));
    }
    // Visited and left empty: now it is a mistake.
    emit xa->editingFinished();
    QTRY_VERIFY(!xa->styleSheet().isEmpty());
    QVERIFY(xa->toolTip().contains(QStringLiteral("缺少")));
  }

  void theVerdictIsInViewOnEveryTabAndReadAsItsDescription() {
    auto w = Example();
    QVERIFY(w);
    // A grade has to be set for the result to carry a verdict.
    w->Document().SetSetting("grade", "mapping");
    QTRY_VERIFY_WITH_TIMEOUT(w->ResultIsCurrent(), 10000);
    auto* verdict = w->findChild<QLabel*>(QStringLiteral("verdict"));
    QVERIFY(verdict);
    auto* tabs = w->findChild<QTabWidget*>();
    // The verdict label has to be visible with each tab in turn current.
    for (int t = 0; t < tabs->count(); ++t) {
      tabs->setCurrentIndex(t);
      QVERIFY2(verdict->isVisible(), qPrintable(tabs->tabText(t)));
    }
    QVERIFY(verdict->text().contains(QStringLiteral("图根")));
    QVERIFY(verdict->text().contains(QStringLiteral("合格")));
    QCOMPARE(verdict->accessibleName(), QStringLiteral("结论"));
    // Screen readers read the verdict as the label's description, so the two must agree.
    QCOMPARE(verdict->accessibleDescription(), verdict->text());
  }

  void aBookOfRightAnglesIsHeadedAsObserved() {
    auto w = Example();
    QVERIFY(w);
    QAbstractItemModel& grid = *w->Grid().model();
    QVERIFY(grid.headerData(1, Qt::Horizontal).toString().startsWith(QStringLiteral("角")));
    // The grid's column heading follows the angle kind at once, without waiting for a new result.
    w->Document().SetField(BookField::kAngleKind, "right");
    QVERIFY(grid.headerData(1, Qt::Horizontal).toString().startsWith(QStringLiteral("右角")));

    // The computed table too: the heading says 右角 and A's angle is the one
    // typed, so that a checker finds the book's numbers line by line.
    QTRY_VERIFY_WITH_TIMEOUT(w->ResultIsCurrent(), 10000);
    QAbstractItemModel* sheet = nullptr;
    for (QTableView* v : w->findChildren<QTableView*>()) {
      if (qobject_cast<SheetTableModel*>(v->model())) sheet = v->model();
    }
    QVERIFY(sheet);
    const QString heading = sheet->headerData(1, Qt::Horizontal).toString();
    QVERIFY2(heading.contains(QStringLiteral("右角")) && !heading.contains(QStringLiteral("左角")),
             qPrintable(heading));
    bool typedAngle = false;
    for (int r = 0; r < sheet->rowCount(); ++r) {
      if (sheet->index(r, 0).data().toString() != QStringLiteral("A")) continue;
      // A's typed angle 150.2000 is shown as 150°20′00. A row starting that way shows the table
      // prints the typed right angle, not a converted left one.
      typedAngle = sheet->index(r, 1).data().toString().startsWith(QStringLiteral("150°20′00"));
    }
    QVERIFY(typedAngle);
    // Back to left angles, back to the left heading.
    w->Document().SetField(BookField::kAngleKind, "left");
    QTRY_VERIFY_WITH_TIMEOUT(w->ResultIsCurrent(), 10000);
    QVERIFY(sheet->headerData(1, Qt::Horizontal).toString().contains(QStringLiteral("左角")));
  }

  // A file the reader took for GB18030 though it is UTF-8 too: the window
  // says so in the status bar and under 说明, as traverse-sheet does, until
  // the book is saved (as UTF-8, when the guess no longer applies).
  void theReadersEncodingGuessIsSaidUntilSaved() {
    const QString path = home_.filePath(QStringLiteral("both-ways.csv"));
    {
      QFile f(path);
      QVERIFY(f.open(QIODevice::WriteOnly));
      // The station names are raw bytes that the reader can read either way. It chooses GB18030,
      // and the window has to tell the user so.
      f.write("start,1000,2000,45.3000\nend,258.486,1644.722,186.4530\n"
              "station,\xC6\xBD\xCC\xA8,150.2000,300\nstation,\xCB\xAE,200.1015,250.5\n"
              "station,\xCA\xAF,160.0010\n");
    }
    BookWindow w;
    w.show();
    QVERIFY(w.OpenFile(path));
    QTRY_VERIFY_WITH_TIMEOUT(w.ResultIsCurrent(), 10000);
    QVERIFY(w.Shown()->result.Ok());
    const QString guess = QStringLiteral("既是有效的 GB18030 文本，也是有效的 UTF-8 文本");
    QVERIFY2(w.statusBar()->currentMessage().contains(guess), qPrintable(w.statusBar()->currentMessage()));
    QTableWidget* auxiliary = nullptr;
    for (QTableWidget* t : w.findChildren<QTableWidget*>()) {
      if (t->accessibleName() == QStringLiteral("辅助计算")) auxiliary = t;
    }
    QVERIFY(auxiliary);
    // Looks for a row after the 说明 heading whose second column holds the guess text.
    const auto said = [&] {
      int notes = -1;
      bool inNotes = false;
      for (int r = 0; r < auxiliary->rowCount(); ++r) {
        if (auxiliary->item(r, 0)->text() == QStringLiteral("说明")) notes = r;
        if (notes >= 0 && r > notes && auxiliary->item(r, 1)->text().contains(guess)) inNotes = true;
      }
      return inNotes;
    };
    QVERIFY(said());

    // Saving writes UTF-8, so the result recomputed from the saved book no longer mentions the
    // guess, in the notes or in the status bar.
    QVERIFY(w.SaveTo(home_.filePath(QStringLiteral("both-ways-saved.csv"))));
    QTRY_VERIFY_WITH_TIMEOUT(w.ResultIsCurrent() && !said(), 10000);
    QVERIFY(!w.statusBar()->currentMessage().contains(guess));
  }

  // 辅助计算 is the document's: the lines, then the verdict in the palette's colour.
  void theAuxiliaryTabShowsTheVerdictInThePalettesColour() {
    auto w = Example();
    QVERIFY(w);
    w->Document().SetSetting("grade", "mapping");
    QTRY_VERIFY_WITH_TIMEOUT(w->ResultIsCurrent(), 10000);
    QTableWidget* auxiliary = nullptr;
    for (QTableWidget* t : w->findChildren<QTableWidget*>()) {
      if (t->accessibleName() == QStringLiteral("辅助计算")) auxiliary = t;
    }
    QVERIFY(auxiliary);
    int verdict = -1;
    for (int r = 0; r < auxiliary->rowCount(); ++r) {
      // The last row headed 结论 in column 0 is taken as the verdict row.
      if (auxiliary->item(r, 0)->text() == QStringLiteral("结论")) verdict = r;
    }
    QVERIFY(verdict >= 0);
    const QString overall = QString::fromStdString(OverallVerdict(w->Shown()->result.table));
    // The cell may hold only the end of the overall verdict text, so the check is endsWith,
    // together with the word 合格.
    QVERIFY2(overall.endsWith(auxiliary->item(verdict, 1)->text()) && overall.contains(QStringLiteral("合格")),
             qPrintable(auxiliary->item(verdict, 1)->text()));
    // The third column is painted in the pass colour from the shared palette, converted with
    // QtColour.
    QCOMPARE(auxiliary->item(verdict, 2)->foreground().color(), QtColour(kPassRgb));
  }

  void f1OpensTheGuideAtThisProgramsChapter() {
    // Without a guide file there is nothing to open, so the test stops at once with a clear
    // message.
    QVERIFY2(!BookWindow::GuidePath().isEmpty(), "no user guide found");
    BookWindow w;
    w.show();
    auto* guide = w.findChild<QAction*>(QStringLiteral("guide"));
    QVERIFY(guide);
    QCOMPARE(guide->shortcut(), QKeySequence(QKeySequence::HelpContents));
    guide->trigger();
    auto* browser = w.findChild<QTextBrowser*>();
    QVERIFY(browser);
    QTRY_VERIFY(browser->isVisible());
    // The browser selects the chapter heading that names this program; the selection is the
    // evidence it scrolled there.
    QVERIFY2(browser->textCursor().selectedText().contains(QStringLiteral("traverse-book")),
             qPrintable(browser->textCursor().selectedText()));
  }

  // Qt's file dialog wholly Chinese: its type column too.
  void theFileDialogNamesAFolderInChinese() {
    // Depends on the Chinese texts main() installs before the tests run. Without them both values
    // would be in English.
    QCOMPARE(QAbstractFileIconProvider().type(QFileInfo(QDir::tempPath())), QStringLiteral("文件夹"));
    QVERIFY(QCoreApplication::translate("QFileDialog", "Open") != QStringLiteral("Open"));
  }

  // TA typed the wrong way round: the field just typed is marked, fβ is
  // given in degrees, and the status bar says f/[S] as the sheet does.
  void aReversedAzimuthMarksTheFieldJustTyped() {
    auto w = Example();
    QVERIFY(w);
    QLineEdit* ta = nullptr;
    QLineEdit* tb = nullptr;
    for (QLineEdit* e : w->findChildren<QLineEdit*>()) {
      if (e->accessibleName() == QString::fromUtf8(KnownFieldName(KnownField::kTa))) ta = e;
      if (e->accessibleName() == QString::fromUtf8(KnownFieldName(KnownField::kTb))) tb = e;
    }
    QVERIFY(ta && tb);
    // 225.3000 is the reversed direction of the example's TA. Setting it and emitting
    // editingFinished stands for typing it by hand.
    ta->setText(QStringLiteral("225.3000"));
    emit ta->editingFinished();
    // Waits for the new result and for TA's style to be set, since the mark follows the
    // computation.
    QTRY_VERIFY_WITH_TIMEOUT(w->ResultIsCurrent() && !ta->styleSheet().isEmpty(), 10000);
    // TB was not touched, so it stays unmarked although TA and TB are judged together.
    QVERIFY(tb->styleSheet().isEmpty());
    QVERIFY2(ta->toolTip().contains(QStringLiteral("TA 或 TB 多半取了反方向")), qPrintable(ta->toolTip()));
    QVERIFY2(ta->toolTip().contains(QStringLiteral("fβ = ")) && ta->toolTip().contains(QStringLiteral("°")),
             qPrintable(ta->toolTip()));
    bool ratio = false;
    for (QLabel* label : w->statusBar()->findChildren<QLabel*>()) {
      ratio = ratio || label->text().contains(QStringLiteral("f/[S]"));
      // The ratio label must not fall back to "1/0" for a closure this large.
      QVERIFY2(!label->text().contains(QStringLiteral("1/0")), qPrintable(label->text()));
    }
    QVERIFY(ratio);
  }

  void closingWithUnsavedChangesAsks() {
    auto w = Example();
    QVERIFY(w);
    w->Document().SetCell(0, 3, "对中");
    // Cancelling the question makes close() return false. The window stays open with the edit.
    OnNextModal([](QWidget* box) { ClickButton(box, QStringLiteral("取消(C)")); });
    QVERIFY(!w->close());
    QVERIFY(w->isVisible());
    QCOMPARE(GridCell(*w, 0, 3), std::string("对中"));

    const QString saved = home_.filePath(QStringLiteral("closing.csv"));
    QVERIFY(w->SaveTo(saved));
    // A change after saving makes the book modified again. Closing with "不保存" then closes without
    // writing.
    w->Document().SetCell(0, 3, "");
    OnNextModal([](QWidget* box) { ClickButton(box, QStringLiteral("不保存(N)")); });
    QVERIFY(w->close());
    // The file keeps what was saved, remark included.
    QVERIFY(ReadAll(saved).contains("station,A,150.2000,300,对中\n"));
  }

  void exportsAreWhatTraverseSheetWritesForTheSavedBook_data() {
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<bool>("scaleAndBlunders");  // --scale 1:500 --blunders
    // Seven formats, each run plain and once with the scale and blunder options: fourteen rows.
    for (const char* s : {"txt", "csv", "json", "svg", "html", "dat", "dxf"}) {
      QTest::newRow(s) << QString::fromLatin1(s) << false;
      QTest::newRow((std::string(s) + " --scale --blunders").c_str()) << QString::fromLatin1(s) << true;
    }
  }
  void exportsAreWhatTraverseSheetWritesForTheSavedBook() {
    QFETCH(QString, suffix);
    QFETCH(bool, scaleAndBlunders);
    auto w = Example();
    QVERIFY(w);
    // The settings are stored in the book. The command-line run below gives the matching options
    // itself.
    w->Document().SetSetting("grade", "mapping");
    if (scaleAndBlunders) {
      w->Document().SetSetting("scale", "1:500");
      w->Document().SetSetting("blunders", "on");
    }
    // A name the file must quote; a CASS file has no quoting and refuses it.
    w->Document().SetCell(2, 0, suffix == QStringLiteral("dat") ? "P 2" : "P,2");
    w->Document().SetCell(1, 3, "对中杆");  // a remark, which every output shows
    // Right angles are a book field, so the saved file carries them and the command line reads
    // them from there.
    w->Document().SetField(BookField::kAngleKind, "right");
    QTRY_VERIFY_WITH_TIMEOUT(w->ResultIsCurrent(), 10000);
    const QString saved = home_.filePath(QStringLiteral("export.csv"));
    QVERIFY(w->SaveTo(saved));
    const QString mine = home_.filePath(QStringLiteral("window.") + suffix);
    // The window writes its export straight from its current result.
    QVERIFY(w->ExportTo(mine));

    const QString theirs = home_.filePath(QStringLiteral("sheet.") + suffix);
    std::istringstream in;
    std::ostringstream out, err;
    std::vector<std::string> args = {saved.toStdString(), "--grade", "mapping", "-o", theirs.toStdString()};
    // The book stores the scale as "1:500", and the command line gets "500". Both must give the
    // same bytes.
    if (scaleAndBlunders) args.insert(args.end(), {"--scale", "500", "--blunders"});
    const int status = SheetMain(args, in, out, err, nullptr, false);
    QVERIFY2(status == kExitOk, err.str().c_str());
    // Byte equality, so any difference in a header, number format or line ending fails.
    QCOMPARE(ReadAll(mine), ReadAll(theirs));
  }

  // A job: each export is what traverse-sheet writes for the saved book, the
  // 控制点成果表 in the CASS file and the traverses in the DXF among them.
  void aJobExportsWhatTraverseSheetWritesForTheSavedBook_data() {
    QTest::addColumn<QString>("suffix");
    for (const char* s : {"txt", "csv", "json", "svg", "html", "dat", "dxf"}) QTest::newRow(s) << QString::fromLatin1(s);
  }
  void aJobExportsWhatTraverseSheetWritesForTheSavedBook() {
    QFETCH(QString, suffix);
    const QString book = home_.filePath(QStringLiteral("job.csv"));
    QFile file(book);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // Two traverses sharing known points. The second is open and starts from P2 back to P1.
    file.write("project,一号路\nknown,GP1,3456000,512000,45.12\nknown,GP2,3456200,511900\n"
               "traverse,closed,一号\nstart,GP1,GP2\nstation,GP1,45.0000,200.004\nstation,P1,90.0005,199.996\n"
               "station,P2,89.5950,200.010\nstation,P3,90.0010,199.990\nstation,GP1,90.0000\n"
               "traverse,open\nstart,P2,P1\nstation,P2,180.0000,100\nstation,Z1\n");
    file.close();
    auto w = std::make_unique<BookWindow>();
    w->show();
    QVERIFY(w->OpenFile(book));
    // Choosing the other traverse shows its stations and leaves the book saved.
    QListWidget* list = nullptr;
    for (QListWidget* l : w->findChildren<QListWidget*>()) {
      if (l->accessibleName() == QStringLiteral("导线列表")) list = l;
    }
    QVERIFY(list && list->isVisible());
    QCOMPARE(list->count(), 2);
    // Row 1 is the second traverse. Its grid then shows P2 and Z1, and choosing it records no undo
    // step.
    list->setCurrentRow(1);
    QTRY_COMPARE(w->Grid().model()->index(1, 0).data().toString(), QStringLiteral("Z1"));
    QVERIFY(w->Document().Undo().isClean());
    w->Document().SetSetting("grade", "mapping");
    QTRY_VERIFY_WITH_TIMEOUT(w->ResultIsCurrent(), 10000);
    QVERIFY(w->Shown()->result.job);
    const QString saved = home_.filePath(QStringLiteral("job-saved.csv"));
    QVERIFY(w->SaveTo(saved));
    const QString mine = home_.filePath(QStringLiteral("job-window.") + suffix);
    QVERIFY(w->ExportTo(mine));
    const QString theirs = home_.filePath(QStringLiteral("job-sheet.") + suffix);
    std::istringstream in;
    std::ostringstream out, err;
    const int status = SheetMain({saved.toStdString(), "--grade", "mapping", "-o", theirs.toStdString()}, in, out, err,
                                 nullptr, false);
    QVERIFY2(status == kExitOk, err.str().c_str());
    QCOMPARE(ReadAll(mine), ReadAll(theirs));
    // Guards against both sides writing empty or near-empty files that would compare equal.
    QVERIFY(ReadAll(mine).size() > 100);
  }

  // A job with height rows opens (it was refused before), shows each
  // traverse's 高程计算表 among its sheets and saves the rows byte for byte.
  void aJobWithHeightRowsOpensAndSavesThemUnchanged() {
    const QString book = home_.filePath(QStringLiteral("height-job.csv"));
    // The text starts with a byte-order mark and has trig and dh rows after the first traverse.
    // The save has to write all of it back unchanged.
    const QByteArray text =
        "\xEF\xBB\xBFproject,一号路\nknown,GP1,3456000,512000,45.12\nknown,GP2,3456200,511900\n"
        "traverse,closed,一号\nstart,GP1,GP2\nstation,GP1,45.0000,200.004\nstation,P1,90.0005,199.996\n"
        "station,P2,89.5950,200.010\nstation,P3,90.0010,199.990\nstation,GP1,90.0000\n"
        "distance,horizontal\ntrig,GP1,P1,0.1000,200.004,1.500,1.500\n"
        "dh,P1,P2,0.500\ndh,P2,P3,-0.700\ndh,P3,GP1,-0.384\n";
    QFile file(book);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(text);
    file.close();
    auto w = std::make_unique<BookWindow>();
    w->show();
    QVERIFY(w->OpenFile(book));
    QTRY_VERIFY_WITH_TIMEOUT(w->ResultIsCurrent(), 10000);
    QVERIFY(w->Shown()->result.job);
    // Height rows belong to the first traverse, so its result carries heights.
    QVERIFY(w->Shown()->result.job->traverses[0].heights);
    QPlainTextEdit* sheets = nullptr;
    for (QPlainTextEdit* e : w->findChildren<QPlainTextEdit*>()) {
      if (e->accessibleName() == QStringLiteral("各导线计算表")) sheets = e;
    }
    QVERIFY(sheets);
    QVERIFY(sheets->toPlainText().contains(QStringLiteral("高程计算表")));
    const QString saved = home_.filePath(QStringLiteral("height-job-saved.csv"));
    QVERIFY(w->SaveTo(saved));
    // Byte for byte, the leading mark and the row order included.
    QCOMPARE(ReadAll(saved), text);
  }

  // The printed forms of a job come from the job's document, as
  // traverse-sheet's do: every traverse's title and the 成果表 in the PDF, a
  // worksheet per traverse and one for the 成果表 in the .xlsx.
  void aJobExportsItsPdfAndWorkbook() {
    const QString book = home_.filePath(QStringLiteral("printed-job.csv"));
    QFile file(book);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("known,GP1,3456000,512000,45.12\nknown,GP2,3456200,511900\n"
               "traverse,closed,一号\nstart,GP1,GP2\nstation,GP1,45.0000,200.004\nstation,P1,90.0005,199.996\n"
               "station,P2,89.5950,200.010\nstation,P3,90.0010,199.990\nstation,GP1,90.0000\n"
               "traverse,open,二号\nstart,P2,P1\nstation,P2,180.0000,100\nstation,Z1\n");
    file.close();
    auto w = std::make_unique<BookWindow>();
    w->show();
    QVERIFY(w->OpenFile(book));
    QTRY_VERIFY_WITH_TIMEOUT(w->ResultIsCurrent(), 10000);
    QVERIFY(w->Shown()->result.job);
    const QString pdf = home_.filePath(QStringLiteral("printed-job.pdf"));
    const QString xlsx = home_.filePath(QStringLiteral("printed-job.xlsx"));
    QVERIFY(w->ExportTo(pdf));
    QVERIFY(w->ExportTo(xlsx));
    QVERIFY(ReadAll(pdf).startsWith("%PDF"));
    QProcess text;
    // Reads the PDF with the external pdftotext tool, which must be on the PATH. -layout keeps
    // each title on one line.
    text.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    QVERIFY(text.waitForFinished(30000));
    const QString pages = QString::fromUtf8(text.readAllStandardOutput());
    for (const QString& words : {QStringLiteral("闭合导线坐标计算表（一号）"), QStringLiteral("支导线坐标计算表（二号）"),
                                 QStringLiteral("控制点成果表")}) {
      QVERIFY2(pages.contains(words), qPrintable(words));
    }
    QProcess list;
    // An .xlsx is a zip archive. xl/workbook.xml lists one sheet name per worksheet.
    list.start(QStringLiteral("unzip"), {QStringLiteral("-p"), xlsx, QStringLiteral("xl/workbook.xml")});
    QVERIFY(list.waitForFinished(30000));
    const QString workbook = QString::fromUtf8(list.readAllStandardOutput());
    for (const QString& name : {QStringLiteral("一号"), QStringLiteral("二号"), QStringLiteral("控制点成果表")}) {
      // Each traverse's name and the result table must appear as a sheet's name attribute.
      QVERIFY2(workbook.contains(QStringLiteral("name=\"") + name + QStringLiteral("\"")), qPrintable(workbook));
    }
  }

  // A 成果表 pasted into the known-point tab: each cell as typed, a bad
  // coordinate red with the reader's words, one undo step for the paste.
  void aPastedResultTableIsCheckedCellByCell() {
    auto w = Example();
    QVERIFY(w);
    auto* tabs = w->findChild<QTabWidget*>();
    int knownTab = -1;
    for (int i = 0; i < tabs->count(); ++i) {
      if (tabs->tabText(i) == QStringLiteral("已知点")) knownTab = i;
    }
    QVERIFY(knownTab >= 0);
    // With one traverse the known-point tab stays hidden until known points are added.
    QVERIFY(!tabs->isTabVisible(knownTab));  // a book of one traverse looks as it did
    // The header row is the table's own heading. "1OO.5" has letter O's, and K1's empty H is
    // allowed.
    QApplication::clipboard()->setText(QStringLiteral("点名\tX\tY\tH\r\nK1\t100.0\t200.0\t\r\nK2\t1OO.5\t300\t12\r\n"));
    // The action is found by the start of its text, since the text may carry a shortcut.
    auto* paste = [&]() -> QAction* {
      for (QAction* a : w->findChildren<QAction*>()) {
        if (a->text().startsWith(QStringLiteral("粘贴已知点成果表"))) return a;
      }
      return nullptr;
    }();
    QVERIFY(paste);
    paste->trigger();
    QVERIFY(tabs->isTabVisible(knownTab));
    QTRY_VERIFY_WITH_TIMEOUT(w->ResultIsCurrent(), 10000);
    QTableView* table = nullptr;
    for (QTableView* v : w->findChildren<QTableView*>()) {
      if (v->accessibleName() == QStringLiteral("已知点表")) table = v;
    }
    QVERIFY(table);
    // Two points, the header line not counted, plus the empty row for typing.
    QCOMPARE(table->model()->rowCount(), 3);  // two points and the row to type into
    // Values are kept as typed: "100.0" is not reformatted to another precision.
    QCOMPARE(table->model()->index(0, 1).data().toString(), QStringLiteral("100.0"));
    const QModelIndex bad = table->model()->index(1, 1);
    QVERIFY(bad.data(Qt::BackgroundRole).isValid());
    QVERIFY2(bad.data(Qt::ToolTipRole).toString().startsWith(QStringLiteral("已知点第 2 行 纵坐标 X：")),
             qPrintable(bad.data(Qt::ToolTipRole).toString()));
    // Only the bad X is marked. K2's Y in the same row has no background.
    QVERIFY(!table->model()->index(1, 2).data(Qt::BackgroundRole).isValid());
    // The traverse of the example is kept as the job's first, and TA says what it is.
    QCOMPARE(w->Grid().model()->index(0, 0).data().toString(), QStringLiteral("A"));
    for (QLineEdit* e : w->findChildren<QLineEdit*>()) {
      if (e->accessibleName() == QStringLiteral("起始点 A 的外方位角 TA")) {
        QVERIFY(e->toolTip().contains(QStringLiteral("A 指向后视点的方位角")));
      }
    }
    // Delete and Ctrl+Delete in the known table act there, never on the grid.
    tabs->setCurrentIndex(knownTab);
    table->setFocus();
    QTRY_VERIFY(table->hasFocus());
    table->selectionModel()->select(table->model()->index(1, 1), QItemSelectionModel::ClearAndSelect);
    QAction* clear = nullptr;
    QAction* deleteRows = nullptr;
    for (QAction* a : w->findChildren<QAction*>()) {
      if (a->text().startsWith(QStringLiteral("清除单元格"))) clear = a;
      if (a->text().startsWith(QStringLiteral("删除行"))) deleteRows = a;
    }
    QVERIFY(clear && deleteRows);
    const std::size_t stations = w->Document().Book().rows.size();
    clear->trigger();
    QCOMPARE(table->model()->index(1, 1).data().toString(), QString());
    table->setCurrentIndex(table->model()->index(0, 0));
    deleteRows->trigger();
    QCOMPARE(table->model()->rowCount(), 2);
    // Deleting a known-point row leaves the station rows and the grid's first station unchanged.
    QCOMPARE(w->Document().Book().rows.size(), stations);
    QCOMPARE(w->Grid().model()->index(0, 0).data().toString(), QStringLiteral("A"));
    // Three undos take back the row deletion, the cleared cell and the paste, and the known-point
    // tab hides again.
    w->Document().Undo().undo();
    w->Document().Undo().undo();
    w->Document().Undo().undo();
    QVERIFY(!tabs->isTabVisible(knownTab));
    w->Document().Undo().setClean();
  }

  // 坐标反算 TA from the known table: A toward its backsight in the third
  // quadrant (where atan(dy/dx) alone is 180° off), A's empty X and Y filled.
  void theInverseFillsTAFromTwoKnownPoints() {
    auto w = std::make_unique<BookWindow>();
    w->show();
    // A1 is at X 1000, Y 2000 and K at X 900, Y 1900, so dx = -100 and dy = -100.
    QApplication::clipboard()->setText(QStringLiteral("A1\t1000\t2000\nK\t900\t1900\n"));
    QAction* paste = nullptr;
    QAction* inverse = nullptr;
    for (QAction* a : w->findChildren<QAction*>()) {
      if (a->text().startsWith(QStringLiteral("粘贴已知点成果表"))) paste = a;
      if (a->text().startsWith(QStringLiteral("坐标反算 TA"))) inverse = a;
    }
    QVERIFY(paste && inverse);
    paste->trigger();
    // The modal has two combo boxes, for the station and its backsight, and the 反算 button.
    OnNextModal([](QWidget* modal) {
      const QList<QComboBox*> boxes = modal->findChildren<QComboBox*>();
      QCOMPARE(boxes.size(), 2);
      boxes[0]->setCurrentText(QStringLiteral("A1"));
      boxes[1]->setCurrentText(QStringLiteral("K"));
      ClickButton(modal, QStringLiteral("反算(O)"));
    });
    inverse->trigger();
    // atan(dy/dx) = atan(1) = 45°, but with both differences negative the direction lies in the
    // third quadrant: 45° + 180° = 225°, written as 225.0000.
    QCOMPARE(w->Document().Field(BookField::kTa), std::string("225.0000"));
    // A's empty coordinates are filled from A1's known values in the same step.
    QCOMPARE(w->Document().Field(BookField::kXa), std::string("1000"));
    QCOMPARE(w->Document().Field(BookField::kYa), std::string("2000"));
    // One undo clears TA and the filled coordinates together, so the inverse is a single command.
    w->Document().Undo().undo();
    QCOMPARE(w->Document().Field(BookField::kTa), std::string());
    QCOMPARE(w->Document().Field(BookField::kXa), std::string());
    w->Document().Undo().setClean();
  }

  // The export dialog offers every format of the format table, the workbook,
  // the CASS file and the DXF drawing among them.
  void theExportDialogListsEveryFormat() {
    auto w = Example();
    QVERIFY(w);
    auto* exportAction = w->findChild<QAction*>(QStringLiteral("export"));
    QVERIFY(exportAction);
    QStringList offered;
    OnNextModal([&](QWidget* modal) {
      auto* dialog = qobject_cast<QFileDialog*>(modal);
      if (dialog) {
        offered = dialog->nameFilters();
        dialog->reject();
      }
    });
    exportAction->trigger();
    // Joined with ";;" so that each pattern is searched across all filters at once.
    const QString all = offered.join(QStringLiteral(";;"));
    for (const char* pattern : {"*.pdf", "*.xlsx", "*.html", "*.csv", "*.json", "*.txt", "*.svg", "*.dat", "*.dxf"}) {
      QVERIFY2(all.contains(QLatin1String(pattern)), qPrintable(all));
    }
  }

  void printsThePdfSheetsPages() {
    auto w = Example();
    QVERIFY(w);
    QPrinter printer(QPrinter::HighResolution);
    // The printer uses the PDF writer's resolution so that the layout matches the PDF sheet's.
    printer.setResolution(kPdfResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    const QString path = home_.filePath(QStringLiteral("printed.pdf"));
    printer.setOutputFileName(path);
    PaintSheet(w->Shown()->result.table, printer);
    const QByteArray pdf = ReadAll(path);
    QVERIFY(pdf.startsWith("%PDF"));
    // The table with 辅助计算, the sketch, the 严密平差 block: a page each, as
    // traverse-sheet's PDF has them.
    QCOMPARE(pdf.count("/Type /Page\n") + pdf.count("/Type /Page\r"), 3);
  }

  void anUnsavedBookIsRecoveredFromAnEndedProcess() {
    auto w = Example();
    QVERIFY(w);
    w->Document().SetCell(1, 3, "恢复我");
    const QString own = w->RecoveryFile();
    // The recovery copy is written some time after an edit, not at once, so the test waits up to
    // 30 s.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(own), 30000);
    const QString dir = BookWindow::RecoveryDirectory();
    // Lists the file names of the copies OrphanedRecoveryCopies reports. Each call rescans the
    // directory.
    auto offered = [] {
      QStringList files;
      for (const RecoveryCopy& c : BookWindow::OrphanedRecoveryCopies()) files << QFileInfo(c.file).fileName();
      return files;
    };
    // This process still runs and holds its lock: its copy is nobody's orphan.
    QVERIFY(!offered().contains(QFileInfo(own).fileName()));

    // Copies as ended processes leave them: each with a lock nobody holds,
    // one named by a process number that is in use (pid 1) — the lock, not
    // the number, says its owner has ended.
    QString ownBase = own;
    // Drops ".csv", the last four characters, to reach the copy's companion .path file.
    ownBase.chop(4);
    for (const QString& name : {QStringLiteral("1"), QStringLiteral("ended-2")}) {
      QVERIFY(QFile::copy(own, dir + QLatin1Char('/') + name + QStringLiteral(".csv")));
      QVERIFY(QFile::copy(ownBase + QStringLiteral(".path"), dir + QLatin1Char('/') + name + QStringLiteral(".path")));
      // Creating the .lock file without locking it gives a lock nobody holds, which is how an
      // ended process leaves its copy.
      QFile lock(dir + QLatin1Char('/') + name + QStringLiteral(".lock"));
      QVERIFY(lock.open(QIODevice::WriteOnly));
    }
    // A newer copy that cannot be read is set aside, not in the way; a link
    // someone planted is never read through.
    QTest::qWait(20);
    {
      QFile bad(dir + QStringLiteral("/ended-3.csv"));
      QVERIFY(bad.open(QIODevice::WriteOnly));
      bad.write("no field book\n");
    }
    // A symbolic link with a .csv name in the recovery directory must not appear among the copies.
    QVERIFY(QFile::link(kExample, dir + QStringLiteral("/planted.csv")));
    QStringList setAside;
    // Unreadable copies are moved aside, and their new paths are returned through setAside.
    const std::vector<RecoveryCopy> copies = BookWindow::OrphanedRecoveryCopies(&setAside);
    QStringList files;
    for (const RecoveryCopy& c : copies) {
      files << QFileInfo(c.file).fileName();
      // Each reported copy records the example as its book, its four stations and a valid write
      // time.
      QCOMPARE(c.bookPath, kExample);
      QCOMPARE(c.stations, std::size_t{4});
      QVERIFY(c.written.isValid());
    }
    files.sort();
    QCOMPARE(files, (QStringList{QStringLiteral("1.csv"), QStringLiteral("ended-2.csv")}));
    QCOMPARE(setAside.size(), 1);
    QVERIFY(setAside.front().contains(QStringLiteral("/unreadable/")));
    // The set-aside copy is no longer in the recovery directory itself.
    QVERIFY(!QFile::exists(dir + QStringLiteral("/ended-3.csv")));

    BookWindow recovered;
    const QString orphan = dir + QStringLiteral("/ended-2.csv");
    // Recovering takes over the orphan: the book becomes this window's with the recovered edit, it
    // is marked modified, and the orphan file is removed.
    QVERIFY(recovered.Recover(orphan));
    QCOMPARE(GridCell(recovered, 1, 3), std::string("恢复我"));
    QVERIFY(recovered.isWindowModified());
    QCOMPARE(recovered.FilePath(), w->FilePath());
    QVERIFY(!QFile::exists(orphan));
    // The recovering window writes a recovery copy of its own at once.
    QVERIFY(QFile::exists(recovered.RecoveryFile()));
    RecoveryStore::Discard(dir + QStringLiteral("/1.csv"));

    // A link planted where this window writes its copy is replaced, its
    // target left alone.
    const QString victim = home_.filePath(QStringLiteral("victim.txt"));
    {
      QFile v(victim);
      QVERIFY(v.open(QIODevice::WriteOnly));
      v.write("mine");
    }
    // Replaces the window's copy with a link to a file outside the recovery directory.
    QVERIFY(QFile::remove(own));
    QVERIFY(QFile::link(victim, own));
    w->Document().SetCell(2, 3, "再改");
    // The next write replaces the link with a regular file and leaves the link's target untouched.
    QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo(own).isSymLink() && QFile::exists(own), 30000);
    QCOMPARE(ReadAll(victim), QByteArray("mine"));
    QFile::remove(dir + QStringLiteral("/planted.csv"));

    // Saving removes the window's own recovery file.
    QVERIFY(w->SaveTo(home_.filePath(QStringLiteral("recovered.csv"))));
    QVERIFY(!QFile::exists(own));
    recovered.Document().Undo().setClean();
  }
};

}  // namespace traverse

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  // Qt's own texts in Chinese, needed by the file-dialog test. MissingQtTexts is parented to the
  // app, so the app deletes it.
  traverse::InstallQtChineseTexts(app);
  app.installTranslator(new traverse::MissingQtTexts(&app));
  traverse::BookWindowTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "book_window_test.moc"
