#include "cli/sheet_main.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <iostream>
#include <new>

#include "base/number_text.h"
#include "base/run_failure.h"
#include "book/field_book.h"
#include "book/job.h"
#include "book/job_checks.h"
#include "cli/command_line.h"
#include "sheet/cass_dat.h"
#include "sheet/dxf_sketch.h"
#include "sheet/html_sheet.h"
#include "sheet/job_document.h"
#include "sheet/job_sheet.h"
#include "sheet/job_sketch.h"
#include "sheet/sheet_document.h"
#include "sheet/svg_sketch.h"
#include "sheet/text_sheet.h"
#include "xlsx/xlsx_sheet.h"

namespace traverse {
namespace {

constexpr const char* kProgram = "traverse-sheet：";

// One line on a terminal, rewritten at most ten times a second.
class ProgressLine {
 public:
  ProgressLine(std::ostream& err, bool terminal) : err_(err), terminal_(terminal) {}
  ~ProgressLine() { Clear(); }

  void Show(const std::string& text) {
    if (!terminal_) return;
    const auto now = std::chrono::steady_clock::now();
    if (shown_ && now - last_ < std::chrono::milliseconds(100)) return;
    last_ = now;
    shown_ = true;
    err_ << "\r\033[K" << text << std::flush;
  }

  void Clear() {
    if (!shown_) return;
    err_ << "\r\033[K" << std::flush;
    shown_ = false;
  }

