#include "xlsx/xlsx_sheet.h"

#include <fcntl.h>
#include <unistd.h>
#include <xlsxwriter.h>

#include <cstdlib>
#include <map>
#include <stdexcept>
#include <tuple>
#include <utility>
#include <vector>

#include "sheet/markup_text.h"
#include "sheet/palette.h"
#include "sheet/sheet_document.h"
#include "xlsx/xlsx_check.h"

namespace traverse {
namespace {

// The cell formats of one workbook, made once each.
class Formats {
 public:
  explicit Formats(lxw_workbook* book) : book_(book) {}

  lxw_format* Title() {
    if (!title_) {
      title_ = workbook_add_format(book_);
      format_set_bold(title_);
      format_set_font_size(title_, 16);
      format_set_align(title_, LXW_ALIGN_CENTER);
    }
    return title_;
  }
  lxw_format* Stamp() {
    if (!stamp_) {
      stamp_ = workbook_add_format(book_);
      format_set_bold(stamp_);
      format_set_font_size(stamp_, 14);
      format_set_font_color(stamp_, kFailRgb);
      format_set_align(stamp_, LXW_ALIGN_CENTER);
    }
    return stamp_;
  }
  lxw_format* Heading() {
    if (!heading_) {
      heading_ = workbook_add_format(book_);
      format_set_border(heading_, LXW_BORDER_THIN);
      format_set_align(heading_, LXW_ALIGN_CENTER);
      format_set_align(heading_, LXW_ALIGN_VERTICAL_CENTER);
      format_set_bg_color(heading_, kHeadingFillRgb);
    }
    return heading_;
  }
  lxw_format* Plain() {
    if (!plain_) plain_ = workbook_add_format(book_);
    return plain_;
  }
  lxw_format* Small() {
    if (!small_) {
      small_ = workbook_add_format(book_);
      format_set_font_size(small_, 8);
    }
    return small_;
  }
  lxw_format* Bold() {
    if (!bold_) {
      bold_ = workbook_add_format(book_);
      format_set_bold(bold_);
    }
    return bold_;
  }
  lxw_format* Verdict(LineVerdict verdict) {
    lxw_format*& f = IsGood(verdict) ? ok_ : bad_;
    if (!f) {
      f = workbook_add_format(book_);
      format_set_bold(f);
      format_set_font_color(f, VerdictRgb(verdict));
    }
    return f;
  }
  // A table cell: text left (names) or right, a number with `decimals`.
  lxw_format* Cell(bool bold, bool left, int decimals) {
    lxw_format*& f = cells_[{bold, left, decimals}];
    if (!f) {
      f = workbook_add_format(book_);
      format_set_border(f, LXW_BORDER_THIN);
      format_set_align(f, left ? LXW_ALIGN_LEFT : LXW_ALIGN_RIGHT);
      if (bold) format_set_bold(f);
      if (left) format_set_text_wrap(f);
      if (decimals >= 0) {
        std::string number = decimals == 0 ? "0" : "0." + std::string(static_cast<std::size_t>(decimals), '0');
        format_set_num_format(f, number.c_str());
      }
    }
    return f;
  }

