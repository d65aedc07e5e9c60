#include "sheet/text_sheet.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <future>
#include <string_view>
#include <string>
#include <vector>

#include "base/number_text.h"
#include "sheet/block_writer.h"
#include "sheet/cell_text.h"
#include "sheet/height_block.h"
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

// The name as one table cell: no tab. Never cut: a long one wraps in
// AppendLine, each line's piece isolated (IsolatedName) on its own.
std::string NameCell(const std::string& name) {
  std::string out = name;
  std::replace(out.begin(), out.end(), '\t', ' ');
  return out;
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
// first cell (a name) wider than its column goes on in the lines below.
template <typename Cells, std::size_t N, typename CellColumns>
void AppendLine(const Cells& cells, const std::array<std::size_t, N>& widths,
                const CellColumns& columns, std::string& line, std::string& text) {
  line.clear();
  std::vector<std::string> pieces;
  for (std::size_t c = 0; c < N; ++c) {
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
    if (c == 0 && HoldsBidiControl(cell)) {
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

// A table of N columns written in two passes: the widths of every cell first,
// then the lines, each pass on two threads as the other writers format (see
// sheet/block_writer.h). Rows come from `fill(r, row)`, which must only read
// shared data; the first column is left-aligned, the others right.
template <std::size_t N, typename Fill>
void WriteAligned(const std::array<const char*, N>& heading, std::size_t rows, const Fill& fill,
                  std::size_t ruleBeforeRow, std::size_t keptLimit, std::string& text,
                  std::ostream& out, const WriteProgress& progress) {
  using Widths = std::array<std::size_t, N>;
  const std::size_t blocks = (rows + kWriteBlock - 1) / kWriteBlock;
  std::vector<FormattedBlock> kept(blocks);
  const auto measure = [&](std::size_t block, Widths& widths) {
    std::array<std::string, N> row;
    FormattedBlock& f = kept[block];
    const std::size_t end = std::min(rows, (block + 1) * kWriteBlock);
    f.cells.reserve((end - block * kWriteBlock) * N);
    bool keepable = true;
    for (std::size_t r = block * kWriteBlock; r < end; ++r) {
      fill(r, row);
      for (std::size_t c = 0; c < N; ++c) {
        const std::size_t w = Columns(row[c]);
        widths[c] = std::max(widths[c], w);
        keepable = keepable && row[c].size() <= UINT16_MAX;
        f.bytes += row[c];
        f.cells.push_back({static_cast<std::uint16_t>(row[c].size()), static_cast<std::uint16_t>(w)});
      }
    }
    if (!keepable) f = FormattedBlock();
  };
  Widths widths{}, second{};
  for (std::size_t c = 0; c < N; ++c) widths[c] = DisplayWidth(heading[c]);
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
  for (std::size_t c = 0; c < N; ++c) widths[c] = std::max(widths[c], second[c]);
  widths[0] = std::max(std::min(widths[0], kTextNameColumns), DisplayWidth(heading[0]));

  std::size_t lineWidth = 0;
  for (const std::size_t w : widths) lineWidth += w + 2;
  const std::string rule = std::string(lineWidth - 2, '-') + "\n";
  std::array<std::string_view, N> head;
  for (std::size_t c = 0; c < N; ++c) head[c] = heading[c];
  std::string line;
  AppendLine(head, widths, [&](std::size_t c) { return Columns(head[c]); }, line, text);
  text += rule;
  const auto format = [&](std::size_t begin, std::size_t end, std::string& lines) {
    std::array<std::string, N> row;
    std::array<std::string_view, N> cells;
    std::string scratch;
    std::size_t offset = 0;  // of row r's cells in its block's bytes
    for (std::size_t r = begin; r < end; ++r) {
      if (r == ruleBeforeRow) lines += rule;
      if (r % kWriteBlock == 0) offset = 0;
      const FormattedBlock& f = kept[r / kWriteBlock];
      if (!f.Keepable()) {
        fill(r, row);
        AppendLine(row, widths, [&](std::size_t c) { return Columns(row[c]); }, scratch, lines);
        continue;
      }
      const std::size_t first = (r % kWriteBlock) * N;
      for (std::size_t c = 0; c < N; ++c) {
        cells[c] = std::string_view(f.bytes).substr(offset, f.cells[first + c].bytes);
        offset += cells[c].size();
      }
      AppendLine(cells, widths, [&](std::size_t c) { return std::size_t{f.cells[first + c].columns}; },
                 scratch, lines);
    }
  };
  WriteInBlocks(rows, format, text, out, progress);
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

void WriteRigorous(const SheetTable& table, std::size_t keptLimit, std::string& text,
                   std::ostream& out, const WriteProgress& progress) {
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
      count, keptLimit, text, out, progress);
  text += "\n";
  WriteLines(RigorousLines(table), text);
}

}  // namespace

void WriteTextSheet(const SheetTable& table, std::ostream& out, const WriteProgress& progress) {
  WriteTextSheetKeeping(table, out, kTextKeptBytes, progress);
}

void WriteTextSheetKeeping(const SheetTable& table, std::ostream& out, std::size_t kept_bytes,
                           const WriteProgress& progress) {
  if (table.points.empty()) return;
  const SheetRows rows(table);
  const std::size_t total = table.points.size();
  std::string text = "附合导线坐标计算表\n\n";
  if (Unusable(table)) text += std::string(kUnusableStamp) + "\n\n";
  WriteAligned(
      kHeading, rows.size(),
      [&](std::size_t r, SheetRow& row) {
        if (rows.Fill(r, row) == SheetRowKind::kPoint) row[0] = NameCell(table.points[(r - 1) / 2].name);
      },
      rows.size() - 1, kept_bytes, text, out, progress);
  if (rows.Printed()) text += std::string(kRoundingNote) + "\n";
  for (const std::string& line : HeightTextLines(table)) text += (line == "高程计算表" ? "\n" : "") + line + "\n";
  for (const std::string& line : ReductionTextLines(table)) text += (line == "边长归算" ? "\n" : "") + line + "\n";
  text += "\n辅助计算\n";
  WriteLines(AuxiliaryLines(table), text);
  const std::string overall = OverallVerdict(table);
  if (!overall.empty()) text += "  " + overall + "\n";
  const std::vector<std::string> notes = NoteLines(table);
  if (!notes.empty()) {
    text += "\n说明\n";
    for (const std::string& line : notes) text += "  " + line + "\n";
  }
  if (table.blunders.shown) {
    text += "\n粗差检查\n";
    WriteLines(BlunderLines(table), text);
  }
  WriteRigorous(table, kept_bytes, text, out, progress);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  if (progress) progress(total, total);
}

}  // namespace traverse
