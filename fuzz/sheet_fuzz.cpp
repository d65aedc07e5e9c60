// Arbitrary bytes as a field book, end to end as traverse-sheet takes it: the
// reader, the table and the least squares, then every stream writer into
// memory and the .xlsx writer into a scratch directory. Only the reader's and
// the run's failures may escape; the JSON parses, every CSV record has the
// header's number of cells, every text is UTF-8 and none shows a number as
// nan or inf; the workbook is a zip archive, or its failure a Chinese
// sentence. The PDF needs Qt, which the fuzz build has not.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <string_view>

#include <unistd.h>

#include <nlohmann/json.hpp>

#include "base/run_failure.h"
#include "book/field_book.h"
#include "book/sheet_table.h"
#include "cli/sheet_output.h"
#include "xlsx/xlsx_sheet.h"

namespace {

using namespace traverse;

[[noreturn]] void Fail(const char* property, std::string_view detail) {
  std::fprintf(stderr, "property broken: %s\n  %.*s\n", property,
               static_cast<int>(std::min<std::size_t>(detail.size(), 400)), detail.data());
  std::abort();
}

// Strict: no overlong forms, no surrogates, nothing above U+10FFFF.
bool IsValidUtf8(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    const std::size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
    if (len == 0 || i + len > s.size()) return false;
    std::uint32_t cp = len == 1 ? c : c & (0x7F >> len);
    for (std::size_t j = 1; j < len; ++j) {
      const unsigned char d = static_cast<unsigned char>(s[i + j]);
      if ((d & 0xC0) != 0x80) return false;
      cp = cp << 6 | (d & 0x3F);
    }
    static constexpr std::uint32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < kLeast[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += len;
  }
  return true;
}

// Records of an RFC 4180 text: cells per record, quotes doubled inside.
std::vector<std::size_t> CsvRecordWidths(std::string_view csv) {
  std::vector<std::size_t> widths;
  std::size_t cells = 1;
  bool quoted = false;
  for (std::size_t i = 0; i < csv.size(); ++i) {
    const char c = csv[i];
    if (quoted) {
      if (c == '"') {
        if (i + 1 < csv.size() && csv[i + 1] == '"') {
          ++i;
        } else {
          quoted = false;
        }
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      ++cells;
    } else if (c == '\n') {
      widths.push_back(cells);
      cells = 1;
    }
  }
  if (quoted) Fail("a CSV quote is never closed", csv.substr(csv.size() > 200 ? csv.size() - 200 : 0));
  return widths;
}

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// "nan" or "inf" as a word of its own: a number no writer may show. Only
// checked when the book itself has neither, since a point name may.
void RequireNoNonFinite(const std::string& text, const char* format) {
  const std::string lower = Lower(text);
  for (const char* word : {"nan", "inf"}) {
    for (std::size_t at = lower.find(word); at != std::string::npos; at = lower.find(word, at + 1)) {
      const auto letter = [&](std::size_t i) {
        return i < lower.size() && ((lower[i] >= 'a' && lower[i] <= 'z') || lower[i] == '_');
      };
      if ((at == 0 || !letter(at - 1)) && !letter(at + 3)) {
        Fail(format, std::string_view(text).substr(at > 80 ? at - 80 : 0, 200));
      }
    }
  }
}

// One scratch directory for the whole run, removed at exit.
const std::string& ScratchWorkbook() {
  static const std::string path = [] {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/fuzz-sheet-XXXXXX";
    if (!mkdtemp(pattern.data())) Fail("no scratch directory", pattern);
    static std::string directory = pattern;
    std::atexit([] { rmdir(directory.c_str()); });
    return pattern + "/sheet.xlsx";
  }();
  return path;
}

void RequireWorkbook(const SheetTable& table) {
  const std::string& path = ScratchWorkbook();
  try {
    WriteXlsxSheet(table, path);
  } catch (const std::runtime_error& e) {
    const std::string_view message = e.what();
    const bool chinese = std::any_of(message.begin(), message.end(), [](char c) { return (c & 0x80) != 0; });
    if (!IsValidUtf8(message) || !chinese) Fail("the workbook's failure is not a Chinese sentence", message);
    std::remove(path.c_str());
    return;
  }
  char magic[4] = {};
  std::FILE* f = std::fopen(path.c_str(), "rb");
  const std::size_t got = f ? std::fread(magic, 1, sizeof magic, f) : 0;
  if (f) std::fclose(f);
  std::remove(path.c_str());
  if (got != 4 || std::string_view(magic, 4) != std::string_view("PK\x03\x04", 4)) {
    Fail("the workbook is not a zip archive", path);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  // Options vary with the input's length, so every grade's verdict is met.
  SheetOptions options;
  const auto& grades = GradeTable();
  if (size % (grades.size() + 1) < grades.size()) options.grade = grades[size % (grades.size() + 1)].grade;
  options.blunders = size % 2 == 0;
  SheetTable table;
  try {
    std::istringstream in(bytes);
    table = ComputeSheet(ReadFieldBook(in, "fuzz.csv"), options);
  } catch (const FieldBookError&) {
    return 0;
  } catch (const RunFailure&) {
    return 0;
  }
  // A workbook takes some 2 ms under the sanitizers, twice the rest: one
  // input in four keeps the target's pace.
  if (size % 4 == 1 && table.points.size() - 1 <= kXlsxMaxSides) RequireWorkbook(table);
  const bool bookSaysNanOrInf = Lower(bytes).find("nan") != std::string::npos ||
                                Lower(bytes).find("inf") != std::string::npos;
  for (const FormatRow& row : FormatTable()) {
    // The PDF and the workbook are files of their own, not streams.
    if (row.format == OutputFormat::kPdf || row.format == OutputFormat::kXlsx) continue;
    // The CASS file and the DXF are in Chinese Windows' code page, not UTF-8;
    // a name they cannot hold is refused, as the command line says.
    if (row.format == OutputFormat::kCassDat || row.format == OutputFormat::kDxf) {
      std::ostringstream other;
      try {
        WriteFormat(table, row.format, other);
      } catch (const std::runtime_error&) {
      }
      continue;
    }
    std::ostringstream out;
    WriteFormat(table, row.format, out);
    const std::string text = out.str();
    if (!IsValidUtf8(text)) Fail("an output is not UTF-8", row.extension);
    if (!bookSaysNanOrInf) RequireNoNonFinite(text, row.extension);
    if (row.format == OutputFormat::kJson) {
      if (!nlohmann::json::accept(text)) Fail("the JSON does not parse", text);
    }
    if (row.format == OutputFormat::kCsv) {
      const std::vector<std::size_t> widths = CsvRecordWidths(text);
      if (widths.size() != table.points.size() + 1) Fail("a CSV record per point and a header", text);
      for (const std::size_t w : widths) {
        if (w != widths.front()) Fail("the CSV is not rectangular", text);
      }
    }
  }
  return 0;
}
