#pragma once
// Output files, each of the format its extension names, written whole to a
// temporary file beside it and renamed over the output only when every output
// is complete.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "book/sheet_table.h"
#include "sheet/output_formats.h"  // the formats by extension, their writers and capacity
#include "sheet/text_sheet.h"
#include "xlsx/xlsx_sheet.h"

namespace traverse {

// An output as the command line resolved it: nothing downstream looks at the
// extension again.
struct Output {
  std::string path;
  OutputFormat format;
  bool operator==(const Output& o) const { return path == o.path && format == o.format; }
};

// The PDF writer lives in a Qt layer above this one; a build without Qt has
// none. max_sides: the largest N its pages take, checked right after reading.
// It writes `path` (a temporary file) and names `shown_as`, the output the
// user asked for, in its messages; a writer that names no file may take two
// arguments.
struct PdfWriter {
  using Write =
      std::function<void(const SheetTable&, const std::string& path, const std::string& shown_as)>;
  PdfWriter() = default;
  PdfWriter(std::nullptr_t) {}  // NOLINT: no PDF, as with a default one
  template <class F, class = std::enable_if_t<
                         std::is_invocable_v<F&, const SheetTable&, const std::string&, const std::string&> ||
                         std::is_invocable_v<F&, const SheetTable&, const std::string&>>>
  PdfWriter(F write, std::size_t max_sides = SIZE_MAX)  // NOLINT: a lambda is a writer
      : write_(Adapt(std::move(write))), max_sides_(max_sides) {}

  explicit operator bool() const { return static_cast<bool>(write_); }
  void operator()(const SheetTable& table, const std::string& path, const std::string& shown_as) const {
    write_(table, path, shown_as);
  }
  std::size_t max_sides() const { return max_sides_; }

 private:
  template <class F>
  static Write Adapt(F write) {
    if constexpr (std::is_invocable_v<F&, const SheetTable&, const std::string&, const std::string&>) {
      return write;
    } else {
      return [write](const SheetTable& table, const std::string& path, const std::string&) {
        write(table, path);
      };
    }
  }

  Write write_;
  std::size_t max_sides_ = SIZE_MAX;
};

// A message as one sentence: the clause and its full stop, once, also where
// the clause ends in a quoted message that has its own.
std::string AsSentence(const std::string& clause);

// The .xlsx writer, passed in as the PDF's is: traverse-sheet passes one of
// its own so that it never links the workbook library, whose loading would
// cost every start. A thrown std::runtime_error names what failed.
using XlsxWriter = std::function<void(const SheetTable&, const std::string& path)>;

// An output that could not be written; nothing was renamed over any output.
// what() is one sentence, as every front end shows it.
class OutputError : public std::runtime_error {
 public:
  explicit OutputError(const std::string& clause) : std::runtime_error(AsSentence(clause)) {}
};

// Called with the output path when a writer starts, for the progress line.
using OutputProgress = std::function<WriteProgress(const std::string& path)>;
// Called once with a message when another run holds the outputs' lock and
// this one waits for it.
using OutputWaiting = std::function<void(const std::string& message)>;

// Where an output really goes: through symbolic links to the file they name,
// in the directory that holds it. Checked before the field book is read.
struct OutputTarget {
  Output output;
  std::string target;      // the path written: the link's target or the output
  std::string directory;   // the target's directory, "." for a bare name
  std::string name;        // the target's name in it
  bool exists = false;     // an old file is there: its mode and owner are kept
  unsigned mode = 0;       // permission bits of the old file
  unsigned uid = 0, gid = 0;
  unsigned long long dir_device = 0, dir_inode = 0;
};

// Resolves every output and refuses, before anything is written, an output
// that is the input (the same file by device and inode, also through a link),
// two outputs that are one file (`t.csv` and `./t.csv`), a directory or a
// device at an output path. `input` is empty for standard input;
// `input_descriptor`, when not -1, is the descriptor the input is read from
// (standard input redirected from a file), compared the same way. A symbolic
// link is followed only as the kernel's protected_symlinks would: in a
// sticky, world-writable directory (/tmp) only a link of the user or of the
// directory's owner. Throws OutputError.
std::vector<OutputTarget> ResolveOutputs(const std::vector<Output>& outputs,
                                         const std::string& input, int input_descriptor = -1);

// Writes every output or none: each to a temporary file beside its target,
// then, with the output directories locked against another run doing the
// same, all renamed over their targets; a failure at any step restores what
// was replaced, removes the temporary files and throws OutputError naming the
// output and the reason. SIGINT, SIGTERM and SIGHUP while writing remove the
// temporary files and then end the process by the signal.
void WriteOutputsWith(const SheetTable& table, const std::vector<OutputTarget>& outputs,
                      const PdfWriter& pdf, const XlsxWriter& xlsx, const OutputProgress& progress,
                      const OutputWaiting& waiting);
// The same with the workbook library's writer.
inline void WriteOutputs(const SheetTable& table, const std::vector<OutputTarget>& outputs,
                         const PdfWriter& pdf, const OutputProgress& progress = nullptr,
                         const OutputWaiting& waiting = nullptr) {
  WriteOutputsWith(table, outputs, pdf, WriteXlsxSheet, progress, waiting);
}

// A job's outputs, all or none as above: each stream format by `write` into
// a stream, the PDF and the .xlsx by `file` into the temporary path (with the
// output's path for messages). Throws OutputError.
using JobStreamWrite = std::function<void(OutputFormat, std::ostream&)>;
using JobFileWrite = std::function<void(OutputFormat, const std::string& path, const std::string& shown_as)>;
void WriteJobOutputs(const std::vector<OutputTarget>& outputs, const JobStreamWrite& write,
                     const OutputWaiting& waiting = nullptr, const JobFileWrite& file = nullptr);

// The writers of a whole sheet document (a job's) to a file, passed in as
// the table's are: the PDF's from the Qt layer, none in a build without it.
struct SheetDocument;  // sheet/sheet_document.h
struct DocumentWriters {
  std::function<void(const SheetDocument&, const std::string& path, const std::string& shown_as)> pdf;
  std::function<void(const SheetDocument&, const std::string& path)> xlsx;
};

// The writer for a stream format (not PDF) into `out`.
void WriteFormat(const SheetTable& table, OutputFormat format, std::ostream& out,
                 const WriteProgress& progress = nullptr);

}  // namespace traverse
