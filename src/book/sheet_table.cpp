#include "book/sheet_table.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

#include "adjust/angle_conversion.h"
#include "adjust/azimuth.h"
#include "adjust/coordinates.h"
#include "adjust/traverse_record.h"
#include "base/number_text.h"
#include "base/run_failure.h"
#include "base/user_interface.h"
#include "book/field_book.h"
#include "book/blunder_check.h"
#include "book/large_arrays.h"
#include "book/rigorous_block.h"
#include "report/statistics.h"
#include "run/adjustment_sequence.h"

namespace traverse {
namespace {

// GB 50026—2020 table 3.3.1 (导线测量的主要技术要求): fβ ±3.6″√n … ±24″√n,
// K, 测角中误差, 导线长度 14, 9, 4, 2.4, 1.2 km and 平均边长 3, 1.5, 0.5, 0.25,
// 0.1 km. Its 图根 rules (图根导线测量的主要技术要求, α = 1): 导线长度 ≤ α·M m
// for a map of 1:M, K ≤ 1/(2000α), 测角中误差 30″ (首级控制 20″), fβ ±60″√n
// (首级控制 ±40″√n); they set no mean side.
constexpr std::array<GradeLimits, 7> kGrades = {{
    {Grade::kThird, "third", "三等", 3.6, 55000, 1.8, 14000, 3000},
    {Grade::kFourth, "fourth", "四等", 5, 35000, 2.5, 9000, 1500},
    {Grade::kClass1, "class1", "一级", 10, 15000, 5, 4000, 500},
    {Grade::kClass2, "class2", "二级", 16, 10000, 8, 2400, 250},
    {Grade::kClass3, "class3", "三级", 24, 5000, 12, 1200, 100},
    {Grade::kMappingFirst, "mapping-first", "首级图根", 40, 2000, 20, 0, 0},
    {Grade::kMapping, "mapping", "图根", 60, 2000, 30, 0, 0},
}};

// A book of a million stations all named alike must not bury the sheet
// under a million warnings: the first ones say what is wrong.
constexpr std::size_t kMaxListedWarnings = 100;

// Takes the texts the window's statistics write.
class FieldCapture : public FieldSink {
 public:
  void SetFieldText(Field field, const std::string& text) override { fields_[field] = text; }
  std::string Take(Field field) { return std::move(fields_[field]); }

