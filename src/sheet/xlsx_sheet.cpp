#include "sheet/xlsx_sheet.h"

#include <xlsxwriter.h>

#include <cstdlib>
#include <map>
#include <stdexcept>
#include <tuple>
#include <utility>
#include <vector>

#include "sheet/sheet_rows.h"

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
      format_set_font_color(stamp_, 0xB00000);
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
      format_set_bg_color(heading_, 0xEEF1F5);
    }
    return heading_;
  }
  lxw_format* Plain() {
    if (!plain_) plain_ = workbook_add_format(book_);
    return plain_;
  }
  lxw_format* Verdict(bool ok) {
    lxw_format*& f = ok ? ok_ : bad_;
    if (!f) {
      f = workbook_add_format(book_);
      format_set_bold(f);
      format_set_font_color(f, ok ? 0x0A6B0A : 0xB00000);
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

void Check(lxw_error error, const char* what) {
  if (error == LXW_NO_ERROR) return;
  throw std::runtime_error(std::string("写 .xlsx 的") + what + "时出错（" + lxw_strerror(error) + "）");
}

// A row of table cells: names and angles as text, numbers as numbers.
template <typename Row>
void WriteRow(lxw_worksheet* sheet, Formats& formats, lxw_row_t r, const Row& cells, bool bold) {
  for (std::size_t c = 0; c < cells.size(); ++c) {
    const lxw_col_t col = static_cast<lxw_col_t>(c);
    double value = 0;
    const int decimals = c == 0 ? -1 : DecimalsOf(cells[c], value);
    if (decimals >= 0) {
      Check(worksheet_write_number(sheet, r, col, value, formats.Cell(bold, false, decimals)), "数");
    } else {
      // Always a string, never a formula: a name "=…" stays what was typed.
      Check(worksheet_write_string(sheet, r, col, cells[c].c_str(), formats.Cell(bold, c == 0, -1)), "文字");
    }
  }
}

// The two heading rows, groups merged across their columns or down both rows.
void WriteHeading(lxw_worksheet* sheet, Formats& formats, lxw_row_t r,
                  const std::vector<HeadingGroup>& groups, const char* const* sub) {
  lxw_col_t c = 0;
  for (const HeadingGroup& g : groups) {
    const lxw_col_t last = static_cast<lxw_col_t>(c + g.span - 1);
    if (g.span == 1) {
      Check(worksheet_merge_range(sheet, r, c, r + 1, c, g.text, formats.Heading()), "表头");
    } else {
      Check(worksheet_merge_range(sheet, r, c, r, last, g.text, formats.Heading()), "表头");
      for (lxw_col_t i = c; i <= last; ++i) {
        Check(worksheet_write_string(sheet, r + 1, i, sub[i], formats.Heading()), "表头");
      }
    }
    c = static_cast<lxw_col_t>(last + 1);
  }
}

void Merged(lxw_worksheet* sheet, lxw_row_t r, lxw_col_t columns, const std::string& text, lxw_format* format) {
  Check(worksheet_merge_range(sheet, r, 0, r, static_cast<lxw_col_t>(columns - 1), text.c_str(), format), "标题");
}

// A4 landscape, one page wide, the heading rows on every page and, for a
// failed sheet, the stamp in every page's header.
void PageSetUp(lxw_worksheet* sheet, const SheetTable& table, lxw_row_t headingRow) {
  worksheet_set_landscape(sheet);
  worksheet_set_paper(sheet, 9);
  worksheet_fit_to_pages(sheet, 1, 0);
  if (headingRow > 0) worksheet_repeat_rows(sheet, headingRow, headingRow + 1);
  if (Unusable(table)) {
    const std::string header = std::string("&C&\"-,Bold\"&14&KB00000") + kUnusableStamp;
    worksheet_set_header(sheet, header.c_str());
  }
}

lxw_row_t Top(lxw_worksheet* sheet, Formats& formats, const SheetTable& table, lxw_col_t columns,
              const std::string& title) {
  lxw_row_t r = 0;
  Merged(sheet, r++, columns, title, formats.Title());
  if (Unusable(table)) Merged(sheet, r++, columns, kUnusableStamp, formats.Stamp());
  return r;
}

void Lines(lxw_worksheet* sheet, Formats& formats, lxw_row_t& r, const std::vector<SheetLine>& lines) {
  for (const SheetLine& l : lines) {
    Check(worksheet_write_string(sheet, r, 0, l.label.c_str(), formats.Plain()), "文字");
    Check(worksheet_write_string(sheet, r, 1, l.value.c_str(), formats.Plain()), "文字");
    if (!l.verdict.empty()) {
      const bool ok = l.verdict == "合格" || l.verdict == "通过";
      Check(worksheet_write_string(sheet, r, 2, l.verdict.c_str(), formats.Verdict(ok)), "文字");
    }
    ++r;
  }
}

void ClassicalSheet(lxw_workbook* book, Formats& formats, const SheetTable& table) {
  lxw_worksheet* sheet = workbook_add_worksheet(book, "计算表");
  const lxw_col_t columns = kSheetColumns;
  lxw_row_t r = Top(sheet, formats, table, columns, "附合导线坐标计算表");
  std::string meta = "起始点 " + table.points.front().name + "　闭合点 " + table.points.back().name +
                     "　导线边数 N = " + std::to_string(table.summary.n);
  if (table.verdict) meta += std::string("　等级：") + LimitsOf(table.verdict->grade).name + "导线";
  Merged(sheet, r++, columns, meta, formats.Plain());
  PageSetUp(sheet, table, r);
  WriteHeading(sheet, formats, r, SheetHeadingGroups(), SheetSubHeadings().data());
  r += 2;
  worksheet_set_column(sheet, 0, 0, 12, nullptr);
  worksheet_set_column(sheet, 1, 13, 13, nullptr);
  worksheet_set_column(sheet, 2, 2, 9, nullptr);
  worksheet_set_column(sheet, 8, 9, 8, nullptr);
  const SheetRows rows(table);
  SheetRow row;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const SheetRowKind kind = rows.Fill(i, row);
    WriteRow(sheet, formats, r++, row, kind == SheetRowKind::kSum);
  }
  if (rows.Printed()) Merged(sheet, r++, columns, kRoundingNote, formats.Plain());
}

void AuxiliarySheet(lxw_workbook* book, Formats& formats, const SheetTable& table) {
  lxw_worksheet* sheet = workbook_add_worksheet(book, "辅助计算");
  lxw_row_t r = Top(sheet, formats, table, 3, "辅助计算");
  PageSetUp(sheet, table, 0);
  worksheet_set_column(sheet, 0, 0, 44, nullptr);
  worksheet_set_column(sheet, 1, 1, 60, nullptr);
  worksheet_set_column(sheet, 2, 2, 8, nullptr);
  Lines(sheet, formats, r, AuxiliaryLines(table));
  if (table.verdict) {
    Check(worksheet_write_string(sheet, r++, 0, OverallVerdict(table).c_str(), formats.Verdict(table.verdict->ok())),
          "文字");
  }
  const std::vector<std::string> notes = NoteLines(table);
  if (notes.empty()) return;
  Check(worksheet_write_string(sheet, ++r, 0, "说明", formats.Plain()), "文字");
  for (const std::string& note : notes) Check(worksheet_write_string(sheet, ++r, 0, note.c_str(), formats.Plain()), "文字");
}

void BlunderSheet(lxw_workbook* book, Formats& formats, const SheetTable& table) {
  if (!table.blunders.shown) return;
  lxw_worksheet* sheet = workbook_add_worksheet(book, "粗差检查");
  lxw_row_t r = Top(sheet, formats, table, 3, "粗差检查");
  PageSetUp(sheet, table, 0);
  worksheet_set_column(sheet, 0, 0, 44, nullptr);
  worksheet_set_column(sheet, 1, 1, 70, nullptr);
  worksheet_set_column(sheet, 2, 2, 8, nullptr);
  Lines(sheet, formats, r, BlunderLines(table));
}

void RigorousSheet(lxw_workbook* book, Formats& formats, const SheetTable& table) {
  if (!table.rigorous && table.rigorous_failure.empty()) return;
  lxw_worksheet* sheet = workbook_add_worksheet(book, "严密平差");
  const lxw_col_t columns = kRigorousColumns;
  lxw_row_t r = Top(sheet, formats, table, columns, "严密平差（最小二乘，与近似平差对照）");
  if (!table.rigorous) {
    PageSetUp(sheet, table, 0);
    Check(worksheet_write_string(sheet, r, 0, table.rigorous_failure.c_str(), formats.Verdict(false)), "文字");
    return;
  }
  PageSetUp(sheet, table, r);
  WriteHeading(sheet, formats, r, RigorousHeadingGroups(), RigorousSubHeadings().data());
  r += 2;
  worksheet_set_column(sheet, 0, 0, 12, nullptr);
  worksheet_set_column(sheet, 1, 12, 11, nullptr);
  RigorousRow row;
  for (std::size_t k = 0; k < table.rigorous->result.Points.size() && k < table.points.size(); ++k) {
    FillRigorousRow(table, k, row);
    WriteRow(sheet, formats, r++, row, false);
  }
  ++r;
  Lines(sheet, formats, r, RigorousLines(table));
}

}  // namespace

void WriteXlsxSheet(const SheetTable& table, const std::string& path) {
  if (table.points.size() < 2) throw std::runtime_error("计算表是空的，没有可写的内容");
  if (table.summary.n > kXlsxMaxSides) {
    throw std::runtime_error(".xlsx 计算表最多容纳 " + std::to_string(kXlsxMaxSides) + " 条边，这条导线有 " +
                             std::to_string(table.summary.n) + " 条边；请改写 .csv 或 .txt");
  }
  lxw_workbook* book = workbook_new(path.c_str());
  if (!book) throw std::runtime_error("无法建立文件");
  Formats formats(book);
  try {
    ClassicalSheet(book, formats, table);
    AuxiliarySheet(book, formats, table);
    BlunderSheet(book, formats, table);
    RigorousSheet(book, formats, table);
  } catch (...) {
    workbook_close(book);
    throw;
  }
  Check(workbook_close(book), "文件");
}

}  // namespace traverse
