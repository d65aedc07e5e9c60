// traverse-book: the field book in a window, the computation table beside it.
#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QStringList>
#include <QTimer>

#include <cstdio>

#include "bookgui/book_window.h"
#include "bookgui/qt_text.h"
#include "gui/application_setup.h"

namespace {

enum class Answer { kRecover, kLater, kDiscard };

// One question a copy, naming what it holds: the file, its stations and when
// it was written.
Answer AskAbout(QWidget* parent, const traverse::RecoveryCopy& copy, const QStringList& setAside) {
  const QString book = copy.bookPath.isEmpty() ? QStringLiteral("未命名的记录簿")
                                               : QStringLiteral("“%1”（%2）")
                                                     .arg(QFileInfo(copy.bookPath).fileName(), copy.bookPath);
  QString text = QStringLiteral("上次没有保存的记录簿还在（程序意外结束）：\n\n%1，测站 %2 个，\n"
                                "恢复文件写于 %3。\n\n恢复它吗？")
                     .arg(book)
                     .arg(copy.stations)
                     .arg(copy.written.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
  if (!setAside.isEmpty()) {
    text += QStringLiteral("\n\n另有 %1 个恢复文件无法读取，已移到 %2。")
                .arg(setAside.size())
                .arg(QFileInfo(setAside.front()).absolutePath());
  }
  QMessageBox box(QMessageBox::Question, QStringLiteral("导线计算表"), text, QMessageBox::NoButton, parent);
  QPushButton* recover = box.addButton(QStringLiteral("恢复(&R)"), QMessageBox::AcceptRole);
  QPushButton* later = box.addButton(QStringLiteral("以后再说(&L)"), QMessageBox::RejectRole);
  QPushButton* discard = box.addButton(QStringLiteral("删除(&D)"), QMessageBox::DestructiveRole);
  box.setDefaultButton(recover);
  box.setEscapeButton(later);
  box.exec();
  if (box.clickedButton() == discard) return Answer::kDiscard;
  return box.clickedButton() == recover ? Answer::kRecover : Answer::kLater;
}

}  // namespace

int main(int argc, char* argv[]) {
  QElapsedTimer started;
  started.start();
  QApplication app(argc, argv);
  // Settings and recovery copies under ~/.config/traverse-adjust and
  // ~/.local/share/traverse-adjust, as the manual page says.
  QApplication::setOrganizationName(QStringLiteral("traverse-adjust"));
  QApplication::setApplicationName(QStringLiteral("traverse-book"));
  QApplication::setApplicationDisplayName(QStringLiteral("导线计算表"));
  traverse::InstallQtChineseTexts(app);
  app.installTranslator(new traverse::MissingQtTexts(&app));
  traverse::BookWindow window;
  window.show();
  QStringList setAside;
  const std::vector<traverse::RecoveryCopy> copies = traverse::BookWindow::OrphanedRecoveryCopies(&setAside);
  bool recovered = false;
  // Every copy is offered: the first recovered goes into this window, the
  // others into windows of their own.
  for (const traverse::RecoveryCopy& copy : copies) {
    switch (AskAbout(&window, copy, recovered ? QStringList() : setAside)) {
      case Answer::kRecover:
        if (!recovered) {
          recovered = window.Recover(copy.file);
        } else {
          auto* other = new traverse::BookWindow;
          other->setAttribute(Qt::WA_DeleteOnClose);
          other->show();
          if (!other->Recover(copy.file)) other->close();
        }
        break;
      case Answer::kDiscard:
        traverse::RecoveryStore::Discard(copy.file);
        break;
      case Answer::kLater:
        break;
    }
  }
  if (!recovered && app.arguments().size() > 1) window.OpenFile(app.arguments().at(1));
  // For bench/book_open.sh: end once the book's first result is shown, saying when.
  if (qEnvironmentVariableIsSet("TRAVERSE_BOOK_QUIT_AFTER_RESULT")) {
    auto* poll = new QTimer(&app);
    QObject::connect(poll, &QTimer::timeout, &app, [&window, &started] {
      if (!window.ResultIsCurrent()) return;
      std::fprintf(stderr, "traverse-book: result shown after %lld ms\n", static_cast<long long>(started.elapsed()));
      QCoreApplication::quit();
    });
    poll->start(10);
  }
  traverse::EndWhenDestroyedFromOutside(window);
  return app.exec();
}
