#pragma once
// What the program sets up around its window at start, shared by main() and
// the window tests.

class QCoreApplication;
class QWidget;

namespace traverse {

// Installs Qt's own Chinese texts (qtbase_zh_CN from Qt's translations folder)
// whatever the locale, since every other text of the program is Chinese: the
// dialogs' standard buttons read 确定 and 取消. Without the file Qt's English
// stands. Returns whether the texts were installed.
bool InstallQtChineseTexts(QCoreApplication& app);

// Ends the event loop, as Stop does, when the X server destroys `window` at
// another client's request (a session ending, a window tool), which Qt
// itself never notices. Nothing happens on other platforms, nor once the
// window is deleted.
void EndWhenDestroyedFromOutside(QWidget& window);

}  // namespace traverse
