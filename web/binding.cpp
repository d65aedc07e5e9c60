// The page's way into the core: one request in (JSON, and a file's bytes when
// there is one), one text out. The page never computes; every number, message
// and sheet it shows comes from here, so they are the command line's.
//
// Requests ({"op": …}):
//   open      bytes of a field book, "name" → {"book": …, "refused": "…"}
//             (and "job": true for a book of known points and traverses,
//             which the grid does not hold: "job" and its bytes then go
//             with every request)
//             or {"error": "…"} (the reader's message with its place)
//   evaluate  "book" (and the bytes of the file while unedited), or "edits"
//             to the book of the last evaluate (see ApplyEdits) → {"issues", "warnings", "suspects": [{row, column, message, place}],
//             "failure", "html", "tables"} (html when the book computes; a
//             job's answer has its "svg" too). The html is the sheet without
//             its sketch and
//             with the bodies of its long tables left empty: "tables" lists
//             those as {"index" (among the page's table.sheet), "rows"},
//             and the page asks for the rows it shows:
//   rows      "table" (its "index"), "from", "to" → the <tr> lines of rows
//             [from, to) of that table in the last evaluated sheet
//   sheet     → the last evaluated sheet's whole HTML (for printing)
//   sketch    → the last evaluated sheet's SVG sketch
//   export    "book", "format" (".txt", ".csv", ".json", ".html", ".svg", ".dat" or
//             "book" for the field book itself) → the file's text. With the
//             bytes of an unedited file it is traverse-sheet's output for that
//             file, the reader's places and encoding included.
//   paste-heights  a block for a height grid (web/height_binding.h)
// A book is {"known": [6], "grade", "sigma_angle", "sigma_distance",
// "map_scale", "blunders", "right", "head": [comments],
// "rows": [[name, angle, side, remark, [comments]]], "heights": {…}} (the
// 高程观测 section, web/height_binding.h).

#include <errno.h>
#include <pthread.h>

#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cstring>
#include <exception>
#include <memory>
#include <sstream>
#include <ostream>
#include <stdexcept>
#include <streambuf>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "book/field_book.h"
#include "book/grades.h"
#include "book/job.h"
#include "book/job_checks.h"
#include "book/settings.h"
#include "book/sheet_table.h"
#include "base/run_failure.h"
#include "cli/sheet_output.h"
#include "edit/edit_book.h"
#include "sheet/cass_dat.h"
#include "sheet/dxf_sketch.h"
#include "sheet/html_sheet.h"
#include "sheet/sheet_document.h"
#include "sheet/job_sheet.h"
#include "sheet/job_sketch.h"
#include "sheet/svg_sketch.h"
#include "xlsx/xlsx_sheet.h"

#include "gb18030_out.h"
#include "height_binding.h"

using nlohmann::json;

namespace traverse {

// libxlsxwriter is not built for the web; the page offers no .xlsx, and this
// says why should anything still ask for one.
void WriteXlsxSheet(const SheetTable&, const std::string&) {
  throw std::runtime_error("网页版不写 .xlsx：请导出 .csv，再用电子表格打开");
}

namespace {

std::string result;  // the last answer, read by the page through tv_result

// The book of the last evaluate, so that an edit sends only its cells: at ten
// thousand stations the whole book made into JSON and read back cost more
// than the computation. The page's book stays the one that counts; it sends
// it whole again whenever this one may differ (undo, a file opened, a failed
// request), and `kept_valid` is false until it has.
EditBook kept;
bool kept_valid = false;

// The last evaluated sheet, whose long tables' rows the page asks for as it
// scrolls: laying out all of them cost the browser seconds.
struct ShownSheet {
  std::unique_ptr<SheetTable> table;  // the document reads it
  SheetDocument document;
};
ShownSheet shown;

// A table of more rows than this goes to the page row by row on demand.
constexpr std::size_t kDrawnWhole = 200;

// An ostream that keeps what is written in blocks and joins them once at the
// end: an ostringstream's string is filled with zeros and copied at every
// growth, and a large export's string grows some twenty times.
class BlockSink : public std::streambuf {
 public:
  BlockSink() { NewBlock(); }
  // Everything written, in one string.
  std::string Take() {
    Close();
    std::size_t size = 0;
    for (const std::string& b : blocks_) size += b.size();
    std::string all;
    all.reserve(size);
    for (const std::string& b : blocks_) all += b;
    blocks_.clear();
    return all;
  }