 private:
  lxw_workbook* book_;
  lxw_format *title_ = nullptr, *stamp_ = nullptr, *heading_ = nullptr, *plain_ = nullptr;
  lxw_format *small_ = nullptr, *bold_ = nullptr;
  lxw_format *ok_ = nullptr, *bad_ = nullptr;
  std::map<std::tuple<bool, bool, int>, lxw_format*> cells_;
};

// The decimals of a printed number ("-288.619" → 3), or -1 when the text is
// no plain number (an angle, "∞", empty) and stays text.
int DecimalsOf(const std::string& text, double& value) {
  if (text.empty()) return -1;
  const char* begin = text.c_str();
  char* end = nullptr;
  value = std::strtod(begin, &end);
  if (end != begin + text.size()) return -1;
  for (const char c : text) {
    if (!(c == '-' || c == '.' || (c >= '0' && c <= '9'))) return -1;  // "1E+20", "inf"
  }
  const std::size_t dot = text.find('.');
  return dot == std::string::npos ? 0 : static_cast<int>(text.size() - dot - 1);
}

// Excel's limit of a cell's text, in UTF-16 units as Excel counts them.
constexpr std::size_t kMaxCell = 32767;

// The library's own words are English; a user reads these.
std::string Reason(lxw_error error) {
  switch (error) {
    case LXW_ERROR_MEMORY_MALLOC_FAILED: return "内存不足";
    case LXW_ERROR_CREATING_XLSX_FILE: return "无法建立文件";
    case LXW_ERROR_CREATING_TMPFILE:
    case LXW_ERROR_READING_TMPFILE: return "无法写入或读回临时文件（磁盘已满或文件超出大小限制）";
    case LXW_ERROR_ZIP_FILE_OPERATION:
    case LXW_ERROR_ZIP_FILE_ADD:
    case LXW_ERROR_ZIP_CLOSE: return "写入文件时出错（磁盘已满或文件超出大小限制）";
    case LXW_ERROR_MAX_STRING_LENGTH_EXCEEDED:
      return "单元格的文字超过 Excel 的上限 " + std::to_string(kMaxCell) + " 个字符";
    default: return "libxlsxwriter 错误 " + std::to_string(static_cast<int>(error));
  }
}

void Check(lxw_error error, const char* what) {
  if (error == LXW_NO_ERROR) return;
  throw std::runtime_error(std::string("写 .xlsx 的") + what + "时出错：" + Reason(error));
}

std::size_t Utf16Units(const std::string& text) {
  std::size_t units = 0;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte & 0xC0) != 0x80) units += byte >= 0xF0 ? 2 : 1;
  }
  return units;
}

// A text too long for a cell: said in Chinese, naming the cell's beginning.
void CheckLength(const std::string& text) {
  if (Utf16Units(text) <= kMaxCell) return;
  throw std::runtime_error("文字“" + ShortText(text, 20) + "”有 " + std::to_string(Utf16Units(text)) +
                           " 个字符，超过 Excel 单元格的上限 " + std::to_string(kMaxCell) +
                           " 个字符；请改写 .csv、.txt 或 .html");
}

void WriteText(lxw_worksheet* sheet, lxw_row_t r, lxw_col_t c, const std::string& text, lxw_format* format) {
  CheckLength(text);
  Check(worksheet_write_string(sheet, r, c, text.c_str(), format), "文字");
}

// A row of table cells: names and angles as text, numbers as numbers.
void WriteRow(lxw_worksheet* sheet, Formats& formats, lxw_row_t r, const SheetRow& cells, std::size_t columns,
              bool bold) {
  for (std::size_t c = 0; c < columns; ++c) {
    const lxw_col_t col = static_cast<lxw_col_t>(c);
    double value = 0;
    const int decimals = c == 0 ? -1 : DecimalsOf(cells[c], value);
    if (decimals >= 0) {
      Check(worksheet_write_number(sheet, r, col, value, formats.Cell(bold, false, decimals)), "数");
    } else {
      // Always a string, never a formula: a name "=…" stays what was typed.
      WriteText(sheet, r, col, cells[c], formats.Cell(bold, c == 0, -1));
    }
  }
}

// The two heading rows, groups merged across their columns or down both rows.
void WriteHeading(lxw_worksheet* sheet, Formats& formats, lxw_row_t r, const TableSchema& schema) {
  lxw_col_t c = 0;
  for (const HeadingGroup& g : schema.groups) {
    const lxw_col_t last = static_cast<lxw_col_t>(c + g.span - 1);
    if (g.span == 1) {
      Check(worksheet_merge_range(sheet, r, c, r + 1, c, g.text, formats.Heading()), "表头");
    } else {
      Check(worksheet_merge_range(sheet, r, c, r, last, g.text, formats.Heading()), "表头");
      for (lxw_col_t i = c; i <= last; ++i) {
        Check(worksheet_write_string(sheet, r + 1, i, schema.columns[i].sub_heading, formats.Heading()), "表头");
      }
    }
    c = static_cast<lxw_col_t>(last + 1);
  }
}