 private:
  std::ostream& err_;
  bool terminal_;
  bool shown_ = false;
  std::chrono::steady_clock::time_point last_;
};

std::string Percent(std::size_t done, std::size_t total) {
  return GeneralText(total == 0 ? 100.0 : static_cast<double>(done * 100 / total)) + "%";
}

std::string OpenReason(int error) {
  switch (error) {
    case ENOENT: return "文件不存在";
    case EACCES:
    case EPERM: return "没有读取权限";
    default: return "系统错误 " + GeneralText(error);
  }
}

FieldBook Read(const CommandLine& line, std::istream& in, ProgressLine& progress) {
  const ReadProgress report = [&](std::size_t bytes, std::size_t stations) {
    if (stations < kProgressStations) return;
    progress.Show("读取外业记录簿：已读 " + GeneralText(static_cast<double>(stations)) +
                  " 个测站（" + GeneralText(static_cast<double>(bytes >> 20)) + " MB）");
  };
  if (line.input == "-") return ReadFieldBook(in, line.input, report, 0, line.encoding);
  struct stat st {};
  if (stat(line.input.c_str(), &st) != 0) {
    throw FieldBookError("无法打开输入文件 " + line.input + "：" + OpenReason(errno) + "。");
  }
  if (S_ISDIR(st.st_mode)) throw FieldBookError("输入文件 " + line.input + " 是一个目录。");
  std::ifstream file(line.input, std::ios::binary);
  if (!file) throw FieldBookError("无法打开输入文件 " + line.input + "：" + OpenReason(errno) + "。");
  return ReadFieldBook(file, line.input, report, S_ISREG(st.st_mode) ? static_cast<std::size_t>(st.st_size) : 0,
                       line.encoding);
}

// A book of known points and traverses: its document (each traverse's sheet,
// the 控制点成果表, the sketch) in every format a traverse has; the CSV and
// JSON keep the job's own schema, the .dat and .dxf are the job's files.
int RunJob(const CommandLine& line, const FieldBook& book, const std::vector<OutputTarget>& targets,
           const DocumentWriters& documents, std::ostream& out, std::ostream& err) {
  std::size_t sides = 0;
  for (const FieldBookTraverse& t : book.traverses) sides += t.stations.empty() ? 0 : t.stations.size() - 1;
  for (const OutputTarget& t : targets) {
    const OutputFormat format = t.output.format;
    if ((format == OutputFormat::kPdf && !documents.pdf) || (format == OutputFormat::kXlsx && !documents.xlsx)) {
      err << kProgram << "这个版本的 traverse-sheet 不能写出多条导线或已知点坐标的记录簿的 " << t.output.path
          << "；请改用 .html 或 .txt。\n";
      return kExitFailure;
    }
    // The printed forms hold the sides of all traverses together.
    if (format == OutputFormat::kPdf || format == OutputFormat::kXlsx) {
      const std::size_t most = RowOf(format).max_sides;
      if (sides > most) {
        err << kProgram << CapacityMessage(format, most, sides) << "\n";
        return kExitFailure;
      }
    }
  }
  // The book's own settings (`grade,二级`) count as they do for one traverse.
  std::vector<std::string> overridden;
  const SheetOptions options = OptionsWithBook(line.options, book.settings, &overridden);
  Job job = ComputeJob(book, options.heights);
  for (const JobTraverse& t : job.traverses) {
    for (const std::string& warning : t.warnings) err << kProgram << "警告：" << warning << "\n";
    if (!t.heights_failure.empty()) err << kProgram << "警告：" << t.title << "：" << t.heights_failure << "\n";
  }
  for (const std::string& warning : job.warnings) err << kProgram << "警告：" << warning << "\n";
  for (const std::string& sentence : overridden) err << kProgram << sentence << "。\n";
  const JobTextOptions scale{options.grade, options.map_scale, options.alpha, options.concealed};
  CheckJob(job, options);
  if (options.grade) {
    for (ControlPointRow& row : job.control) {
      if (row.remark.empty()) row.grade = LimitsOf(*options.grade).name;
    }
  }
  const SheetDocument document = BuildJobDocument(job, scale);
  if (line.outputs.empty()) {
    WriteTextDocument(document, out);
    out.flush();
    if (!out) {
      err << kProgram << "无法写出到标准输出。\n";
      return kExitFailure;
    }
    return kExitOk;
  }
  WriteJobOutputs(
      targets,
      [&](OutputFormat format, std::ostream& stream) {
        switch (format) {
          case OutputFormat::kCsv: WriteJobCsv(job, stream); return;
          case OutputFormat::kJson: WriteJobJson(job, stream, scale); return;
          case OutputFormat::kCassDat: WriteCassDat(job.control, stream); return;
          case OutputFormat::kCassDatUtf8: WriteCassDat(job.control, stream, CassEncoding::kUtf8); return;
          case OutputFormat::kDxf: WriteDxfSketch(JobSketch(job), stream); return;
          case OutputFormat::kSvg: WriteSvgSketch(DrawJobSketch(job), stream); return;
          case OutputFormat::kHtml: WriteHtmlDocument(document, stream); return;
          default: WriteTextDocument(document, stream); return;
        }
      },
      [&](const std::string& message) { err << kProgram << message << "…\n" << std::flush; },
      [&](OutputFormat format, const std::string& path, const std::string& shown_as) {
        if (format == OutputFormat::kPdf) documents.pdf(document, path, shown_as);
        else documents.xlsx(document, path);
      });
  return kExitOk;
}

int Run(const CommandLine& line, std::istream& in, std::ostream& out, std::ostream& err,
        const PdfWriter& pdf, const XlsxWriter& xlsx, const DocumentWriters& documents, ProgressLine& progress) {
  for (const Output& output : line.outputs) {
    if (output.format != OutputFormat::kPdf) continue;
    if (!pdf) {
      err << kProgram << "这个版本的 traverse-sheet 构建时没有 Qt，不能写出 PDF 文件 "
          << output.path << "；请改用 .html 或 .txt。\n";
      return kExitFailure;
    }
  }
  // Before the field book is read: a refusal costs nothing and writes nothing.
  const std::vector<OutputTarget> targets =
      ResolveOutputs(line.outputs, line.input == "-" ? std::string() : line.input,
                     line.input == "-" && &in == &std::cin ? STDIN_FILENO : -1);
  FieldBook book = Read(line, in, progress);
  if (book.IsJob()) return RunJob(line, book, targets, documents, out, err);
  const std::size_t stations = book.stations.size();
  // Before the table is computed, let alone formatted for the other outputs.
  for (const Output& output : line.outputs) {
    // The PDF writer, a layer above, may say what its pages take.
    const std::size_t most = output.format == OutputFormat::kPdf ? pdf.max_sides() : RowOf(output.format).max_sides;
    if (stations - 1 <= most) continue;
    progress.Clear();
    err << kProgram << CapacityMessage(output.format, most, stations - 1) << "\n";
    return kExitFailure;
  }
  if (stations > kProgressStations) progress.Show("计算中…");
  const std::string encodingNote = book.encoding_note;
  SheetTable table = ComputeSheet(std::move(book), line.options);
  // A guess between two encodings is said where the sheet's readers look.
  if (!encodingNote.empty()) table.notes.warnings.insert(table.notes.warnings.begin(), encodingNote);
  if (!table.notes.warnings.empty()) progress.Clear();
  for (const std::string& warning : table.notes.warnings) err << kProgram << "警告：" << warning << "\n";
  if (!table.rigorous_failure.empty()) {
    progress.Clear();
    err << kProgram << table.rigorous_failure << "（近似平差的计算表照常写出）\n";
  }
  const bool showProgress = stations > kProgressStations;
  if (line.outputs.empty()) {
    WriteTextSheet(table, out);
    out.flush();
    if (!out) {
      err << kProgram << "无法写出到标准输出。\n";
      return kExitFailure;
    }
    return kExitOk;
  }
  const OutputProgress outputProgress = [&](const std::string& path) -> WriteProgress {
    if (!showProgress) return nullptr;
    return [&progress, path](std::size_t done, std::size_t total) {
      progress.Show("写出 " + path + "：" + Percent(done, total));
    };
  };
  const OutputWaiting waiting = [&](const std::string& message) {
    progress.Clear();
    err << kProgram << message << "…\n" << std::flush;
  };
  WriteOutputsWith(table, targets, pdf, xlsx, outputProgress, waiting);
  return kExitOk;
}

}  // namespace

int SheetMainWith(const std::vector<std::string>& args, std::istream& in, std::ostream& out,
                  std::ostream& err, const PdfWriter& pdf, const XlsxWriter& xlsx, bool terminal,
                  const DocumentWriters& documents) {
  CommandLine line;
  try {
    line = ParseCommandLine(args);
  } catch (const UsageError& e) {
    err << kProgram << e.what() << "\n" << UsageLine() << "\n详见 traverse-sheet --help。\n";
    return kExitUsage;
  }
  if (line.help) {
    out << HelpText() << std::flush;
    return kExitOk;
  }
  ProgressLine progress(err, terminal);
  try {
    return Run(line, in, out, err, pdf, xlsx, documents, progress);
  } catch (const FieldBookError& e) {
    progress.Clear();
    err << kProgram << e.what() << "\n";
  } catch (const RunFailure& e) {
    progress.Clear();
    err << kProgram << e.reason() << "\n";
  } catch (const OutputError& e) {
    progress.Clear();
    err << kProgram << e.what() << "\n";
  } catch (const std::bad_alloc&) {
    progress.Clear();
    err << kProgram << OutOfMemory().reason() << "\n";
  } catch (const std::exception&) {
    progress.Clear();
    err << kProgram << InternalFailure().reason() << "\n";
  }
  return kExitFailure;
}

}  // namespace traverse
