// traverse-book: the field book in a window, the computation table beside it.
#include <QApplication>
#include <QMessageBox>
#include <QStringList>

#include "bookgui/book_window.h"
#include "gui/application_setup.h"

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("traverse-book"));
  QApplication::setApplicationDisplayName(QStringLiteral("导线计算表"));
  traverse::InstallQtChineseTexts(app);
  traverse::BookWindow window;
  window.show();
  const QStringList orphans = traverse::BookWindow::OrphanedRecoveryFiles();
  if (!orphans.isEmpty() &&
      QMessageBox::question(&window, QStringLiteral("导线计算表"),
                            QStringLiteral("上次没有保存的记录簿还在（程序意外结束）。恢复它吗？"),
                            QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes) ==
          QMessageBox::Yes) {
    window.Recover(orphans.front());
  } else if (app.arguments().size() > 1) {
    window.OpenFile(app.arguments().at(1));
  }
  traverse::EndWhenDestroyedFromOutside(window);
  return app.exec();
}