 protected:
  int_type overflow(int_type c) override {
    Close();
    NewBlock();
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
      *pptr() = traits_type::to_char_type(c);
      pbump(1);
    }
    return traits_type::not_eof(c);
  }
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    if (n <= epptr() - pptr()) {
      std::memcpy(pptr(), s, static_cast<std::size_t>(n));
      pbump(static_cast<int>(n));
      return n;
    }
    Close();
    blocks_.emplace_back(s, static_cast<std::size_t>(n));
    NewBlock();
    return n;
  }

 private:
  static constexpr std::size_t kBlock = std::size_t{1} << 16;
  void NewBlock() {
    blocks_.emplace_back(kBlock, '\0');
    setp(blocks_.back().data(), blocks_.back().data() + kBlock);
  }
  // The open block cut to what was written into it.
  void Close() { blocks_.back().resize(static_cast<std::size_t>(pptr() - pbase())); }
  std::vector<std::string> blocks_;
};

// A computation's failure in the window's words without their last line,
// which tells how to start again in the window; traverse-sheet says it so.
std::string WithoutWindowAdvice(const std::string& message) { return message.substr(0, message.find('\n')); }

EditRow RowOf(const json& r) {
  EditRow row;
  for (std::size_t c = 0; c < kBookColumns && c < r.size(); ++c)
    if (r[c].is_string()) row.cells[c] = r[c].get<std::string>();
  if (r.size() > kBookColumns && r[kBookColumns].is_array())
    for (const json& line : r[kBookColumns]) row.comments.push_back(line.get<std::string>());
  return row;
}

EditBook BookOf(const json& j) {
  EditBook book;
  for (std::size_t i = 0; i < kKnownFields; ++i) book.known[i] = j.at("known").at(i).get<std::string>();
  // The page's fields by the settings table's keys; an empty one is unset.
  const auto take = [&](const char* field, const char* key) {
    const std::string text = j.value(field, "");
    if (!text.empty()) book.settings[key] = text;
  };
  take("grade", "grade");
  take("sigma_angle", "sigma-angle");
  take("sigma_distance", "sigma-distance");
  take("map_scale", "scale");
  if (j.value("blunders", false)) book.settings["blunders"] = "总是列出";
  book.angle_kind = j.value("right", false) ? AngleKind::kRight : AngleKind::kLeft;
  book.head_comments = j.value("head", std::vector<std::string>());
  std::vector<EditRow> rows;
  for (const json& r : j.at("rows")) rows.push_back(RowOf(r));
  book.rows = EditRows(std::move(rows));
  TakeHeightsJson(j, book);
  return book;
}

json JsonOf(const EditBook& book) {
  json rows = json::array();
  for (const EditRow& r : book.rows)
    rows.push_back({r.cells[0], r.cells[1], r.cells[2], r.cells[3], r.comments});
  return {{"known", book.known},
          {"grade", book.SettingOf("grade")},
          {"sigma_angle", book.SettingOf("sigma-angle")},
          {"sigma_distance", book.SettingOf("sigma-distance")},
          {"map_scale", book.SettingOf("scale")},
          {"blunders", !book.SettingOf("blunders").empty() && book.SettingOf("blunders") != "需要时列出"},
          {"right", book.angle_kind == AngleKind::kRight},
          {"head", book.head_comments},
          {"rows", rows},
          {"heights", HeightsJson(book)}};
}

const char* PlaceName(IssuePlace place) {
  switch (place) {
    case IssuePlace::kKnown: return "known";
    case IssuePlace::kSetting: return "setting";
    case IssuePlace::kCell: return "cell";
    case IssuePlace::kBook: return "book";
    case IssuePlace::kKnownPoint: return "known-point";
    case IssuePlace::kKnownHeight: return "known-height";
    case IssuePlace::kTrigCell: return "trig";
    case IssuePlace::kLevelCell: return "level";
  }
  return "book";
}

json IssuesOf(const std::vector<CellIssue>& issues) {
  json list = json::array();
  for (const CellIssue& i : issues) {
    list.push_back({{"place", PlaceName(i.place)}, {"row", i.row}, {"column", i.column}, {"message", i.message}});
    if (i.place == IssuePlace::kSetting) list.back()["key"] = std::string(Settings()[i.row].key);
  }
  return list;
}

// A book of known points and traverses (a job) is not held by the grid: the
// page shows and exports it from its file, as traverse-sheet computes it.
bool IsJobFile(const json& request, const std::string& bytes) {
  std::istringstream in(bytes);
  try {
    return ReadFieldBook(in, request.value("name", "记录簿")).IsJob();
  } catch (const FieldBookError&) {
    return false;
  }
}

