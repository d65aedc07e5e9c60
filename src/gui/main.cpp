#include <QApplication>

#include "gui/application_setup.h"
#include "gui/main_window.h"

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  traverse::InstallQtChineseTexts(app);
  traverse::MainWindow window;
  window.show();
  // Stop and the close box close the window, another X client may destroy it:
  // either way the program ends.
  traverse::EndWhenDestroyedFromOutside(window);
  return app.exec();
}
