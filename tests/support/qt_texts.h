#pragma once
// The texts of the Qt-free support as the window tests compare them.

#include <QStringList>
#include <string>
#include <vector>

#include "support/transcript.h"

namespace traverse::test {

QStringList QStrings(const std::vector<std::string>& texts);

// What each field shows at the end of `transcript`, Text1 first.
QStringList LastFieldTexts(const Transcript& transcript);

}  // namespace traverse::test
