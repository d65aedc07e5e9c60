#include "support/qt_texts.h"

namespace traverse::test {

QStringList QStrings(const std::vector<std::string>& texts) {
  QStringList out;
  out.reserve(static_cast<qsizetype>(texts.size()));
  for (const std::string& text : texts) out << QString::fromStdString(text);
  return out;
}

QStringList LastFieldTexts(const Transcript& transcript) {
  QStringList out;
  for (int f = 1; f <= kFieldCount; ++f) {
    out << QString::fromStdString(transcript.Last(static_cast<Field>(f)));
  }
  return out;
}

}  // namespace traverse::test