std::string Open(const json& request, const std::string& bytes) {
  std::istringstream in(bytes);
  std::string refused;
  try {
    const EditBook book = ReadEditBook(in, request.value("name", "记录簿"), &refused);
    // The edit layer holds a job now; the page still shows it from its file.
    if (book.job) return json{{"book", JsonOf(EditBook())}, {"refused", ""}, {"job", true}}.dump();
    return json{{"book", JsonOf(book)}, {"refused", refused}}.dump();
  } catch (const FieldBookError& e) {
    if (IsJobFile(request, bytes)) return json{{"book", JsonOf(EditBook())}, {"refused", ""}, {"job", true}}.dump();
    return json{{"error", e.what()}}.dump();
  }
}

// The job of a file with the page's settings over the book's rows, as
// traverse-sheet's options over them.
struct JobOfFile {
  Job job;
  JobTextOptions options;
};

JobOfFile ComputeJobOf(const json& request, const std::string& bytes) {
  std::istringstream in(bytes);
  const FieldBook book = ReadFieldBook(in, request.value("name", "记录簿"));
  const SheetOptions options = OptionsWithBook(OptionsOf(BookOf(request.at("book"))), book.settings, nullptr);
  JobOfFile r{ComputeJob(book, options.heights), {options.grade, options.map_scale, options.alpha, options.concealed}};
  CheckJob(r.job, options);
  if (options.grade) {
    for (ControlPointRow& row : r.job.control) {
      if (row.remark.empty()) row.grade = LimitsOf(*options.grade).name;
    }
  }
  return r;
}

std::string EvaluateJob(const json& request, const std::string& bytes) {
  shown = ShownSheet();
  const JobOfFile j = ComputeJobOf(request, bytes);
  std::ostringstream html, svg;
  WriteJobHtml(j.job, html, j.options);
  WriteSvgSketch(DrawJobSketch(j.job), svg);
  json warnings = json::array();
  for (const JobTraverse& t : j.job.traverses) {
    for (const std::string& w : t.warnings) warnings.push_back({{"place", "book"}, {"row", 0}, {"column", 0}, {"message", w}});
  }
  return json{{"issues", json::array()}, {"warnings", warnings}, {"suspects", json::array()}, {"failure", ""},
              {"html", html.str()}, {"svg", svg.str()}, {"job", true}}
      .dump();
}

// traverse-sheet's files of a job, in the formats a job has.
void ExportJob(const json& request, const std::string& bytes, OutputFormat format, std::ostream& out) {
  const JobOfFile j = ComputeJobOf(request, bytes);
  switch (format) {
    case OutputFormat::kCsv: WriteJobCsv(j.job, out); return;
    case OutputFormat::kJson: WriteJobJson(j.job, out, j.options); return;
    case OutputFormat::kCassDat: {
      std::ostringstream utf8;
      WriteCassDat(j.job.control, utf8, CassEncoding::kUtf8);
      out << Gb18030OfUtf8(utf8.str());
      return;
    }
    case OutputFormat::kDxf: WriteDxfSketch(JobSketch(j.job), out); return;
    case OutputFormat::kSvg: WriteSvgSketch(DrawJobSketch(j.job), out); return;
    case OutputFormat::kHtml: WriteJobHtml(j.job, out, j.options); return;
    case OutputFormat::kText: WriteJobText(j.job, out, j.options); return;
    default: throw std::runtime_error("网页版不导出这种格式");
  }
}

SheetTable TableFor(const json& request, const EditBook& book, const std::string& bytes);


// The page's edits of the grid, in order: ["cell", row, column, text] or
// ["splice", first, count, [rows]] (rows [first, first + count) replaced by
// those given, as the book's "rows"); then "rows" is the count the page has.
// Anything out of place leaves no kept book: the page sends it whole.
void ApplyEdits(const json& request) {
  if (!kept_valid) throw std::runtime_error("网页与计算核心的记录簿不同步");
  kept_valid = false;
  EditRows& rows = kept.rows;
  for (const json& e : request.at("edits")) {
    const std::string kind = e.at(0).get<std::string>();
    if (kind == "cell") {
      const std::size_t r = e.at(1).get<std::size_t>(), c = e.at(2).get<std::size_t>();
      if (r >= rows.size() || c >= kBookColumns) throw std::runtime_error("编辑的格不在记录簿中");
      rows[r].cells[c] = e.at(3).get<std::string>();
    } else if (kind == "splice") {
      const std::size_t first = e.at(1).get<std::size_t>(), count = e.at(2).get<std::size_t>();
      if (first > rows.size() || count > rows.size() - first) throw std::runtime_error("编辑的行不在记录簿中");
      std::vector<EditRow> added;
      for (const json& r : e.at(3)) added.push_back(RowOf(r));
      rows.Replace(first, count, std::move(added));
    } else {
      throw std::runtime_error("未知的编辑：" + kind);
    }
  }
  if (rows.size() != request.at("rows").get<std::size_t>()) throw std::runtime_error("网页与计算核心的行数不同");
  kept_valid = true;
}

