#pragma once
// traverse-sheet as a function: tests run it in the process.

#include <istream>
#include <ostream>
#include <string>
#include <vector>

#include "cli/exit_codes.h"
#include "cli/sheet_output.h"

namespace traverse {

// args without the program name; `in` is read for the input "-", the text
// table goes to `out` without -o. `terminal`: err is a terminal.
// `documents` write a job's PDF and .xlsx.
int SheetMainWith(const std::vector<std::string>& args, std::istream& in, std::ostream& out,
                  std::ostream& err, const PdfWriter& pdf, const XlsxWriter& xlsx, bool terminal,
                  const DocumentWriters& documents = {});
// The same with the workbook library's writer.
inline int SheetMain(const std::vector<std::string>& args, std::istream& in, std::ostream& out,
                     std::ostream& err, const PdfWriter& pdf, bool terminal) {
  return SheetMainWith(args, in, out, err, pdf, WriteXlsxSheet, terminal, {nullptr, WriteXlsxDocument});
}

}  // namespace traverse
