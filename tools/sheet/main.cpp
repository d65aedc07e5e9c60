// traverse-sheet: the computation table of a field book; see --help.
#include <unistd.h>

#include <iostream>
#include <string>
#include <vector>

#include "cli/sheet_main.h"
#ifdef TRAVERSE_SHEET_PDF
#include "pdf/pdf_sheet.h"
#endif

int main(int argc, char** argv) {
  std::ios::sync_with_stdio(false);
  const std::vector<std::string> args(argv + 1, argv + argc);
  traverse::PdfWriter pdf;
#ifdef TRAVERSE_SHEET_PDF
  pdf = traverse::PdfWriter(
      [](const traverse::SheetTable& table, const std::string& path) {
        traverse::WritePdfSheet(table, path);
      },
      traverse::kPdfMaxSides);
#endif
  return traverse::SheetMain(args, std::cin, std::cout, std::cerr, pdf, isatty(2) == 1);
}
