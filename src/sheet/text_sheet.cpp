#include "sheet/text_sheet.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "base/number_text.h"
#include "sheet/cell_text.h"
#include "sheet/sheet_rows.h"

namespace traverse {
namespace {

constexpr std::array<const char*, kSheetColumns> kHeading = {
    "点号",    "观测角(左角)", "改正数(″)", "改正后角值", "坐标方位角",  "边长(m)",     "Δx(m)",
    "Δy(m)",   "vΔx(mm)",      "vΔy(mm)",   "改正后Δx(m)", "改正后Δy(m)", "X(m)",        "Y(m)"};

// The next code point at s[i]; a broken sequence counts as one byte.
char32_t Next(std::string_view s, std::size_t& i) {
  const Utf8Char u = DecodeUtf8(s, i);
  i += u.length == 0 ? 1 : u.length;
  return u.code_point;
}

std::string CutName(const std::string& name);

// The name as one table cell: no tab, at most kTextNameColumns columns, and
// isolated (IsolatedName) after the cut so that the isolation stays whole.
std::string NameCell(const std::string& name) {
  return IsolatedName(CutName(name));
}

std::string CutName(const std::string& name) {
  std::string out;
  std::size_t width = 0;
  for (std::size_t i = 0; i < name.size();) {
    const std::size_t start = i;
    const char32_t c = Next(name, i);
    const std::size_t w = DisplayWidth(c);
    if (width + w > kTextNameColumns - 1 && i < name.size()) {
      // Room for "…" only if what is left does not fit.
      std::size_t rest = w;
      for (std::size_t j = i; j < name.size();) rest += DisplayWidth(Next(name, j));
      if (width + rest > kTextNameColumns) return out + "…";
    }
    if (c == '\t') {
      out += ' ';
    } else {
      out.append(name, start, i - start);
    }
    width += w;
  }
  return out;
}

void Pad(std::string& line, const std::string& cell, std::size_t width, bool right) {
  const std::size_t fill = width - DisplayWidth(cell);
  if (right) line.append(fill, ' ');
  line += cell;
  if (!right) line.append(fill, ' ');
}

// A table of N columns written in two passes: the widths of every cell first,
// then the lines. Rows come from `fill(r, row)`, so that a million rows are
// never held at once; the first column is left-aligned, the others right.
template <std::size_t N, typename Fill>
void WriteAligned(const std::array<const char*, N>& heading, std::size_t rows, const Fill& fill,
                  std::size_t ruleBeforeRow, std::string& text, std::ostream& out,
                  const WriteProgress& progress, std::size_t progressTotal) {
  std::array<std::size_t, N> widths{};
  for (std::size_t c = 0; c < N; ++c) widths[c] = DisplayWidth(heading[c]);
  std::array<std::string, N> row;
  for (std::size_t r = 0; r < rows; ++r) {
    fill(r, row);
    for (std::size_t c = 0; c < N; ++c) widths[c] = std::max(widths[c], DisplayWidth(row[c]));
  }
  std::size_t lineWidth = 0;
  for (const std::size_t w : widths) lineWidth += w + 2;
  const std::string rule = std::string(lineWidth - 2, '-') + "\n";
  const auto line = [&](const auto& cells) {
    std::string l;
    for (std::size_t c = 0; c < N; ++c) {
      if (c > 0) l += "  ";
      Pad(l, cells[c], widths[c], c != 0);
    }
    while (!l.empty() && l.back() == ' ') l.pop_back();
    text += l + "\n";
  };
  std::array<std::string, N> head;
  for (std::size_t c = 0; c < N; ++c) head[c] = heading[c];
  line(head);
  text += rule;
  for (std::size_t r = 0; r < rows; ++r) {
    if (r == ruleBeforeRow) text += rule;
    fill(r, row);
    line(row);
    if (text.size() >= (1u << 16)) {
      out.write(text.data(), static_cast<std::streamsize>(text.size()));
      text.clear();
      if (progress) progress(r * progressTotal / rows, progressTotal);
    }
  }
}

// Label and value columns aligned, the verdict after them.
void WriteLines(const std::vector<SheetLine>& lines, std::string& text) {
  std::size_t width = 0;
  for (const SheetLine& l : lines) width = std::max(width, DisplayWidth(l.label));
  for (const SheetLine& l : lines) {
    std::string line = "  ";
    Pad(line, l.label, width, false);
    line += "  " + l.value;
    if (!l.verdict.empty()) line += "    " + l.verdict;
    text += line + "\n";
  }
}

constexpr std::array<const char*, kRigorousColumns> kRigorousHeading = {
    "点号",  "X(m)",  "Y(m)",  "ΔX(mm)", "ΔY(mm)",     "mX(mm)",      "mY(mm)",
    "M(mm)", "a(mm)", "b(mm)", "长轴方位角", "角度残差(″)", "边长残差(mm)"};

void WriteRigorous(const SheetTable& table, std::string& text, std::ostream& out,
                   const WriteProgress& progress) {
  if (!table.rigorous && table.rigorous_failure.empty()) return;
  text += "\n严密平差（最小二乘，与上表近似平差对照；ΔX、ΔY 为严密减近似，a、b 为误差椭圆半轴）\n\n";
  if (!table.rigorous) {
    text += table.rigorous_failure + "\n";
    return;
  }
  const std::size_t count = table.points.size();
  WriteAligned(
      kRigorousHeading, count,
      [&](std::size_t k, RigorousRow& row) {
        FillRigorousRow(table, k, row);
        row[0] = NameCell(table.points[k].name);
      },
      count, text, out, progress, count);
  text += "\n";
  WriteLines(RigorousLines(table), text);
}

}  // namespace

void WriteTextSheet(const SheetTable& table, std::ostream& out, const WriteProgress& progress) {
  if (table.points.empty()) return;
  const SheetRows rows(table);
  const std::size_t total = table.points.size();
  std::string text = "附合导线坐标计算表\n\n";
  WriteAligned(
      kHeading, rows.size(),
      [&](std::size_t r, SheetRow& row) {
        if (rows.Fill(r, row) == SheetRowKind::kPoint) row[0] = NameCell(table.points[(r - 1) / 2].name);
      },
      rows.size() - 1, text, out, progress, total);
  if (rows.Printed()) text += std::string(kRoundingNote) + "\n";
  text += "\n辅助计算\n";
  WriteLines(AuxiliaryLines(table), text);
  const std::string overall = OverallVerdict(table);
  if (!overall.empty()) text += "  " + overall + "\n";
  const std::vector<std::string> notes = NoteLines(table);
  if (!notes.empty()) {
    text += "\n说明\n";
    for (const std::string& line : notes) text += "  " + line + "\n";
  }
  WriteRigorous(table, text, out, progress);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  if (progress) progress(total, total);
}

}  // namespace traverse
