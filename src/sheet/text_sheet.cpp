#include "sheet/text_sheet.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <future>
#include <string_view>
#include <string>
#include <vector>

#include "sheet/block_writer.h"
#include "sheet/cell_text.h"
#include "sheet/sheet_document.h"

namespace traverse {
namespace {

// The next code point at s[i]; a broken sequence counts as one byte.
char32_t Next(std::string_view s, std::size_t& i) {
  const Utf8Char u = DecodeUtf8(s, i);
  i += u.length == 0 ? 1 : u.length;
  return u.code_point;
}

// `text` in pieces of at most `width` columns, whole characters each.
std::vector<std::string> Wrap(std::string_view text, std::size_t width) {
  std::vector<std::string> pieces(1);
  std::size_t used = 0;
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t start = i;
    const std::size_t w = DisplayWidth(Next(text, i));
    if (used + w > width && used > 0) {
      pieces.emplace_back();
      used = 0;
    }
    pieces.back().append(text.substr(start, i - start));
    used += w;
  }
  return pieces;
}

void Pad(std::string& line, const std::string& cell, std::size_t width, bool right) {
  const std::size_t fill = width - DisplayWidth(cell);
  if (right) line.append(fill, ' ');
  line += cell;
  if (!right) line.append(fill, ' ');
}

// Columns of a cell: its bytes when all are ASCII, as the numbers are.
std::size_t Columns(std::string_view cell) {
  unsigned char any = 0;
  for (const char c : cell) any |= static_cast<unsigned char>(c);
  return any < 0x80 ? cell.size() : DisplayWidth(cell);
}

// One line of cells padded to their columns, appended to `text` without the
// blanks at its end; laid out in `line` first so that `text` grows once.
// `columns(c)` gives the columns of cell c when they are known already. The
// first cell (a name, isolated already where it must be) wider than its
// column goes on in the lines below, each piece isolated on its own.
template <typename Cells, typename CellColumns>
void AppendLine(const Cells& cells, const std::vector<std::size_t>& widths,
                const CellColumns& columns, std::string& line, std::string& text) {
  line.clear();
  std::vector<std::string> pieces;
  for (std::size_t c = 0; c < widths.size(); ++c) {
    if (c > 0) line.append(2, ' ');
    std::string_view cell = cells[c];
    std::size_t width = columns(c);
    if (c == 0 && width > widths[0]) {
      pieces = Wrap(cell, widths[0]);
      cell = pieces[0];
      width = DisplayWidth(cell);
    }
    const std::size_t fill = widths[c] - width;
    if (c != 0) line.append(fill, ' ');
    if (c == 0 && !pieces.empty() && HoldsBidiControl(cell)) {
      line += IsolatedName(cell);
    } else {
      line += cell;
    }
    if (c == 0) line.append(fill, ' ');
  }
  std::size_t size = line.size();
  while (size > 0 && line[size - 1] == ' ') --size;
  line.resize(size);
  line += '\n';
  for (std::size_t i = 1; i < pieces.size(); ++i) line += IsolatedName(pieces[i]) + '\n';
  text += line;
}

// The cells of a block of rows as the first pass formatted them, so that the
// second lays them out instead of formatting them again.
struct FormattedBlock {
  struct Cell {
    std::uint16_t bytes, columns;  // a number takes a few hundred at most; a longer name is not kept
  };
  std::string bytes;        // every cell of every row, one after another
  std::vector<Cell> cells;  // empty: not kept, formatted again
  bool Keepable() const { return !cells.empty(); }
};

// A table written in two passes: the widths of every cell first, then the
// lines, each pass on two threads as the other writers format (see
// sheet/block_writer.h). The first column is left-aligned, the others right;
// a Σ row is ruled off.
void WriteAligned(const DocumentTable& table, std::size_t keptLimit, std::string& text,
                  std::ostream& out, const WriteProgress& progress) {
  const std::vector<TableColumn>& heading = table.schema->columns;
  const std::size_t n = heading.size();
  const std::size_t rows = table.rows;
  const std::size_t ruleBeforeRow = table.has_sum && rows > 0 ? rows - 1 : rows;
  using Widths = std::vector<std::size_t>;
  const std::size_t blocks = (rows + kWriteBlock - 1) / kWriteBlock;
  std::vector<FormattedBlock> kept(blocks);
  const auto measure = [&](std::size_t block, Widths& widths) {
    SheetRow row;
    FormattedBlock& f = kept[block];
    const std::size_t end = std::min(rows, (block + 1) * kWriteBlock);
    f.cells.reserve((end - block * kWriteBlock) * n);
    bool keepable = true;
    for (std::size_t r = block * kWriteBlock; r < end; ++r) {
      table.fill(r, row);
      for (std::size_t c = 0; c < n; ++c) {
        const std::size_t w = Columns(row[c]);
        widths[c] = std::max(widths[c], w);
        keepable = keepable && row[c].size() <= UINT16_MAX;
        f.bytes += row[c];
        f.cells.push_back({static_cast<std::uint16_t>(row[c].size()), static_cast<std::uint16_t>(w)});
      }
    }
    if (!keepable) f = FormattedBlock();
  };
  Widths widths(n), second(n);
  for (std::size_t c = 0; c < n; ++c) widths[c] = DisplayWidth(heading[c].heading);
  std::size_t keptBytes = 0;
  for (std::size_t b = 0; b < blocks; b += 2) {
    std::future<void> other;
    if (b + 1 < blocks) other = std::async(std::launch::async, [&] { measure(b + 1, second); });
    measure(b, widths);
    if (other.valid()) other.get();
    for (std::size_t i = b; i < std::min(b + 2, blocks); ++i) {
      keptBytes += kept[i].bytes.size() + kept[i].cells.size() * sizeof(FormattedBlock::Cell);
      if (keptBytes > keptLimit) kept[i] = FormattedBlock();
    }
  }
  for (std::size_t c = 0; c < n; ++c) widths[c] = std::max(widths[c], second[c]);
  widths[0] = std::max(std::min(widths[0], kTextNameColumns), DisplayWidth(heading[0].heading));

  std::size_t lineWidth = 0;
  for (const std::size_t w : widths) lineWidth += w + 2;
  const std::string rule = std::string(lineWidth - 2, '-') + "\n";
  std::vector<std::string_view> head(n);
  for (std::size_t c = 0; c < n; ++c) head[c] = heading[c].heading;
  std::string line;
  AppendLine(head, widths, [&](std::size_t c) { return Columns(head[c]); }, line, text);
  text += rule;
  const auto format = [&](std::size_t begin, std::size_t end, std::string& lines) {
    SheetRow row;
    std::vector<std::string_view> cells(n);
    std::string scratch;
    std::size_t offset = 0;  // of row r's cells in its block's bytes
    for (std::size_t r = begin; r < end; ++r) {
      if (r == ruleBeforeRow) lines += rule;
      if (r % kWriteBlock == 0) offset = 0;
      const FormattedBlock& f = kept[r / kWriteBlock];
      if (!f.Keepable()) {
        table.fill(r, row);
        AppendLine(row, widths, [&](std::size_t c) { return Columns(row[c]); }, scratch, lines);
        continue;
      }
      const std::size_t first = (r % kWriteBlock) * n;
      for (std::size_t c = 0; c < n; ++c) {
        cells[c] = std::string_view(f.bytes).substr(offset, f.cells[first + c].bytes);
        offset += cells[c].size();
      }
      AppendLine(cells, widths, [&](std::size_t c) { return std::size_t{f.cells[first + c].columns}; },
                 scratch, lines);
    }
  };
  WriteInBlocks(rows, format, text, out, progress);
}

// Label and value columns aligned, the mark after them.
void WriteLines(const std::vector<SheetLine>& lines, std::string& text) {
  std::size_t width = 0;
  for (const SheetLine& l : lines) width = std::max(width, DisplayWidth(l.label));
  for (const SheetLine& l : lines) {
    std::string line = "  ";
    Pad(line, l.label, width, false);
    line += "  " + l.value;
    if (l.verdict != LineVerdict::kNone) line += std::string("    ") + LineVerdictText(l.verdict);
    text += line + "\n";
  }
}

// A blank line before what follows, unless there is one.
void Blank(std::string& text) {
  if (text.size() >= 2 && text.compare(text.size() - 2, 2, "\n\n") == 0) return;
  text += "\n";
}

}  // namespace

