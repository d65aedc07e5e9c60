#pragma once
// Output files by extension, each written whole to a temporary file beside it
// and renamed over the output only when every output is complete.

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "book/sheet_table.h"
#include "sheet/text_sheet.h"

namespace traverse {

enum class OutputFormat { kText, kCsv, kJson, kSvg, kHtml, kPdf };

// By the extension, any case: .txt .csv .json .svg .html/.htm .pdf.
std::optional<OutputFormat> FormatOfPath(std::string_view path);

// The PDF writer lives in a Qt layer above this one; a build without Qt has
// none and passes an empty function.
using PdfWriter = std::function<void(const SheetTable&, const std::string& path)>;

// An output that could not be written; nothing was renamed over any output.
class OutputError : public std::runtime_error {
 public:
  explicit OutputError(const std::string& message) : std::runtime_error(message) {}
};

// Called with the output path when a writer starts, for the progress line.
using OutputProgress = std::function<WriteProgress(const std::string& path)>;

// Writes every output or none: on failure the temporary files are removed and
// OutputError says which output failed and why.
void WriteOutputs(const SheetTable& table, const std::vector<std::string>& paths,
                  const PdfWriter& pdf, const OutputProgress& progress = nullptr);

// The writer for a stream format (not PDF) into `out`.
void WriteFormat(const SheetTable& table, OutputFormat format, std::ostream& out,
                 const WriteProgress& progress = nullptr);

}  // namespace traverse