std::string Evaluate(const json& request, const std::string& bytes) {
  if (request.value("job", false) && !bytes.empty()) {
    kept_valid = false;
    return EvaluateJob(request, bytes);
  }
  if (request.contains("edits")) {
    ApplyEdits(request);
  } else {
    kept_valid = false;
    kept = BookOf(request.at("book"));
    kept_valid = true;
  }
  const EditBook& book = kept;
  BookResult r = EvaluateBook(book);
  // A book as opened shows what its export writes: the file's own rows.
  if (r.Ok() && !bytes.empty()) r.table = TableFor(request, book, bytes);
  json answer = {{"issues", IssuesOf(r.issues)}, {"warnings", IssuesOf(r.warnings)}, {"failure", WithoutWindowAdvice(r.failure)}};
  json suspects = json::array();
  for (const SuspectRow& s : r.suspects)
    suspects.push_back({{"row", s.row}, {"column", s.column}, {"message", s.message}});
  answer["suspects"] = suspects;
  answer["height_failures"] = IssuesOf(r.height_failures);
  shown = ShownSheet();
  if (r.Ok()) {
    shown.table = std::make_unique<SheetTable>(std::move(r.table));
    shown.document = BuildSheetDocument(*shown.table);
    // The page asks for the sketch when its tab is shown (at ten thousand
    // stations it is megabytes) and draws the long tables' rows itself; the
    // whole sheet is written only to be printed.
    SheetDocument outline = shown.document;
    json tables = json::array();
    std::size_t index = 0;
    std::vector<Block> blocks;
    for (const Block& b : outline.blocks) {
      if (b.kind == BlockKind::kFigure) continue;
      if (b.kind == BlockKind::kTable) {
        DocumentTable& t = outline.tables[b.table];
        if (t.rows > kDrawnWhole) {
          tables.push_back({{"index", index}, {"table", b.table}, {"rows", t.rows}});
          t.rows = 0;
        }
        ++index;
      }
      blocks.push_back(b);
    }
    outline.blocks = std::move(blocks);
    BlockSink sink;
    std::ostream html(&sink);
    WriteHtmlDocument(outline, html);
    html.flush();
    answer["html"] = sink.Take();
    answer["tables"] = tables;
  }
  return answer.dump();
}

// Rows [from, to) of a table of the shown sheet, as the sheet's HTML writes
// them: a document of that table alone, cut to its body.
std::string Rows(const json& request) {
  const std::size_t table = request.at("table").get<std::size_t>();
  if (!shown.table || table >= shown.document.tables.size()) throw std::runtime_error("没有这张计算表");
  const DocumentTable& whole = shown.document.tables[table];
  const std::size_t to = std::min(request.at("to").get<std::size_t>(), whole.rows);
  const std::size_t from = std::min(request.at("from").get<std::size_t>(), to);
  SheetDocument part;
  DocumentTable t = whole;
  t.rows = to - from;
  t.fill = [fill = whole.fill, from](std::size_t r, SheetRow& row) { return fill(from + r, row); };
  part.tables.push_back(std::move(t));
  Block b;
  b.kind = BlockKind::kTable;
  part.blocks.push_back(b);
  std::ostringstream out;
  WriteHtmlDocument(part, out);
  const std::string html = out.str();
  const std::string open = "<tbody>\n";
  const std::size_t begin = html.find(open) + open.size();
  return html.substr(begin, html.rfind("</tbody>") - begin);
}

std::string Sketch() {
  if (!shown.table) throw std::runtime_error("没有略图：请先改正记录簿。");
  BlockSink sink;
  std::ostream out(&sink);
  WriteSvgSketch(*shown.table, out);
  out.flush();
  return sink.Take();
}

std::string WholeSheet() {
  if (!shown.table) throw std::runtime_error("没有计算表可以打印：请先改正记录簿。");
  BlockSink sink;
  std::ostream out(&sink);
  WriteHtmlDocument(shown.document, out);
  out.flush();
  return sink.Take();
}

