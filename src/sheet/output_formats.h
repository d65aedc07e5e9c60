#pragma once
// The formats a sheet is written in, one row each: the command line's -o
// check and help, the capacity checks and the book window's export list all
// read this table, so a new format is one row (and its writer).

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace traverse {

enum class OutputFormat { kText, kCsv, kJson, kSvg, kHtml, kPdf, kXlsx, kCassDat, kDxf,
                          kCassDatUtf8 /* .dat under --encoding utf-8: the .dat row's */ };

// How a format is written: into a stream (sheet/), into a file of its own by
// libxlsxwriter, or into a file by Qt's painter (pdf/, above this layer).
enum class WriterKind { kStream, kXlsxFile, kQtFile };

// The most sides each printed form takes: beyond them the PDF would run to
// thousands of pages and the workbook outgrow memory (every cell is held until
// the file is closed). The stream formats take any size.
constexpr std::size_t kPdfMaxSides = 10000;
constexpr std::size_t kXlsxMaxSides = 50000;

struct FormatRow {
  OutputFormat format;
  const char* extension;  // ".txt"
  const char* also;       // another extension of the same format, or ""
  const char* help;       // what the file holds, Chinese (--help)
  const char* dialog;     // the file type as a save dialog names it: "PDF 计算表"
  WriterKind writer;
  std::size_t max_sides;  // SIZE_MAX: any
  const char* instead;    // the formats to suggest beyond max_sides
};
const std::array<FormatRow, 9>& FormatTable();
const FormatRow& RowOf(OutputFormat format);

// By the extension, any case.
std::optional<OutputFormat> FormatOfPath(std::string_view path);

// "PDF 计算表最多容纳 10000 条边，这本外业记录簿有 10001 条；请改用 .html、.csv 或 .txt。"
std::string CapacityMessage(OutputFormat format, std::size_t max_sides, std::size_t sides);

// A save dialog's filter list: "PDF 计算表 (*.pdf);;网页计算表 (*.html *.htm);;…".
std::string DialogFilters();

}  // namespace traverse
