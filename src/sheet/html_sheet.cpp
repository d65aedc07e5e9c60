#include "sheet/html_sheet.h"

#include "sheet/cell_text.h"
#include "sheet/markup_text.h"
#include "sheet/palette.h"
#include "sheet/sheet_document.h"
#include "sheet/svg_sketch.h"

namespace traverse {
namespace {

// The page's style; the colours come from the palette (Colours()).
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
table.sheet th { font-weight: normal; }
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
.ok, .bad { font-weight: bold; }
h3 { font-size: 10.5pt; margin: 3mm 0 1.5mm; }
p.verdict { font-size: 12pt; font-weight: bold; }
section.page { break-before: page; page-break-before: always; }
section.whole { break-inside: avoid; page-break-inside: avoid; }
section.sketch svg { display: block; width: 100%; height: auto; max-height: 160mm; }
p.note { font-size: 7.5pt; margin: 1mm 0 0; }
p.stamp { text-align: center; font-weight: bold; font-size: 14pt; border: 2pt solid; padding: 1mm; margin: 0 0 3mm; }
@media print { p.stamp { display: none; } }
</style>
)";

std::string Colours() {
  const std::string pass = CssColour(kPassRgb), fail = CssColour(kFailRgb);
  return "<style>\n.ok { color: " + pass + "; }\n.bad, p.failure { color: " + fail + "; }\n" +
         "p.stamp { color: " + fail + "; border-color: " + fail + "; }\n" +
         "table.sheet th { background: " + CssColour(kHeadingFillRgb) + "; }\n</style>\n";
}

void Heading(std::ostream& out, const TableSchema& schema) {
  out << "<thead>\n<tr>";
  for (const HeadingGroup& g : schema.groups) {
    if (g.span == 1) {
      out << "<th rowspan=\"2\">" << g.text << "</th>";
    } else {
      out << "<th colspan=\"" << g.span << "\">" << g.text << "</th>";
    }
  }
  out << "</tr>\n<tr>";
  std::size_t column = 0;
  for (const HeadingGroup& g : schema.groups) {
    for (std::size_t i = 0; i < g.span && g.span > 1; ++i) {
      out << "<th>" << schema.columns[column + i].sub_heading << "</th>";
    }
    column += g.span;
  }
  out << "</tr>\n</thead>\n";
}

const char* MarkClass(LineVerdict verdict) { return IsGood(verdict) ? "ok" : "bad"; }

void Lines(std::ostream& out, const std::vector<SheetLine>& lines) {
  out << "<table class=\"lines\">\n";
  for (const SheetLine& l : lines) {
    out << "<tr><td class=\"label\">" << MarkupText(l.label) << "</td><td>" << MarkupText(l.value)
        << "</td><td>";
    if (l.verdict != LineVerdict::kNone) {
      out << "<span class=\"" << MarkClass(l.verdict) << "\">" << LineVerdictText(l.verdict) << "</span>";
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

void Table(std::ostream& out, const DocumentTable& table, const char* key) {
  out << "<table class=\"sheet " << key << "\">\n";
  Heading(out, *table.schema);
  out << "<tbody>\n";
  const std::size_t columns = table.schema->columns.size();
  SheetRow row;
  for (std::size_t r = 0; r < table.rows; ++r) {
    const SheetRowKind kind = table.fill(r, row);
    out << "<tr class=\"" << RowClass(kind) << "\">";
    for (std::size_t c = 0; c < columns; ++c) Cell(out, row[c], c == 0);
    out << "</tr>\n";
  }
  out << "</tbody>\n</table>\n";
}

void WriteDocument(const SheetDocument& doc, std::ostream& out) {
  const std::string title = doc.page_title.empty() ? std::string(kSheetTitle) : doc.page_title;
  out << "<!DOCTYPE html>\n<html lang=\"zh-CN\">\n<head>\n<meta charset=\"utf-8\">\n"
      << "<title>" << MarkupText(title) << "</title>\n" << kStyle << Colours();
  // On every printed page: a page margin box (the browser repeats it).
  if (!doc.stamp.empty()) {
    out << "<style>\n@page { @top-center { content: \"" << doc.stamp << "\"; color: " << CssColour(kFailRgb)
        << "; font-weight: bold; font-size: 12pt; } }\n</style>\n";
  }
  // Several sheets: each starts a page, and a failed one's stamp, under its
  // own title, is printed there.
  if (doc.several_sheets) {
    out << "<style>\nh1.page { break-before: page; page-break-before: always; }\n"
        << "@media print { p.stamp { display: block; } }\n@media screen { body { padding: 4mm 0; } }\n"
        << "table.control td:nth-child(n+5) { text-align: left; }\n</style>\n";
  }
  out << "</head>\n<body>\n";
  bool open = false;   // a <section> is open
  bool page = false;   // the next section starts a printed page
  const char* key = "classical";
  for (const Block& b : doc.blocks) {
    switch (b.kind) {
      case BlockKind::kTitle:
        if (open) out << "</section>\n";
        open = false;
        out << (page ? "<h1 class=\"page\">" : "<h1>") << MarkupText(b.text) << "</h1>\n";
        page = false;
        break;
      case BlockKind::kStamp: out << "<p class=\"stamp\">" << MarkupText(b.text) << "</p>\n"; break;
      case BlockKind::kMeta: out << "<p class=\"meta\">" << MarkupText(b.text) << "</p>\n"; break;
      case BlockKind::kPageBreak:
        if (open) out << "</section>\n";
        open = false;
        page = true;
        break;
      case BlockKind::kSection:
        if (open) out << "</section>\n";
        open = false;
        key = SectionKey(b.section);
        out << "<section class=\"" << key << (page ? " page" : "") << (b.keep_together ? " whole" : "") << "\">\n";
        if (b.heading_shown) out << "<h2>" << MarkupText(b.text) << "</h2>\n";
        open = true;
        page = false;
        break;
      case BlockKind::kSubheading: out << "<h3>" << MarkupText(b.text) << "</h3>\n"; break;
      case BlockKind::kTable: Table(out, doc.tables[b.table], key); break;
      case BlockKind::kNote: out << "<p class=\"note\">" << MarkupText(b.text) << "</p>\n"; break;
      case BlockKind::kLines: Lines(out, b.lines); break;
      case BlockKind::kVerdict:
        out << "<p class=\"verdict " << MarkClass(b.verdict) << "\">" << MarkupText(b.text) << "</p>\n";
        break;
      case BlockKind::kItems:
        out << "<ul>\n";
        for (const std::string& item : b.items) out << "<li>" << MarkupText(item) << "</li>\n";
        out << "</ul>\n";
        break;
      case BlockKind::kFailure: out << "<p class=\"failure\">" << MarkupText(b.text) << "</p>\n"; break;
      case BlockKind::kFigure:
        if (doc.figure) WriteSvgSketch(*doc.figure, out);
        else if (doc.source) WriteSvgSketch(*doc.source, out);
        break;
    }
  }
  if (open) out << "</section>\n";
  out << "</body>\n</html>\n";
}

}  // namespace

void WriteHtmlSheet(const SheetTable& table, std::ostream& out) { WriteDocument(BuildSheetDocument(table), out); }

void WriteHtmlDocument(const SheetDocument& document, std::ostream& out) { WriteDocument(document, out); }

}  // namespace traverse
