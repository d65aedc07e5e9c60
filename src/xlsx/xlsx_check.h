#pragma once
// A written workbook read back: libxlsxwriter builds each part in a temporary
// file and ignores that file's write errors, so on a full disk or past a file
// size limit it closes a valid zip of cut parts with success. This check
// finds such a part before the workbook replaces anything.

#include <string>

namespace traverse {

// "" when every part of the .xlsx at `path` is whole (the zip's directory at
// its end, each part inflating to its recorded size and CRC, each XML part
// closing the element it opens); else what is wrong, in Chinese.
std::string WorkbookFault(const std::string& path);

}  // namespace traverse