 private:
  std::map<Field, std::string> fields_;
};

void FillTable(TraverseRecord& r, const std::vector<double>& observed, FieldCapture& fields,
               std::vector<std::string>& remarks, std::vector<std::string>& rights,
               SheetTable& table) {
  const std::size_t n = r.PointCount;
  SheetSummary& s = table.summary;
  s.n = n;
  s.ta_deg = r.Ta;
  s.tb_deg = r.Tb;
  s.azimuth_into_a_deg = r.Azimuth[0];
  s.azimuth_out_of_b_deg = r.Azimuth[n + 1];
  s.xa_m = r.CoordX[0];
  s.ya_m = r.CoordY[0];
  s.xb_m = NumberOfText(r.Xb, kXbName);
  s.yb_m = NumberOfText(r.Yb, kYbName);

  ReserveLarge(table.points, n + 1);
  for (std::size_t k = 0; k <= n; ++k) {
    SheetPoint& p = table.points.emplace_back();
    p.name = std::move(r.PointName[k]);
    p.angle_typed = std::move(r.TurnAngleTyped[k]);
    if (!remarks.empty()) p.remark = std::move(remarks[k]);
    if (!rights.empty()) p.right_angle_typed = std::move(rights[k]);
    p.angle_observed_deg = observed[k];
    p.angle_correction_sec = r.AngleCorrection;
    p.angle_adjusted_deg = r.TurnAngle[k];
    s.sum_angles_observed_deg += observed[k];
    s.sum_angles_adjusted_deg += r.TurnAngle[k];
    p.x_m = r.CoordX[k];
    p.y_m = r.CoordY[k];
    if (k == 0) continue;
    p.has_side = true;
    p.side_m = SideLengthValue(r, k);
    p.azimuth_deg = r.Azimuth[k];
    p.dx_m = r.DeltaX[k];
    p.dy_m = r.DeltaY[k];
    // What DistributeClosure added to the coordinates.
    const AdjustedIncrement d = AdjustedIncrementOf(r, k);
    p.dx_adjusted_m = d.dx;
    p.dy_adjusted_m = d.dy;
    p.vx_mm = p.side_m * r.VxPerMetre * 1000;
    p.vy_mm = p.side_m * r.VyPerMetre * 1000;
    s.sum_dx_adjusted_m += p.dx_adjusted_m;
    s.sum_dy_adjusted_m += p.dy_adjusted_m;
  }
  s.total_length_m = r.TotalLength;
  s.sum_dx_m = r.SumDeltaX;
  s.sum_dy_m = r.SumDeltaY;
  s.fb_sec = r.fb;
  s.fx_before_mm = r.FxBefore * 1000;
  s.fy_before_mm = r.FyBefore * 1000;
  s.fx_after_mm = r.FxAfter * 1000;
  s.fy_after_mm = r.FyAfter * 1000;
  s.f_mm = r.FTotal * 1000;
  s.m = r.M;
  s.fb_text = fields.Take(kFbField);
  s.fx_before_text = fields.Take(kFxBeforeField);
  s.fy_before_text = fields.Take(kFyBeforeField);
  s.fx_after_text = fields.Take(kFxAfterField);
  s.fy_after_text = fields.Take(kFyAfterField);
  s.total_length_text = fields.Take(kTotalLengthField);
  s.relative_text = fields.Take(kRelativeClosureField);
}

void AddHeights(SheetTable& table, const HeightRows& rows, const HeightSettings& settings) {
  if (!rows.any()) return;
  std::vector<std::string> names;
  std::vector<double> sides;
  names.reserve(table.points.size());
  for (const SheetPoint& p : table.points) {
    names.push_back(p.name);
    if (p.has_side) sides.push_back(p.side_m);
  }
  try {
    table.heights = ComputeHeightTable(rows, names, sides, settings);
  } catch (const RunFailure& e) {
    table.heights_failure = e.what();
  }
}

}  // namespace

const char* const kGradeStandard = "GB 50026—2020《工程测量标准》";

const std::array<GradeLimits, 7>& GradeTable() { return kGrades; }

const GradeLimits& LimitsOf(Grade grade) {
  for (const GradeLimits& g : kGrades) {
    if (g.grade == grade) return g;
  }
  return kGrades.back();
}

const GradeLimits* GradeOfOption(std::string_view option) {
  for (const GradeLimits& g : kGrades) {
    if (option == g.option) return &g;
  }
  return nullptr;
}

SheetTable ComputeSheet(const FieldBook& book, const SheetOptions& options) {
  return ComputeSheet(FieldBook(book), options);
}

namespace {

// The first pass gives each side's ends and mean height; the sides as typed
// are then replaced by the reduced ones. A metre of error in those changes a
// correction by well under a micrometre, so one pass is enough.
std::vector<ReducedSide> ReduceBookSides(FieldBook& book, const SheetOptions& options) {
  SheetOptions first = options;
  first.reductions = {};
  first.rigorous = false;
  first.blunders = false;
  const SheetTable t = ComputeSheet(FieldBook(book), first);
  if (options.reductions.to_ellipsoid && !t.heights) {
    throw FailureOf({"边长归算到参考椭球面需要各边的高程：请在 start 行给出 HA，并给出各边的高差或三角高程观测",
                     t.heights_failure.empty() ? "" : "（", t.heights_failure,
                     t.heights_failure.empty() ? "" : "）"});
  }
  std::vector<ReducedSide> reduced;
  reduced.reserve(t.points.size());
  for (std::size_t k = 1; k < t.points.size(); ++k) {
    const SheetPoint& a = t.points[k - 1];
    const SheetPoint& b = t.points[k];
    const double mean_height =
        t.heights ? (t.heights->points[k - 1].h_m + t.heights->points[k].h_m) / 2 : 0;
    const SideEnds ends{a.x_m, a.y_m, b.x_m, b.y_m};
    reduced.push_back(ReduceSide(NumberOfText(book.stations[k - 1].side, "边长"), mean_height, ends,
                                 options.reductions, "第 " + std::to_string(k) + " 条边的归算"));
    book.stations[k - 1].side = GeneralText(reduced.back().used_m);
  }
  return reduced;
}

}  // namespace

SheetTable ComputeSheet(FieldBook&& book, const SheetOptions& options) {
  std::vector<ReducedSide> reduced;
  if ((options.reductions.to_ellipsoid || options.reductions.to_gauss_plane) &&
      book.stations.size() >= 2) {
    reduced = ReduceBookSides(book, options);
  }
  if (book.stations.size() < 2 || book.stations.size() > kMaxPointCount + 1) {
    throw FieldBookError("测站行数必须是 2 到 " + GeneralText(static_cast<double>(kMaxPointCount) + 1) +
                         "（N = 1 到 " + GeneralText(static_cast<double>(kMaxPointCount)) + "）。");
  }
  const std::size_t n = book.stations.size() - 1;
  SheetNotes notes;
  notes.encoding = book.encoding;
  notes.right_angles = book.angle_kind == AngleKind::kRight;
  const std::vector<FieldBookWarning> warnings = CheckFieldBook(book);
  for (std::size_t k = 0; k < warnings.size() && k < kMaxListedWarnings; ++k) {
    notes.warnings.push_back(PlacedWarning(book, warnings[k]));
  }
  if (warnings.size() > kMaxListedWarnings) {
    notes.warnings.push_back("另有 " + GeneralText(static_cast<double>(warnings.size() - kMaxListedWarnings)) +
                             " 条警告未列出");
  }
  // Kept per point only when a station has one: a million empty strings cost.
  std::vector<std::string> remarks;
  if (std::any_of(book.stations.begin(), book.stations.end(),
                  [](const FieldBookStation& s) { return !s.remark.empty(); })) {
    remarks.reserve(n + 1);
    for (FieldBookStation& s : book.stations) remarks.push_back(std::move(s.remark));
  }
  // The window reads the left angle formed from each right angle.
  std::vector<std::string> rights;
  if (notes.right_angles) {
    rights.reserve(n + 1);
    for (FieldBookStation& s : book.stations) {
      rights.push_back(s.angle);
      s.angle = LeftAngleOfRight(s.angle);
    }
  }
  FieldBook located;  // the places of the book, for the closure's warning
  located.source = book.source;
  located.end_line = book.end_line;
  TraverseRecord r;
  // The window's order: the start data, then station by station, then B.
  SetConstants(r);
  r.N = GeneralText(static_cast<double>(n));
  r.PointCount = n;
  // CreateArrays fills these within the capacity reserved here.
  for (auto* v : {&r.PointName, &r.TurnAngleTyped, &r.SideLength}) ReserveLarge(*v, n + 1);
  for (auto* v : {&r.CoordX, &r.CoordY, &r.TurnAngle, &r.DeltaX, &r.DeltaY}) ReserveLarge(*v, n + 1);
  ReserveLarge(r.Azimuth, n + 2);
  CreateArrays(r);
  r.Xa = std::move(book.xa);
  r.Ya = std::move(book.ya);
  r.Xb = std::move(book.xb);
  r.Yb = std::move(book.yb);
  r.TaTyped = std::move(book.ta);
  r.Ta = ToDecimalDegrees(r.TaTyped, kTaName);
  r.TbTyped = std::move(book.tb);
  r.Tb = ToDecimalDegrees(r.TbTyped, kTbName);
  StartCoordinates(r);
  SetStartAzimuth(r);
  for (std::size_t k = 1; k <= n; ++k) {
    FieldBookStation& station = book.stations[k - 1];
    r.PointName[k - 1] = std::move(station.name);
    r.TurnAngleTyped[k - 1] = std::move(station.angle);
    r.SideLength[k] = std::move(station.side);
    ComputeStation(r, k);
  }
  r.PointName[n] = std::move(book.stations[n].name);
  r.TurnAngleTyped[n] = std::move(book.stations[n].angle);
  r.TurnAngle[n] = ToDecimalDegrees(r.TurnAngleTyped[n], TurnAngleName(r, n));
  book.stations = {};

  // CorrectAngles overwrites the observed angles.
  std::vector<double> observed = r.TurnAngle;
  FieldCapture fields;
  CloseTraverse(r, fields);
  ComputeRelativeClosure(r);
  ShowTotals(r, fields);

  SheetTable table;
  FillTable(r, observed, fields, remarks, rights, table);
  table.notes = std::move(notes);
  for (const FieldBookWarning& w : CheckAngleClosure(table.summary.fb_sec)) {
    table.notes.warnings.push_back(PlacedWarning(located, w));
  }
  r = TraverseRecord();
  observed = {};

  if (options.grade) {
    const GradeLimits& limits = LimitsOf(*options.grade);
    SheetVerdict v;
    v.grade = limits.grade;
    v.fb_limit_sec = limits.angle_closure_sec * std::sqrt(static_cast<double>(n) + 1);
    v.fb_ok = std::fabs(table.summary.fb_sec) <= v.fb_limit_sec;
    v.relative_limit = limits.relative_closure;
    v.relative_ok = table.summary.m >= limits.relative_closure;
    const double length = table.summary.total_length_m;
    if (limits.length_m > 0) {
      v.length_limit_m = limits.length_m;
    } else if (options.map_scale) {
      v.length_limit_m = *options.map_scale;  // α·M metres with α = 1
    }
    if (v.length_limit_m) {
      v.length_ok = length <= *v.length_limit_m;
      v.short_traverse = length < *v.length_limit_m / 3;
    }
    v.short_closure_ok = table.summary.f_mm <= kShortTraverseClosureMm;
    if (limits.mean_side_m > 0) {
      v.mean_side_limit_m = limits.mean_side_m;
      v.mean_side_ok = length / static_cast<double>(n) <= limits.mean_side_m;
    }
    table.verdict = v;
  }
  if (options.rigorous) AddRigorousBlock(table, options);
  AddBlunderCheck(table, options);
  AddHeights(table, book.heights, options.heights);
  table.reductions = std::move(reduced);
  table.reduction_settings = options.reductions;
  return table;
}

}  // namespace traverse
