// The pictures of the user guide (docs/user-guide.zh-CN.md), taken on a real X
// server while the station example is typed into the real prompt dialogs,
// followed by a second run that fails. Each picture is a piece of the screen,
// so a dialog shows over the window behind it. tests/display/ci.sh runs this
// with TRAVERSE_GUIDE_PICTURES naming the folder to write into.

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPixmap>
#include <QScreen>
#include <QTest>
#include <QWindow>

#include "gui/application_setup.h"
#include "gui/main_window.h"
#include "gui/prompt_box.h"
#include "gui/window_layout.h"
#include "report/listing.h"
#include "support/answers.h"
#include "support/data_files.h"
#include "support/modal_driver.h"
#include "support/qt_texts.h"
#include "support/transcript.h"

using traverse::MainWindow;
using traverse::PromptBox;
using traverse::test::TypeInto;

namespace {

constexpr int kFocusTimeoutMs = 5000;

const QColor kYellow(255, 255, 192);
const QColor kBlue(0, 0, 255);

// The wrong value the walk-through types for Xb before putting it right.
const QString kMistypedXb = QStringLiteral("258.468");
const QString kXbPrompt = QStringLiteral("请输入闭合点 B 的纵座标 Xb ");
const QString kXbReentryPrompt = QStringLiteral("输入起始点 B 正确的纵座标 Xb ");
const QString kXbReconfirmationPrompt = QStringLiteral(
    "这次 B 点的纵座标 Xb 输入是否正确?   输入正确按输入键(即为:Enter键 );  输入错误按零(即为:0 )");
const QString kListing = QString::fromUtf8(traverse::kListingPrompt);


QString DataFile(const char* name) {
  return QString::fromStdString(traverse::test::DataPath(name));
}

// One prompt of the walk-through: the text it must show, what is typed, and
// the picture taken once it is typed (none if empty).
struct Step {
  QString prompt;
  QString answer;
  QString picture;
};

QRect PixelsOf(const traverse::TwipRect& r) {
  const int t = traverse::kTwipsPerPixel;
  return QRect(r.left / t, r.top / t, r.width / t, r.height / t);
}

}  // namespace

class GuidePictures : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void idleWindow();
  void stationExampleWalkThrough();
  void failureMessage();
  void cleanupTestCase();

 private:
  // The screen under the window and any dialog over it, saved as `name`.
  void Picture(const QString& name, QWidget* dialog = nullptr);
  void ClickCompute();

  MainWindow* window_ = nullptr;
  QDir folder_;
};

void GuidePictures::initTestCase() {
  QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
  const QString folder = qEnvironmentVariable("TRAVERSE_GUIDE_PICTURES");
  QVERIFY2(!folder.isEmpty(), "TRAVERSE_GUIDE_PICTURES names no folder");
  QVERIFY(QDir().mkpath(folder));
  folder_ = QDir(folder);
  // The dialogs as the program shows them, with 确定 and 取消.
  QVERIFY2(traverse::InstallQtChineseTexts(*qApp),
           "Qt's Chinese texts are missing (package qt6-translations-l10n)");
  // A steady text cursor: a blinking one would make each picture differ.
  QApplication::setCursorFlashTime(0);

  window_ = new MainWindow;
  window_->show();
  QVERIFY(QTest::qWaitForWindowExposed(window_));
  window_->activateWindow();
  QTRY_COMPARE_WITH_TIMEOUT(QGuiApplication::focusWindow(), window_->windowHandle(),
                            kFocusTimeoutMs);
}

void GuidePictures::Picture(const QString& name, QWidget* dialog) {
  // Time for the X server to report what a moved or closed dialog uncovered,
  // and for the window to paint it.
  QTest::qWait(100);
  QRect area = window_->geometry();
  if (dialog) {
    QVERIFY(QTest::qWaitForWindowExposed(dialog));
    dialog->repaint();
    area |= dialog->frameGeometry();
  }
  window_->repaint();
  // Requests reach the X server in order: the grab reads the repainted pixels.
  const QImage shot = window_->screen()
                          ->grabWindow(0, area.x(), area.y(), area.width(), area.height())
                          .toImage()
                          .convertToFormat(QImage::Format_RGB32);
  QCOMPARE(shot.size(), area.size());

  // The window is there: its background beside the frame and the frame's top
  // edge.
  const QPoint origin = window_->geometry().topLeft() - area.topLeft();
  QCOMPARE(shot.pixelColor(origin + QPoint(2, 2)), kYellow);
  QCOMPARE(shot.pixelColor(origin + QPoint(300, traverse::kLines[0].y1 / traverse::kTwipsPerPixel)),
           kBlue);
  if (dialog) {
    // So is the dialog: none of its middle shows the window's yellow.
    const QRect inside = dialog->frameGeometry().translated(-area.topLeft()).adjusted(8, 8, -8, -8);
    int yellow = 0;
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
      for (int x = inside.left(); x <= inside.right(); ++x) {
        if (shot.pixelColor(x, y) == kYellow) ++yellow;
      }
    }
    QVERIFY2(yellow == 0, qPrintable(name + ": the dialog does not show"));
  }
  const QString path = folder_.filePath(name);
  QVERIFY2(shot.save(path, "PNG"), qPrintable("cannot write " + path));
}