// One worksheet per section of the document, its blocks one under another.
class WorkbookWriter {
 public:
  WorkbookWriter(lxw_workbook* book, const SheetDocument& doc) : book_(book), doc_(doc), formats_(book) {}

  void Write() {
    for (const Block& b : doc_.blocks) Add(b);
  }

 private:
  void Add(const Block& b) {
    switch (b.kind) {
      case BlockKind::kTitle:
        title_ = b.text;
        stamp_.clear();
        meta_.clear();
        break;
      // The stamp tops every worksheet (of its sheet, in a job's); each
      // section is a worksheet.
      case BlockKind::kStamp: stamp_ = b.text; break;
      case BlockKind::kPageBreak: break;
      case BlockKind::kMeta: meta_.push_back(b.text); break;
      case BlockKind::kSection:
        // A workbook shows no sketch: the section is left out.
        sheet_ = b.section == SectionId::kSketch ? nullptr : Start(b);
        break;
      case BlockKind::kSubheading:
        if (!sheet_) break;
        ++r_;
        WriteText(sheet_, r_++, 0, b.text, formats_.Bold());
        break;
      case BlockKind::kTable:
        if (sheet_) Table(doc_.tables[b.table]);
        break;
      case BlockKind::kNote:
        if (!sheet_) break;
        WriteText(sheet_, r_++, 0, b.text, formats_.Small());
        break;
      case BlockKind::kLines:
        if (sheet_) Lines(b.lines);
        break;
      case BlockKind::kVerdict:
        if (sheet_) WriteText(sheet_, r_++, 0, b.text, formats_.Verdict(b.verdict));
        break;
      case BlockKind::kItems:
        if (!sheet_) break;
        for (const std::string& item : b.items) WriteText(sheet_, r_++, 0, item, formats_.Plain());
        break;
      case BlockKind::kFailure:
        if (sheet_) WriteText(sheet_, r_++, 0, b.text, formats_.Verdict(LineVerdict::kFail));
        break;
      case BlockKind::kFigure: break;
    }
  }

  // A worksheet named for the section: its heading (the first one's the
  // sheet's title and meta line), the stamp of a failed sheet, A4 landscape
  // one page wide, the stamp in every page's header too.
  lxw_worksheet* Start(const Block& section) {
    lxw_worksheet* sheet = workbook_add_worksheet(book_, section.name);
    if (!sheet) throw std::runtime_error(std::string("无法建立工作表 ") + section.name);
    columns_ = 3;
    for (std::size_t i = 0; i < doc_.blocks.size(); ++i) {
      // The widest table of the section sets how far the top lines reach.
      if (&doc_.blocks[i] != &section) continue;
      for (std::size_t k = i + 1; k < doc_.blocks.size() && doc_.blocks[k].kind != BlockKind::kSection; ++k) {
        if (doc_.blocks[k].kind == BlockKind::kTable) {
          columns_ = static_cast<lxw_col_t>(doc_.tables[doc_.blocks[k].table].schema->columns.size());
        }
      }
    }
    r_ = 0;
    // A job's stamp is its failed traverse's; one traverse's tops every worksheet.
    const std::string stamp = doc_.several_sheets ? (section.heading_shown ? "" : stamp_) : doc_.stamp;
    Merged(sheet, section.heading_shown ? section.text : title_, formats_.Title());
    if (!stamp.empty()) Merged(sheet, stamp, formats_.Stamp());
    if (!section.heading_shown) {
      for (const std::string& meta : meta_) Merged(sheet, meta, formats_.Plain());
    }
    worksheet_set_landscape(sheet);
    worksheet_set_paper(sheet, 9);
    worksheet_fit_to_pages(sheet, 1, 0);
    if (!stamp.empty()) {
      const std::string header = "&C&\"-,Bold\"&14&K" + CssColour(kFailRgb).substr(1) + stamp;
      worksheet_set_header(sheet, header.c_str());
    }
    if (columns_ == 3) {
      worksheet_set_column(sheet, 0, 0, 44, nullptr);
      worksheet_set_column(sheet, 1, 1, 70, nullptr);
      worksheet_set_column(sheet, 2, 2, 8, nullptr);
    }
    return sheet;
  }

