// The two command buttons from the keyboard and on screen, and the texts of
// the dialogs' own buttons.

#include <QDialogButtonBox>
#include <QImage>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "gui/application_setup.h"
#include "gui/main_window.h"
#include "gui/prompt_box.h"
#include "support/modal_driver.h"

using traverse::MainWindow;
using traverse::PromptBox;
using traverse::test::ModalDriver;

namespace {

enum class Effect { kRunStarts, kProgramEnds, kNothing };

const QColor kLightRed(255, 192, 192);

}  // namespace

Q_DECLARE_METATYPE(Effect)

class ButtonsTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void enterPressesTheFocusedButtonOnly_data();
  void enterPressesTheFocusedButtonOnly();
  void focusedButtonKeepsItsFace_data();
  void focusedButtonKeepsItsFace();
  void dialogButtonsAreChinese();
};

void ButtonsTest::initTestCase() {
  QVERIFY2(traverse::InstallQtChineseTexts(*qApp),
           "Qt's qtbase_zh_CN is missing: scripts/setup.sh installs qt6-translations-l10n");
}

void ButtonsTest::enterPressesTheFocusedButtonOnly_data() {
  QTest::addColumn<QString>("focus");
  QTest::addColumn<int>("key");
  QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
  QTest::addColumn<Effect>("effect");

  const Qt::KeyboardModifiers none;
  QTest::newRow("Return on Compute") << "Command1" << int(Qt::Key_Return) << none << Effect::kRunStarts;
  QTest::newRow("keypad Enter on Compute")
      << "Command1" << int(Qt::Key_Enter) << Qt::KeyboardModifiers(Qt::KeypadModifier)
      << Effect::kRunStarts;
  QTest::newRow("Space on Compute") << "Command1" << int(Qt::Key_Space) << none << Effect::kRunStarts;
  QTest::newRow("Return on Stop") << "Command2" << int(Qt::Key_Return) << none << Effect::kProgramEnds;
  QTest::newRow("keypad Enter on Stop")
      << "Command2" << int(Qt::Key_Enter) << Qt::KeyboardModifiers(Qt::KeypadModifier)
      << Effect::kProgramEnds;
  // No default button: Enter elsewhere presses neither.
  QTest::newRow("Return on a field") << "Text2" << int(Qt::Key_Return) << none << Effect::kNothing;
  QTest::newRow("keypad Enter on a field")
      << "Text1" << int(Qt::Key_Enter) << Qt::KeyboardModifiers(Qt::KeypadModifier)
      << Effect::kNothing;
}

void ButtonsTest::enterPressesTheFocusedButtonOnly() {
  QFETCH(QString, focus);
  QFETCH(int, key);
  QFETCH(Qt::KeyboardModifiers, modifiers);
  QFETCH(Effect, effect);

  MainWindow window;
  window.show();
  QVERIFY(QTest::qWaitForWindowExposed(&window));
  window.activateWindow();
  QWidget* target = window.findChild<QWidget*>(focus);
  target->setFocus();
  QTRY_VERIFY(target->hasFocus());

  // A run that starts is ended at once: Escape at the N prompt, then the
  // failure box.
  ModalDriver driver;
  int prompts = 0;
  driver.Then([&prompts](QWidget* prompt) {
    QVERIFY(qobject_cast<PromptBox*>(prompt));
    ++prompts;
    QTest::keyClick(prompt, Qt::Key_Escape);
  });
  driver.Then([](QWidget* box) {
    QVERIFY(qobject_cast<QMessageBox*>(box));
    QTest::keyClick(box, Qt::Key_Return);
  });

  // In the program's event loop, which only the end of the program leaves
  // with 0.
  QTimer::singleShot(0, [&] {
    QTest::keyClick(target, Qt::Key(key), modifiers);
    if (window.isVisible()) QCoreApplication::exit(1);
  });
  QTimer guard;
  guard.setSingleShot(true);
  QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(-1); });
  guard.start(10000);
  const int loop_end = QApplication::exec();

  QCOMPARE(prompts, effect == Effect::kRunStarts ? 1 : 0);
  QCOMPARE(loop_end, effect == Effect::kProgramEnds ? 0 : 1);
  QCOMPARE(window.isVisible(), effect != Effect::kProgramEnds);
  QCOMPARE(driver.Unexpected(), 0);
}

void ButtonsTest::focusedButtonKeepsItsFace_data() {
  QTest::addColumn<QString>("button");
  QTest::addColumn<int>("tabs");  // from Text17, the field before them

  QTest::newRow("Compute") << "Command1" << 1;
  QTest::newRow("Stop") << "Command2" << 2;
}

void ButtonsTest::focusedButtonKeepsItsFace() {
  QFETCH(QString, button);
  QFETCH(int, tabs);

  MainWindow window;
  window.show();
  QVERIFY(QTest::qWaitForWindowExposed(&window));
  window.activateWindow();
  QTRY_VERIFY(window.isActiveWindow());
  // By the keyboard: the style tints a face only when the focus came by Tab.
  window.findChild<QWidget*>("Text17")->setFocus();
  for (int i = 0; i < tabs; ++i) QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  auto* focused = window.findChild<QPushButton*>(button);
  QTRY_VERIFY(focused->hasFocus());

  const QImage face = focused->grab().toImage();
  const qreal ratio = face.devicePixelRatio();
  const auto at = [&](int x, int y) { return face.pixelColor(QPoint(x, y) * ratio); };
  const QRect inside = focused->rect();
  // Left of the caption, clear of the border and of the dotted rectangle.
  QCOMPARE(at(6, inside.center().y()), kLightRed);
  QCOMPARE(at(inside.width() / 4, 3), kLightRed);
  // The focus shows as the dotted rectangle 4 pixels inside the edge.
  int dots = 0;
  for (int x = 8; x < inside.width() - 8; ++x) dots += qGray(at(x, 4).rgb()) < 64 ? 1 : 0;
  QVERIFY2(dots > 4, qPrintable(QStringLiteral("%1 dark pixels on the focus line").arg(dots)));
}

void ButtonsTest::dialogButtonsAreChinese() {
  MainWindow window;
  window.show();
  QVERIFY(QTest::qWaitForWindowExposed(&window));
  ModalDriver driver;
  driver.Then([](QWidget* prompt) {
    auto* buttons = prompt->findChild<QDialogButtonBox*>();
    QVERIFY(buttons);
    QCOMPARE(buttons->button(QDialogButtonBox::Ok)->text(), QStringLiteral("确定"));
    QCOMPARE(buttons->button(QDialogButtonBox::Cancel)->text(), QStringLiteral("取消"));
    QTest::keyClick(prompt, Qt::Key_Escape);
  });
  driver.Then([](QWidget* box) {
    auto* message = qobject_cast<QMessageBox*>(box);
    QVERIFY(message);
    QCOMPARE(message->button(QMessageBox::Ok)->text(), QStringLiteral("确定"));
    QTest::keyClick(box, Qt::Key_Return);
  });
  QTest::mouseClick(window.findChild<QPushButton*>("Command1"), Qt::LeftButton);
  QCOMPARE(driver.StepsLeft(), std::size_t{0});
  QCOMPARE(driver.Unexpected(), 0);
}

QTEST_MAIN(ButtonsTest)
#include "buttons_test.moc"
