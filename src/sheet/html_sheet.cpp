#include "sheet/html_sheet.h"

#include "base/number_text.h"
#include "sheet/cell_text.h"
#include "sheet/height_block.h"
#include "sheet/markup_text.h"
#include "sheet/sheet_rows.h"
#include "sheet/svg_sketch.h"

namespace traverse {
namespace {

constexpr const char* kStyle = R"(<style>
@page { size: A4 landscape; margin: 10mm; }
html { background: #fff; }
body { margin: 0 auto; max-width: 277mm; color: #000; background: #fff;
  font-family: "AR PL UMing CN", "AR PL UMing TW", "Noto Serif CJK SC", serif; font-size: 10pt; }
h1 { text-align: center; font-size: 18pt; letter-spacing: 0.3em; margin: 0 0 3mm; }
h2 { font-size: 12pt; margin: 5mm 0 2mm; }
p.meta { text-align: center; margin: 0 0 3mm; }
table { border-collapse: collapse; }
table.sheet { width: 100%; font-size: 8pt; }
table.sheet th, table.sheet td { border: 0.6pt solid #000; padding: 0.6mm 1mm; }
table.sheet th { font-weight: normal; background: #eef1f5; }
table.sheet thead { display: table-header-group; }
table.sheet tr { break-inside: avoid; page-break-inside: avoid; }
table.sheet td { text-align: right; white-space: nowrap; font-variant-numeric: tabular-nums;
  font-family: "DejaVu Serif", "AR PL UMing CN", "AR PL UMing TW", "Noto Serif CJK SC", serif; }
table.sheet td.name { text-align: left; white-space: normal; overflow-wrap: anywhere; min-width: 10mm; max-width: 30mm; }
table.sheet td.long { white-space: normal; overflow-wrap: anywhere; word-break: break-all; max-width: 40mm; }
table.sheet tr.side td, table.sheet tr.direction td { color: #333; border-top-style: dotted; border-bottom-style: dotted; }
table.sheet tr.sum td { font-weight: bold; border-top-width: 1.4pt; }
table.lines td { padding: 0.5mm 3mm 0.5mm 0; vertical-align: top; }
table.lines td.label { white-space: nowrap; }
.ok { color: #0a6b0a; font-weight: bold; }
.bad { color: #b00000; font-weight: bold; }
p.verdict { font-size: 12pt; font-weight: bold; }
section.sketch { break-before: page; page-break-before: always; break-inside: avoid; }
section.sketch svg { display: block; width: 100%; height: auto; max-height: 160mm; }
section.rigorous { break-before: page; page-break-before: always; }
p.failure { color: #b00000; }
p.note { font-size: 7.5pt; margin: 1mm 0 0; }
p.stamp { text-align: center; color: #b00000; font-weight: bold; font-size: 14pt; border: 2pt solid #b00000; padding: 1mm; margin: 0 0 3mm; }
@media print { p.stamp { display: none; } }
section.auxiliary { break-inside: avoid; page-break-inside: avoid; }
</style>
)";

void Heading(std::ostream& out, const std::vector<HeadingGroup>& groups, const char* const* sub) {
  out << "<thead>\n<tr>";
  for (const HeadingGroup& g : groups) {
    if (g.span == 1) {
      out << "<th rowspan=\"2\">" << g.text << "</th>";
    } else {
      out << "<th colspan=\"" << g.span << "\">" << g.text << "</th>";
    }
  }
  out << "</tr>\n<tr>";
  std::size_t column = 0;
  for (const HeadingGroup& g : groups) {
    for (std::size_t i = 0; i < g.span && g.span > 1; ++i) {
      out << "<th>" << sub[column + i] << "</th>";
    }
    column += g.span;
  }
  out << "</tr>\n</thead>\n";
}

const char* VerdictClass(const std::string& verdict) {
  return verdict == "合格" || verdict == "通过" ? "ok" : "bad";
}

void Lines(std::ostream& out, const std::vector<SheetLine>& lines) {
  out << "<table class=\"lines\">\n";
  for (const SheetLine& l : lines) {
    out << "<tr><td class=\"label\">" << MarkupText(l.label) << "</td><td>" << MarkupText(l.value)
        << "</td><td>";
    if (!l.verdict.empty()) {
      out << "<span class=\"" << VerdictClass(l.verdict) << "\">" << MarkupText(l.verdict)
          << "</span>";
    }
    out << "</td></tr>\n";
  }
  out << "</table>\n";
}

const char* RowClass(SheetRowKind kind) {
  switch (kind) {
    case SheetRowKind::kDirection: return "direction";
    case SheetRowKind::kPoint: return "point";
    case SheetRowKind::kSide: return "side";
    case SheetRowKind::kSum: return "sum";
  }
  return "point";
}

// A number of hundreds of digits (a value near the largest double) may wrap
// rather than push the table off the page.
void Cell(std::ostream& out, const std::string& text, bool name) {
  out << (name ? "<td class=\"name\">" : text.size() > 24 ? "<td class=\"long\">" : "<td>");
  if (name && HoldsBidiControl(text)) {
    out << "<bdi>" << MarkupText(text) << "</bdi></td>";
  } else {
    out << MarkupText(text) << "</td>";
  }
}

// A name in running text, isolated where it could reorder its neighbours.
std::string NameMarkup(const std::string& name) {
  if (!HoldsBidiControl(name)) return MarkupText(name);
  return "<bdi>" + MarkupText(name) + "</bdi>";
}

void Notes(std::ostream& out, const SheetTable& table) {
  const std::vector<std::string> notes = NoteLines(table);
  if (notes.empty()) return;
  out << "<section class=\"notes\">\n<h2>说明</h2>\n<ul>\n";
  for (const std::string& line : notes) out << "<li>" << MarkupText(line) << "</li>\n";
  out << "</ul>\n</section>\n";
}

void ClassicalTable(std::ostream& out, const SheetTable& table) {
  out << "<table class=\"sheet classical\">\n";
  Heading(out, SheetHeadingGroups(), SheetSubHeadings().data());
  out << "<tbody>\n";
  const SheetRows rows(table);
  SheetRow row;
  for (std::size_t r = 0; r < rows.size(); ++r) {
    const SheetRowKind kind = rows.Fill(r, row);
    out << "<tr class=\"" << RowClass(kind) << "\">";
    for (std::size_t c = 0; c < kSheetColumns; ++c) Cell(out, row[c], c == 0);
    out << "</tr>\n";
  }
  out << "</tbody>\n</table>\n";
  if (rows.Printed()) out << "<p class=\"note\">" << kRoundingNote << "</p>\n";
}

void RigorousSection(std::ostream& out, const SheetTable& table) {
  if (!table.rigorous && table.rigorous_failure.empty()) return;
  out << "<section class=\"rigorous\">\n<h2>严密平差（最小二乘，与上表近似平差对照）</h2>\n";
  if (!table.rigorous) {
    out << "<p class=\"failure\">" << MarkupText(table.rigorous_failure)
        << "</p>\n</section>\n";
    return;
  }
  out << "<table class=\"sheet rigorous\">\n";
  Heading(out, RigorousHeadingGroups(), RigorousSubHeadings().data());
  out << "<tbody>\n";
  RigorousRow row;
  for (std::size_t k = 0; k < table.rigorous->result.Points.size() && k < table.points.size(); ++k) {
    FillRigorousRow(table, k, row);
    out << "<tr class=\"point\">";
    for (std::size_t c = 0; c < kRigorousColumns; ++c) Cell(out, row[c], c == 0);
    out << "</tr>\n";
  }
  out << "</tbody>\n</table>\n<h2>精度评定</h2>\n";
  Lines(out, RigorousLines(table));
  out << "</section>\n";
}

}  // namespace

void WriteHtmlSheet(const SheetTable& table, std::ostream& out) {
  out << "<!DOCTYPE html>\n<html lang=\"zh-CN\">\n<head>\n<meta charset=\"utf-8\">\n"
      << "<title>附合导线坐标计算表</title>\n" << kStyle;
  // On every printed page: a page margin box (the browser repeats it).
  if (Unusable(table)) {
    out << "<style>\n@page { @top-center { content: \"" << kUnusableStamp
        << "\"; color: #b00000; font-weight: bold; font-size: 12pt; } }\n</style>\n";
  }
  out << "</head>\n<body>\n<h1>附合导线坐标计算表</h1>\n";
  if (Unusable(table)) out << "<p class=\"stamp\">" << kUnusableStamp << "</p>\n";
  if (table.points.empty()) {
    out << "</body>\n</html>\n";
    return;
  }
  const SheetPoint& a = table.points.front();
  const SheetPoint& b = table.points.back();
  out << "<p class=\"meta\">起始点 " << NameMarkup(a.name) << "　闭合点 " << NameMarkup(b.name)
      << "　导线边数 N = " << table.summary.n;
  if (table.verdict) out << "　等级：" << LimitsOf(table.verdict->grade).name << "导线";
  out << "</p>\n";
  ClassicalTable(out, table);
  WriteHeightHtml(table, out);
  out << "<section class=\"auxiliary\">\n<h2>辅助计算</h2>\n";
  Lines(out, AuxiliaryLines(table));
  if (table.verdict) {
    out << "<p class=\"verdict " << (table.verdict->ok() ? "ok" : "bad") << "\">"
        << MarkupText(OverallVerdict(table)) << "</p>\n";
  }
  out << "</section>\n";
  Notes(out, table);
  if (table.blunders.shown) {
    out << "<section class=\"blunders\">\n<h2>粗差检查</h2>\n";
    Lines(out, BlunderLines(table));
    out << "</section>\n";
  }
  out << "<section class=\"sketch\">\n<h2>导线略图</h2>\n";
  WriteSvgSketch(table, out);
  out << "</section>\n";
  RigorousSection(out, table);
  out << "</body>\n</html>\n";
}

}  // namespace traverse
