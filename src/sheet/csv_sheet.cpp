#include "sheet/csv_sheet.h"

#include <algorithm>
#include "base/float_chars.h"  // std::to_chars of doubles, also under Emscripten
#include <cmath>
#include <string>

#include "sheet/block_writer.h"
#include "sheet/cell_text.h"
#include "sheet/point_schema.h"

namespace traverse {

namespace {

// Shortest round trip; a value beyond a double is no number and stays empty.
void Number(std::string& row, double x) {
  if (!std::isfinite(x)) return;
  char buffer[32];
  row.append(buffer, std::to_chars(buffer, buffer + sizeof buffer, x).ptr);
}

void Name(std::string& row, const std::string& text) {
  // A name a spreadsheet would run as a formula is kept as text.
  const std::string name = StartsLikeFormula(text) ? "'" + text : text;
  const bool quote = name.find_first_of(",\"\r\n\t") != std::string::npos ||
                     (!name.empty() && (name.front() == ' ' || name.back() == ' '));
  if (!quote) {
    row += name;
    return;
  }
  row += '"';
  for (const char c : name) {
    if (c == '"') row += '"';
    row += c;
  }
  row += '"';
}

}  // namespace

void WriteCsvSheet(const SheetTable& table, std::ostream& out, const WriteProgress& progress) {
  std::vector<PointColumn> columns = PointColumnsOf(table);
  columns.erase(std::remove_if(columns.begin(), columns.end(),
                               [](const PointColumn& c) { return c.json_only; }),
                columns.end());
  std::string text = CsvHeader(columns) + "\n";
  const auto format = [&](std::size_t begin, std::size_t end, std::string& row) {
    for (std::size_t k = begin; k < end; ++k) {
      for (std::size_t c = 0; c < columns.size(); ++c) {
        if (c > 0) row += ',';
        if (columns[c].text) {
          Name(row, PointText(table, columns[c], k));
        } else if (const std::optional<double> value = PointValue(table, columns[c], k)) {
          Number(row, *value);
        }
      }
      row += "\n";
    }
  };
  WriteInBlocks(table.points.size(), format, text, out, progress);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  if (progress) progress(table.points.size(), table.points.size());
}

}  // namespace traverse
