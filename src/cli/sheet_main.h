#pragma once
// traverse-sheet as a function: tests run it in the process.

#include <istream>
#include <ostream>
#include <string>
#include <vector>

#include "cli/sheet_output.h"

namespace traverse {

constexpr int kExitOk = 0;
constexpr int kExitFailure = 2;  // field book, computation or output
constexpr int kExitUsage = 64;

// The progress line appears from this many stations on, on a terminal only.
constexpr std::size_t kProgressStations = 100000;

// args without the program name; `in` is read for the input "-", the text
// table goes to `out` without -o. `terminal`: err is a terminal.
int SheetMainWith(const std::vector<std::string>& args, std::istream& in, std::ostream& out,
                  std::ostream& err, const PdfWriter& pdf, const XlsxWriter& xlsx, bool terminal);
// The same with the workbook library's writer.
inline int SheetMain(const std::vector<std::string>& args, std::istream& in, std::ostream& out,
                     std::ostream& err, const PdfWriter& pdf, bool terminal) {
  return SheetMainWith(args, in, out, err, pdf, WriteXlsxSheet, terminal);
}

}  // namespace traverse
