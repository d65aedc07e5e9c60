#include "sheet/csv_sheet.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

#include "sheet/block_writer.h"
#include "sheet/cell_text.h"

namespace traverse {

const char* const kCsvClassicalColumns =
    "point,angle_observed_deg,angle_correction_sec,angle_adjusted_deg,azimuth_deg,side_m,dx_m,"
    "dy_m,vx_mm,vy_mm,dx_adjusted_m,dy_adjusted_m,x_m,y_m";
const char* const kCsvRigorousColumns =
    "x_rigorous_m,y_rigorous_m,diff_x_mm,diff_y_mm,sx_mm,sy_mm,sp_mm,ellipse_a_mm,ellipse_b_mm,"
    "ellipse_azimuth_deg,angle_residual_sec,side_residual_mm";

namespace {

// Shortest round trip; a value beyond a double is no number and stays empty.
void Number(std::string& row, double x) {
  row += ',';
  if (!std::isfinite(x)) return;
  char buffer[32];
  row.append(buffer, std::to_chars(buffer, buffer + sizeof buffer, x).ptr);
}

void Empty(std::string& row, int count) { row.append(static_cast<std::size_t>(count), ','); }

void Name(std::string& row, const std::string& name) {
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
  const bool rigorousColumns = table.rigorous || !table.rigorous_failure.empty();
  // The remark column only where the field book has remarks.
  const bool remarks = std::any_of(table.points.begin(), table.points.end(),
                                   [](const SheetPoint& p) { return !p.remark.empty(); });
  std::string text = kCsvClassicalColumns;
  if (rigorousColumns) text = text + "," + kCsvRigorousColumns;
  if (remarks) text += ",remark";
  text += "\n";
  const auto format = [&](std::size_t begin, std::size_t end, std::string& row) {
    for (std::size_t k = begin; k < end; ++k) {
      const SheetPoint& p = table.points[k];
      Name(row, IsolatedName(p.name));
      Number(row, p.angle_observed_deg);
      Number(row, p.angle_correction_sec);
      Number(row, p.angle_adjusted_deg);
      if (p.has_side) {
        for (const double v : {p.azimuth_deg, p.side_m, p.dx_m, p.dy_m, p.vx_mm, p.vy_mm,
                               p.dx_adjusted_m, p.dy_adjusted_m}) {
          Number(row, v);
        }
      } else {
        Empty(row, 8);
      }
      Number(row, p.x_m);
      Number(row, p.y_m);
      if (rigorousColumns) {
        if (table.rigorous) {
          const SheetRigorousPoint& q = table.rigorous->points[k];
          for (const double v : {q.x_m, q.y_m, q.diff_x_mm, q.diff_y_mm, q.sx_mm, q.sy_mm,
                                 q.sp_mm, q.ellipse_a_mm, q.ellipse_b_mm, q.ellipse_azimuth_deg,
                                 q.angle_residual_sec}) {
            Number(row, v);
          }
          if (p.has_side) {
            Number(row, q.side_residual_mm);
          } else {
            Empty(row, 1);
          }
        } else {
          Empty(row, 12);
        }
      }
      if (remarks) {
        row += ',';
        Name(row, IsolatedName(p.remark));
      }
      row += "\n";
    }
  };
  WriteInBlocks(table.points.size(), format, text, out, progress);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  if (progress) progress(table.points.size(), table.points.size());
}

}  // namespace traverse
