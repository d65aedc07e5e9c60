#include "sheet/point_schema.h"

#include <algorithm>
#include <iterator>

#include "sheet/cell_text.h"

namespace traverse {
namespace {

const PointColumn kClassical[] = {
    {"point", nullptr, nullptr, &SheetPoint::name},
    {"angle_observed_deg", &SheetPoint::angle_observed_deg},
    {"angle_correction_sec", &SheetPoint::angle_correction_sec},
    {"angle_adjusted_deg", &SheetPoint::angle_adjusted_deg},
    {"azimuth_deg", &SheetPoint::azimuth_deg, nullptr, nullptr, true},
    {"side_m", &SheetPoint::side_m, nullptr, nullptr, true},
    {"dx_m", &SheetPoint::dx_m, nullptr, nullptr, true},
    {"dy_m", &SheetPoint::dy_m, nullptr, nullptr, true},
    {"vx_mm", &SheetPoint::vx_mm, nullptr, nullptr, true},
    {"vy_mm", &SheetPoint::vy_mm, nullptr, nullptr, true},
    {"dx_adjusted_m", &SheetPoint::dx_adjusted_m, nullptr, nullptr, true},
    {"dy_adjusted_m", &SheetPoint::dy_adjusted_m, nullptr, nullptr, true},
    {"x_m", &SheetPoint::x_m},
    {"y_m", &SheetPoint::y_m},
};

const PointColumn kRigorous[] = {
    {"x_rigorous_m", nullptr, &RigorousPoint::X},
    {"y_rigorous_m", nullptr, &RigorousPoint::Y},
    {"diff_x_mm", nullptr, &RigorousPoint::DiffXMm},
    {"diff_y_mm", nullptr, &RigorousPoint::DiffYMm},
    {"sx_mm", nullptr, &RigorousPoint::SxMm},
    {"sy_mm", nullptr, &RigorousPoint::SyMm},
    {"sp_mm", nullptr, &RigorousPoint::SpMm},
    {"ellipse_a_mm", nullptr, &RigorousPoint::EllipseAMm},
    {"ellipse_b_mm", nullptr, &RigorousPoint::EllipseBMm},
    {"ellipse_azimuth_deg", nullptr, &RigorousPoint::EllipseAzimuthDeg},
    {"angle_residual_sec", nullptr, &RigorousPoint::AngleResidualSec},
    {"side_residual_mm", nullptr, &RigorousPoint::SideResidualMm, nullptr, true},
    {"angle_w", nullptr, &RigorousPoint::AngleW},
    {"angle_redundancy", nullptr, &RigorousPoint::AngleRedundancy},
    {"angle_mdb_sec", nullptr, &RigorousPoint::AngleMdbSec},
    {"angle_estimated_error_sec", nullptr, &RigorousPoint::AngleErrorSec},
    {"side_w", nullptr, &RigorousPoint::SideW, nullptr, true},
    {"side_redundancy", nullptr, &RigorousPoint::SideRedundancy, nullptr, true},
    {"side_mdb_mm", nullptr, &RigorousPoint::SideMdbMm, nullptr, true},
    {"side_estimated_error_mm", nullptr, &RigorousPoint::SideErrorMm, nullptr, true},
};

// Side values sit on the point the side leads to, as the plane's do.
PointColumn HeightColumn(const char* key, double HeightTablePoint::*value) {
  PointColumn c{key};
  c.height = value;
  return c;
}
PointColumn HeightSideColumn(const char* key, double HeightTableSide::*value) {
  PointColumn c{key};
  c.height_side = value;
  c.on_side = true;
  return c;
}

const PointColumn kHeights[] = {
    HeightSideColumn("dh_m", &HeightTableSide::dh_m),
    HeightSideColumn("dh_correction_m", &HeightTableSide::correction_m),
    HeightSideColumn("dh_adjusted_m", &HeightTableSide::adjusted_m),
    HeightColumn("h_m", &HeightTablePoint::h_m),
    HeightColumn("h_sigma_mm", &HeightTablePoint::sigma_mm),
};

const PointColumn kRightAngle = {"right_angle_typed", nullptr, nullptr,
                                 &SheetPoint::right_angle_typed, false, true};
const PointColumn kRemark = {"remark", nullptr, nullptr, &SheetPoint::remark};

}  // namespace

std::vector<PointColumn> PointColumnsOf(const SheetTable& table) {
  std::vector<PointColumn> columns(std::begin(kClassical), std::end(kClassical));
  if (table.rigorous || !table.rigorous_failure.empty()) {
    columns.insert(columns.end(), std::begin(kRigorous), std::end(kRigorous));
  }
  if (table.heights || !table.heights_failure.empty()) {
    columns.insert(columns.end(), std::begin(kHeights), std::end(kHeights));
  }
  if (table.notes.right_angles) columns.push_back(kRightAngle);
  if (std::any_of(table.points.begin(), table.points.end(),
                  [](const SheetPoint& p) { return !p.remark.empty(); })) {
    columns.push_back(kRemark);
  }
  return columns;
}

std::string CsvHeader(const std::vector<PointColumn>& columns) {
  std::string names;
  for (const PointColumn& c : columns) {
    if (c.json_only) continue;
    if (!names.empty()) names += ',';
    names += c.key;
  }
  return names;
}

std::optional<double> PointValue(const SheetTable& table, const PointColumn& column,
                                 std::size_t k) {
  const SheetPoint& p = table.points[k];
  if (column.on_side && !p.has_side) return std::nullopt;
  if (column.classical) return p.*column.classical;
  if (column.rigorous && table.rigorous) return table.rigorous->result.Points[k].*column.rigorous;
  if (column.height && table.heights) return table.heights->points[k].*column.height;
  if (column.height_side && table.heights) return table.heights->sides[k - 1].*column.height_side;
  return std::nullopt;
}

std::string PointText(const SheetTable& table, const PointColumn& column, std::size_t k) {
  const std::string& text = table.points[k].*column.text;
  return column.text == &SheetPoint::right_angle_typed ? text : IsolatedName(text);
}

}  // namespace traverse