void GuidePictures::ClickCompute() {
  const QRect compute = PixelsOf(traverse::kComputeButton.place);
  QTest::mouseClick(window_->windowHandle(), Qt::LeftButton, {}, compute.center());
}

void GuidePictures::idleWindow() { Picture("01-idle.png"); }

void GuidePictures::stationExampleWalkThrough() {
  const QStringList answers = traverse::test::QStrings(
      traverse::test::ReadAnswersFile(DataFile("station-example.answers").toStdString()));
  const traverse::test::Transcript transcript =
      traverse::test::ReadTranscriptFile(DataFile("station-example.transcript").toStdString());
  const QStringList prompts = traverse::test::QStrings(transcript.Prompts());
  const QStringList lastTexts = traverse::test::LastFieldTexts(transcript);
  QVERIFY(!answers.isEmpty());
  QCOMPARE(answers.size(), prompts.size());

  // The example as the guide tells it: Xb typed wrong, answered 0 and typed
  // again; the values that count are the example's, so are the results.
  QList<Step> steps;
  int listingPrompts = 0;
  for (int i = 0; i < answers.size(); ++i) {
    Step step{prompts[i], answers[i], {}};
    if (i == 0) step.picture = "02-point-count.png";
    if (i == 2) step.picture = "03-confirm.png";
    if (step.prompt == kListing) {
      ++listingPrompts;
      if (listingPrompts == 1) step.picture = "05-statistics.png";
      if (listingPrompts == 3) step.picture = "06-listing.png";
    }
    if (step.prompt == kXbPrompt) {
      const QString right = step.answer;
      steps.append({step.prompt, kMistypedXb, {}});
      steps.append({prompts[i + 1], "0", {}});
      steps.append({kXbReentryPrompt, right, "04-reentry.png"});
      steps.append({kXbReconfirmationPrompt, "", {}});
      ++i;  // the confirmation is answered above
      continue;
    }
    steps.append(step);
  }
  QVERIFY(listingPrompts >= 3);

  traverse::test::ModalDriver driver;
  for (const Step& step : steps) {
    driver.Then([this, step](QWidget* modal) {
      auto* box = qobject_cast<PromptBox*>(modal);
      QVERIFY2(box, "another window came where a prompt should be");
      QCOMPARE(box->findChild<QLabel*>("message")->text(), step.prompt);
      box->activateWindow();
      QTRY_COMPARE_WITH_TIMEOUT(QGuiApplication::focusWindow(), box->windowHandle(),
                                kFocusTimeoutMs);
      auto* field = box->findChild<QLineEdit*>("answer");
      TypeInto(field, step.answer);
      if (step.picture == "05-statistics.png") {
        // The prompt stands over the statistics; moved aside as a user would
        // drag it, into the empty band above the frame.
        const QRect window = window_->geometry();
        box->move(window.center().x() - box->frameGeometry().width() / 2, window.top() + 24);
      }
      if (!step.picture.isEmpty()) Picture(step.picture, box);
      QTest::keyClick(field, Qt::Key_Return);
    });
  }
  ClickCompute();

  QCOMPARE(driver.StepsLeft(), std::size_t{0});
  QCOMPARE(driver.Unexpected(), 0);
  QVERIFY(!window_->IsRunning());
  QStringList shown;
  for (const traverse::FieldPlace& place : traverse::kFields) {
    shown << window_->findChild<QLineEdit*>(place.name)->text();
  }
  QCOMPARE(shown, lastTexts);
  Picture("07-final.png");
}

void GuidePictures::failureMessage() {
  // A second run: the start data of the example, A's name and angle, and the
  // first side typed with its unit.
  const QStringList answers = {"3",       "1000", "", "2000",    "", "258.486", "",
                               "1644.722", "",     "45.3000", "", "186.4530", "",
                               "A",       "150.2000", "",       "300m", ""};
  traverse::test::ModalDriver driver;
  for (const QString& answer : answers) driver.Answer(answer);
  QString message;
  driver.Then([this, &message](QWidget* modal) {
    auto* box = qobject_cast<QMessageBox*>(modal);
    QVERIFY2(box, "no failure message where the run should fail");
    message = box->text();
    Picture("08-failure.png", box);
    box->accept();
  });
  ClickCompute();

  QCOMPARE(driver.StepsLeft(), std::size_t{0});
  QCOMPARE(driver.Unexpected(), 0);
  QVERIFY2(message.startsWith(QStringLiteral("类型不匹配：第 1 条观测边长 S1")), qPrintable(message));
  QVERIFY2(message.contains(QStringLiteral("“300m”")), qPrintable(message));
  QVERIFY(!window_->IsRunning());
}

void GuidePictures::cleanupTestCase() { delete window_; }

QTEST_MAIN(GuidePictures)
#include "guide_pictures.moc"
