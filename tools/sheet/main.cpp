// traverse-sheet: the computation table of a field book; see --help.
//
// Built twice from this file: traverse-sheet without Qt and without the
// workbook library, and traverse-sheet-pdf with both. Only a run that asks
// for a PDF or an .xlsx needs them (Qt; libxlsxwriter brings libcrypto, whose
// relocations alone were two thirds of a start), so traverse-sheet hands such
// a run over whole to the other program (exec, the same arguments and
// standard streams): every other run starts without loading them, and the
// handed-over run keeps the one program's all-or-nothing outputs, exit status
// and signals.
#include <limits.h>
#include <unistd.h>

#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "cli/command_line.h"
#include "cli/sheet_main.h"
#include "pdf/pdf_sheet.h"  // the page limit only; no Qt behind it here

namespace {

#ifdef TRAVERSE_SHEET_PDF_FROM_BIN
// Beside this program in a build tree; in an installation, the private
// program directory relative to the one of the programs.
std::string PdfProgram() {
  char self[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return std::string();
  const std::string path(self, static_cast<std::size_t>(n));
  const std::string dir = path.substr(0, path.rfind('/') + 1);
  for (const std::string& candidate :
       {dir + "traverse-sheet-pdf", dir + TRAVERSE_SHEET_PDF_FROM_BIN "/traverse-sheet-pdf"}) {
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return std::string();
}

bool AsksForPdfOrXlsx(const std::vector<std::string>& args) {
  try {
    for (const traverse::Output& o : traverse::ParseCommandLine(args).outputs) {
      if (o.format == traverse::OutputFormat::kPdf || o.format == traverse::OutputFormat::kXlsx) {
        return true;
      }
    }
  } catch (const traverse::UsageError&) {
    // SheetMain says what is wrong.
  }
  return false;
}
#endif

}  // namespace

int main(int argc, char** argv) {
  std::ios::sync_with_stdio(false);
  const std::vector<std::string> args(argv + 1, argv + argc);
  traverse::PdfWriter pdf;
  traverse::DocumentWriters documents;
#ifdef TRAVERSE_SHEET_PDF_FROM_BIN
  // Nothing here names the library's workbook writer, so it is not linked.
  // Reached only when traverse-sheet-pdf could not be started.
  const traverse::XlsxWriter xlsx = [](const traverse::SheetTable&, const std::string&) {
    throw std::runtime_error("找不到写出 .xlsx 的程序 traverse-sheet-pdf（安装不完整）");
  };
  documents.xlsx = [](const traverse::SheetDocument&, const std::string&) {
    throw std::runtime_error("找不到写出 .xlsx 的程序 traverse-sheet-pdf（安装不完整）");
  };
#else
  const traverse::XlsxWriter xlsx = traverse::WriteXlsxSheet;
  documents.xlsx = traverse::WriteXlsxDocument;
#endif
#ifdef TRAVERSE_SHEET_PDF
  pdf = traverse::PdfWriter(
      [](const traverse::SheetTable& table, const std::string& path, const std::string& shown_as) {
        traverse::WritePdfSheet(table, path, shown_as);
      },
      traverse::kPdfMaxSides);
  documents.pdf = [](const traverse::SheetDocument& document, const std::string& path, const std::string& shown_as) {
    traverse::WritePdfDocument(document, path, shown_as);
  };
#elif defined(TRAVERSE_SHEET_PDF_FROM_BIN)
  if (AsksForPdfOrXlsx(args)) {
    const std::string program = PdfProgram();
    if (!program.empty()) {
      argv[0] = const_cast<char*>(program.c_str());
      execv(program.c_str(), argv);
    }
    // Not installed, or it cannot be started: the run fails at the PDF with
    // exit 2 and leaves every old output as it was.
    const std::string missing = program.empty() ? "traverse-sheet-pdf" : program;
    pdf = traverse::PdfWriter(
        [missing](const traverse::SheetTable&, const std::string&) {
          throw traverse::OutputError("找不到写出 PDF 的程序 " + missing + "（安装不完整）");
        },
        traverse::kPdfMaxSides);
    documents.pdf = [missing](const traverse::SheetDocument&, const std::string&, const std::string&) {
      throw traverse::OutputError("找不到写出 PDF 的程序 " + missing + "（安装不完整）");
    };
  }
#endif
  return traverse::SheetMainWith(args, std::cin, std::cout, std::cerr, pdf, xlsx, isatty(2) == 1, documents);
}