void WriteTextSheet(const SheetTable& table, std::ostream& out, const WriteProgress& progress) {
  WriteTextSheetKeeping(table, out, kTextKeptBytes, progress);
}

namespace {

void WriteDocument(const SheetDocument& doc, std::ostream& out, std::size_t kept_bytes,
                   const WriteProgress& progress, std::size_t total) {
  std::string text;
  BlockKind last = BlockKind::kPageBreak;
  for (const Block& b : doc.blocks) {
    // A job's header lines under its meta line, one after another.
    if (b.kind == BlockKind::kMeta && last == BlockKind::kMeta) text.pop_back();
    last = b.kind;
    switch (b.kind) {
      case BlockKind::kTitle:
        // A later sheet of a job, set off from the one above.
        if (!text.empty()) Blank(text);
        text += b.text + "\n\n";
        break;
      case BlockKind::kStamp:
      case BlockKind::kMeta: text += b.text + "\n\n"; break;
      case BlockKind::kSection:
        // A terminal draws no sketch: the SVG, HTML and PDF carry it.
        if (!b.heading_shown || b.section == SectionId::kSketch) break;
        Blank(text);
        text += b.text + "\n";
        break;
      case BlockKind::kSubheading:
        Blank(text);
        text += b.text + "\n";
        break;
      case BlockKind::kTable:
        Blank(text);
        WriteAligned(doc.tables[b.table], kept_bytes, text, out, progress);
        break;
      case BlockKind::kNote:
      case BlockKind::kFailure: text += b.text + "\n"; break;
      case BlockKind::kLines: WriteLines(b.lines, text); break;
      case BlockKind::kVerdict: text += "  " + b.text + "\n"; break;
      case BlockKind::kItems:
        for (const std::string& item : b.items) text += "  " + item + "\n";
        break;
      case BlockKind::kFigure:
      case BlockKind::kPageBreak: break;
    }
  }
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  if (progress) progress(total, total);
}

}  // namespace

void WriteTextSheetKeeping(const SheetTable& table, std::ostream& out, std::size_t kept_bytes,
                           const WriteProgress& progress) {
  if (table.points.empty()) return;
  WriteDocument(BuildSheetDocument(table), out, kept_bytes, progress, table.points.size());
}

void WriteTextDocument(const SheetDocument& document, std::ostream& out) {
  WriteDocument(document, out, kTextKeptBytes, nullptr, 0);
}

}  // namespace traverse