// The table the export writes: from the file's own bytes while the book is
// as opened (so its places and encoding are the reader's), else from the grid.
// With the file's bytes the book's settings alone count (the page sends no
// rows then) and the reader is the judge, as for traverse-sheet.
SheetTable TableFor(const json& request, const EditBook& book, const std::string& bytes) {
  if (!bytes.empty()) {
    std::istringstream in(bytes);
    FieldBook file = ReadFieldBook(in, request.value("name", "记录簿"), nullptr, bytes.size());
    const std::string encodingNote = file.encoding_note;
    SheetTable table = ComputeSheet(std::move(file), OptionsOf(book));
    // A guess between two encodings is said first among the warnings, as
    // traverse-sheet says it.
    if (!encodingNote.empty()) table.notes.warnings.insert(table.notes.warnings.begin(), encodingNote);
    return table;
  }
  const std::vector<CellIssue> issues = CheckBook(book);
  if (!issues.empty()) throw std::runtime_error("记录簿有误，没有计算表：" + issues.front().message);
  return ComputeSheet(FieldBookOf(book), OptionsOf(book));
}

std::string Export(const json& request, const std::string& bytes) {
  const EditBook book = BookOf(request.at("book"));
  const std::string format = request.at("format").get<std::string>();
  BlockSink sink;
  std::ostream out(&sink);
  if (format == "book") {
    WriteEditBook(book, out);
    out.flush();
    return sink.Take();
  }
  const std::optional<OutputFormat> kind = FormatOfPath("sheet" + format);
  if (!kind || *kind == OutputFormat::kPdf || *kind == OutputFormat::kXlsx)
    throw std::runtime_error("网页版不导出这种格式：" + format);
  if (request.value("job", false) && !bytes.empty()) ExportJob(request, bytes, *kind, out);
  else if (*kind == OutputFormat::kCassDat) {
    // The C library writes no GB18030 here: UTF-8, then turned.
    std::ostringstream utf8;
    WriteFormat(TableFor(request, book, bytes), OutputFormat::kCassDatUtf8, utf8);
    out << Gb18030OfUtf8(utf8.str());
  } else {
    WriteFormat(TableFor(request, book, bytes), *kind, out);
  }
  out.flush();
  return sink.Take();
}

}  // namespace
}  // namespace traverse

extern "C" {

// The browser has one thread: the writers' second half-pass runs at once
// instead of beside the first (same texts, only not in parallel).
int pthread_create(pthread_t* thread, const pthread_attr_t*, void* (*start)(void*), void* arg) {
  *thread = 1;  // not 0, which means no thread: a finished one may be detached
  start(arg);
  return 0;
}

// The page writes no file (linux_rename.h).
int renameat2(int, const char*, int, const char*, unsigned int) {
  errno = ENOSYS;
  return -1;
}

// The C library's memset and memcpy are byte loops and calls out to
// JavaScript; with bulk memory (-mbulk-memory) these builtins are one
// instruction each. libc++'s strings fill and copy through them.
void* memset(void* to, int c, std::size_t n) {
  __builtin_memset(to, c, n);
  return to;
}
void* memcpy(void* __restrict to, const void* __restrict from, std::size_t n) {
  __builtin_memcpy(to, from, n);
  return to;
}
void* memmove(void* to, const void* from, std::size_t n) {
  __builtin_memmove(to, from, n);
  return to;
}

// 0 with the answer in tv_result, 1 with a Chinese message there instead.
int tv_request(const char* request, std::size_t request_size, const char* bytes, std::size_t bytes_size) {
  using namespace traverse;
  try {
    const json r = json::parse(std::string(request, request_size));
    const std::string data(bytes == nullptr ? "" : std::string(bytes, bytes_size));
    const std::string op = r.at("op").get<std::string>();
    if (op == "open") result = Open(r, data);
    else if (op == "evaluate") result = Evaluate(r, data);
    else if (op == "export") result = Export(r, data);
    else if (op == "paste-heights") result = PasteHeights(r);
    else if (op == "rows") result = Rows(r);
    else if (op == "sheet") result = WholeSheet();
    else if (op == "sketch") result = Sketch();
    else throw std::runtime_error("未知的请求：" + op);
    return 0;
  } catch (const RunFailure& e) {
    result = WithoutWindowAdvice(e.what());
  } catch (const std::exception& e) {
    result = e.what();
  } catch (...) {
    result = "计算中断：未知的错误";
  }
  return 1;
}

const char* tv_result() { return traverse::result.data(); }
std::size_t tv_result_size() { return traverse::result.size(); }

}  // extern "C"
