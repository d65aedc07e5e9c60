#pragma once
// Text between the model's UTF-8 strings and Qt, and the few Qt texts its
// own Chinese translation lacks.

#include <QString>
#include <QTranslator>

#include <string>
#include <string_view>

namespace traverse {

inline QString Q(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }
inline std::string S(const QString& s) { return s.toStdString(); }

// The file dialog's type column ("Folder", "%1 File" …), which Qt's
// qtbase_zh_CN does not translate; everything else passes on to it.
class MissingQtTexts : public QTranslator {
 public:
  using QTranslator::QTranslator;
  bool isEmpty() const override { return false; }
  QString translate(const char* context, const char* source, const char* disambiguation = nullptr,
                    int n = -1) const override;
};

}  // namespace traverse
