#include "sheet/point_schema.h"

#include <algorithm>
#include <iterator>

#include "sheet/cell_text.h"

namespace traverse {
namespace {

PointColumn EachColumn(const char* key, double SheetSummary::*value) {
  PointColumn c{key};
  c.each = value;
  return c;
}

PointColumn DerivedSideColumn(const char* key, double (*value)(const SheetPoint&, const SheetSummary&)) {
  PointColumn c{key};
  c.derived = value;
  c.on_side = true;
  return c;
}

const PointColumn kClassical[] = {
    {"point", nullptr, nullptr, PointTextKind::kName},
    {"angle_observed_deg", &SheetPoint::angle_observed_deg},
    EachColumn("angle_correction_sec", &SheetSummary::angle_correction_sec),
    {"angle_adjusted_deg", &SheetPoint::angle_adjusted_deg},
    {"azimuth_deg", &SheetPoint::azimuth_deg, nullptr, PointTextKind::kNone, true},
    {"side_m", &SheetPoint::side_m, nullptr, PointTextKind::kNone, true},
    {"dx_m", &SheetPoint::dx_m, nullptr, PointTextKind::kNone, true},
    {"dy_m", &SheetPoint::dy_m, nullptr, PointTextKind::kNone, true},
    DerivedSideColumn("vx_mm", VxMm),
    DerivedSideColumn("vy_mm", VyMm),
    {"dx_adjusted_m", &SheetPoint::dx_adjusted_m, nullptr, PointTextKind::kNone, true},
    {"dy_adjusted_m", &SheetPoint::dy_adjusted_m, nullptr, PointTextKind::kNone, true},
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
    {"side_residual_mm", nullptr, &RigorousPoint::SideResidualMm, PointTextKind::kNone, true},
    {"angle_w", nullptr, &RigorousPoint::AngleW},
    {"angle_redundancy", nullptr, &RigorousPoint::AngleRedundancy},
    {"angle_mdb_sec", nullptr, &RigorousPoint::AngleMdbSec},
    {"angle_estimated_error_sec", nullptr, &RigorousPoint::AngleErrorSec},
    {"side_w", nullptr, &RigorousPoint::SideW, PointTextKind::kNone, true},
    {"side_redundancy", nullptr, &RigorousPoint::SideRedundancy, PointTextKind::kNone, true},
    {"side_mdb_mm", nullptr, &RigorousPoint::SideMdbMm, PointTextKind::kNone, true},
    {"side_estimated_error_mm", nullptr, &RigorousPoint::SideErrorMm, PointTextKind::kNone, true},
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

const PointColumn kRightAngle = {"right_angle_typed", nullptr, nullptr, PointTextKind::kRightAngle,
                                 false, true};
const PointColumn kRemark = {"remark", nullptr, nullptr, PointTextKind::kRemark};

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
  if (std::any_of(table.remarks.begin(), table.remarks.end(),
                  [](const std::string& remark) { return !remark.empty(); })) {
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
  if (column.on_side && k == 0) return std::nullopt;
  if (column.classical) return p.*column.classical;
  if (column.each) return table.summary.*column.each;
  if (column.derived) return column.derived(p, table.summary);
  if (column.rigorous && table.rigorous) return table.rigorous->result.Points[k].*column.rigorous;
  if (column.height && table.heights) return table.heights->points[k].*column.height;
  if (column.height_side && table.heights) return table.heights->sides[k - 1].*column.height_side;
  return std::nullopt;
}

const std::string& PointTextAsHeld(const SheetTable& table, const PointColumn& column, std::size_t k) {
  switch (column.text) {
    case PointTextKind::kName:
      return table.points[k].name;
    case PointTextKind::kRemark:
      return RemarkOf(table, k);
    case PointTextKind::kRightAngle:
      return RightAngleTypedOf(table, k);
    case PointTextKind::kNone:
      break;
  }
  static const std::string kNone;
  return kNone;
}

std::string PointText(const SheetTable& table, const PointColumn& column, std::size_t k) {
  const std::string& text = PointTextAsHeld(table, column, k);
  return column.text == PointTextKind::kRightAngle ? text : IsolatedName(text);
}

}  // namespace traverse
