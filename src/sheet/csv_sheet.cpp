#include "sheet/csv_sheet.h"

#include <algorithm>
#include "base/float_chars.h"  // std::to_chars of doubles, also under Emscripten
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "sheet/block_writer.h"
#include "sheet/cell_text.h"
#include "sheet/point_schema.h"

namespace traverse {

namespace {

// Shortest round trip; a value beyond a double is no number and stays empty.
void Number(BlockText& row, double x) {
  if (!std::isfinite(x)) return;
  constexpr std::size_t kLongest = 32;  // "-2.2250738585072014e-308" is 24
  char* at = row.Room(kLongest);
  row.Advance(std::to_chars(at, at + kLongest, x).ptr);
}

bool NeedsQuotes(std::string_view name) {
  return name.find_first_of(",\"\r\n\t") != std::string_view::npos ||
         (!name.empty() && (name.front() == ' ' || name.back() == ' '));
}

void Name(BlockText& row, std::string_view text) {
  // A name a spreadsheet would run as a formula is kept as text.
  const bool formula = StartsLikeFormula(text);
  if (!NeedsQuotes(text)) {
    if (formula) row.Append('\'');
    row.Append(text);
    return;
  }
  char* at = row.Room(2 * text.size() + 3);
  *at++ = '"';
  if (formula) *at++ = '\'';
  for (const char c : text) {
    if (c == '"') *at++ = '"';
    *at++ = c;
  }
  *at++ = '"';
  row.Advance(at);
}

}  // namespace

void WriteCsvSheet(const SheetTable& table, std::ostream& out, const WriteProgress& progress) {
  std::vector<PointColumn> columns = PointColumnsOf(table);
  columns.erase(std::remove_if(columns.begin(), columns.end(),
                               [](const PointColumn& c) { return c.json_only; }),
                columns.end());
  BlockText text;
  text.Append(kCsvBom);
  text.Append(CsvHeader(columns));
  text.Append('\n');
  const RigorousPoint* rigorous = table.rigorous ? table.rigorous->result.Points.data() : nullptr;
  const HeightTablePoint* heights = table.heights ? table.heights->points.data() : nullptr;
  const HeightTableSide* heightSides = table.heights ? table.heights->sides.data() : nullptr;
  const auto format = [&](std::size_t begin, std::size_t end, BlockText& rows) {
    for (std::size_t k = begin; k < end; ++k) {
      const SheetPoint& p = table.points[k];
      for (std::size_t c = 0; c < columns.size(); ++c) {
        const PointColumn& column = columns[c];
        if (c > 0) rows.Append(',');
        if (column.text != PointTextKind::kNone) {
          const std::string& name = PointTextAsHeld(table, column, k);
          if (column.text == PointTextKind::kRightAngle || !NameNeedsCleaning(name)) {
            Name(rows, name);
          } else {
            Name(rows, IsolatedName(name));
          }
        } else if (column.on_side && k == 0) {
        } else if (column.classical) {
          Number(rows, p.*column.classical);
        } else if (column.each) {
          Number(rows, table.summary.*column.each);
        } else if (column.derived) {
          Number(rows, column.derived(p, table.summary));
        } else if (column.rigorous) {
          if (rigorous) Number(rows, rigorous[k].*column.rigorous);
        } else if (column.height) {
          if (heights) Number(rows, heights[k].*column.height);
        } else if (column.height_side) {
          if (heightSides) Number(rows, heightSides[k - 1].*column.height_side);
        }
      }
      rows.Append('\n');
    }
  };
  WriteInBlocks(table.points.size(), format, text, out, progress);
  if (progress) progress(table.points.size(), table.points.size());
}

}  // namespace traverse
