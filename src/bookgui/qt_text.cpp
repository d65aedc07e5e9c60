#include "bookgui/qt_text.h"

#include <cstring>

namespace traverse {

QString MissingQtTexts::translate(const char* context, const char* source, const char*, int) const {
  if (!context || !source || std::strcmp(context, "QAbstractFileIconProvider") != 0) return {};
  static const struct {
    const char* english;
    const char* chinese;
  } kTexts[] = {{"Folder", "文件夹"}, {"File", "文件"},   {"%1 File", "%1 文件"},
                {"Drive", "驱动器"},  {"Alias", "别名"}, {"Shortcut", "快捷方式"}};
  for (const auto& t : kTexts) {
    if (std::strcmp(source, t.english) == 0) return QString::fromUtf8(t.chinese);
  }
  return {};
}

}  // namespace traverse