  void Merged(lxw_worksheet* sheet, const std::string& text, lxw_format* format) {
    CheckLength(text);
    Check(worksheet_merge_range(sheet, r_, 0, r_, static_cast<lxw_col_t>(columns_ - 1), text.c_str(), format),
          "标题");
    ++r_;
  }

  void Table(const DocumentTable& table) {
    const std::vector<TableColumn>& columns = table.schema->columns;
    worksheet_repeat_rows(sheet_, r_, r_ + 1);
    WriteHeading(sheet_, formats_, r_, *table.schema);
    r_ += 2;
    for (std::size_t c = 0; c < columns.size(); ++c) {
      const lxw_col_t col = static_cast<lxw_col_t>(c);
      worksheet_set_column(sheet_, col, col, columns[c].xlsx_width, nullptr);
    }
    SheetRow row;
    for (std::size_t i = 0; i < table.rows; ++i) {
      const SheetRowKind kind = table.fill(i, row);
      WriteRow(sheet_, formats_, r_++, row, columns.size(), kind == SheetRowKind::kSum);
    }
  }

  void Lines(const std::vector<SheetLine>& lines) {
    for (const SheetLine& l : lines) {
      WriteText(sheet_, r_, 0, l.label, formats_.Plain());
      WriteText(sheet_, r_, 1, l.value, formats_.Plain());
      if (l.verdict != LineVerdict::kNone) {
        WriteText(sheet_, r_, 2, LineVerdictText(l.verdict), formats_.Verdict(l.verdict));
      }
      ++r_;
    }
  }

  lxw_workbook* book_;
  const SheetDocument& doc_;
  Formats formats_;
  std::string title_, stamp_;
  std::vector<std::string> meta_;
  lxw_worksheet* sheet_ = nullptr;
  lxw_row_t r_ = 0;
  lxw_col_t columns_ = 3;
};

// While the library works, its own notes ("[ERROR] workbook_close(): Zip
// ZIP_ERRNO error…", in English) go nowhere: what failed reaches the user as
// the Chinese message of the error it returns.
class QuietLibrary {
 public:
  QuietLibrary() : saved_(dup(STDERR_FILENO)) {
    const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (saved_ >= 0 && null >= 0) dup2(null, STDERR_FILENO);
    if (null >= 0) close(null);
  }
  ~QuietLibrary() {
    if (saved_ < 0) return;
    dup2(saved_, STDERR_FILENO);
    close(saved_);
  }
  QuietLibrary(const QuietLibrary&) = delete;
  QuietLibrary& operator=(const QuietLibrary&) = delete;

 private:
  int saved_;
};

// The workbook of a document: its temporary parts beside it, on the disk it
// fills, not in /tmp; its written parts read back.
void WriteWorkbook(const SheetDocument& doc, const std::string& path) {
  const std::size_t slash = path.rfind('/');
  std::string directory = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  lxw_workbook_options options{};
  options.tmpdir = directory.data();
  const QuietLibrary quiet;
  lxw_workbook* book = workbook_new_opt(path.c_str(), &options);
  if (!book) throw std::runtime_error("无法建立文件");
  try {
    WorkbookWriter(book, doc).Write();
  } catch (...) {
    workbook_close(book);
    throw;
  }
  Check(workbook_close(book), "文件");
  // Its write errors in those parts the library ignores: read them back.
  const std::string fault = WorkbookFault(path);
  if (!fault.empty()) throw std::runtime_error(fault);
}

}  // namespace

void WriteXlsxDocument(const SheetDocument& document, const std::string& path) { WriteWorkbook(document, path); }

void WriteXlsxSheet(const SheetTable& table, const std::string& path) {
  if (table.points.size() < 2) throw std::runtime_error("计算表是空的，没有可写的内容");
  if (table.summary.n > kXlsxMaxSides) {
    throw std::runtime_error(".xlsx 计算表最多容纳 " + std::to_string(kXlsxMaxSides) + " 条边，这条导线有 " +
                             std::to_string(table.summary.n) + " 条边；请改写 .csv 或 .txt");
  }
  WriteWorkbook(BuildSheetDocument(table), path);
}

}  // namespace traverse
