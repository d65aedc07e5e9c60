/*
 * Turns a SheetTable into the texts of the printed sheet: the classical table's rows, the
 * auxiliary and verdict lines under it, the 说明 notes, the 严密平差 block and the 粗差检查 block. SheetRows
 * fills one row per call. When PrintedTable holds whole counts it takes its numbers from there;
 * otherwise FillEach rounds each value on its own and uses correction sums the constructor adds up
 * in advance. Schemas and sub-heading arrays are function-local statics, built on first use and
 * shared afterwards. The rigorous-block functions read table.rigorous without checking it, so they
 * need a table that has the block.
 */
#include "sheet/sheet_rows.h"

#include <algorithm>
#include <cmath>

#include "base/number_text.h"
#include "sheet/cell_text.h"

namespace traverse {
namespace {

// Strips leading spaces only; trailing ones stay. A text of nothing but spaces becomes empty.
std::string Trimmed(const std::string& text) {
  const std::size_t first = text.find_first_not_of(' ');
  return first == std::string::npos ? std::string() : text.substr(first);
}

std::string Count(std::size_t n) { return std::to_string(n); }

// A number without a unit, in the fixed-decimal form of every other cell.
std::string Plain(double x, int decimals) { return MillimetresText(x, decimals); }

}  // namespace

// The sign comes from mm, and the digits from |mm| to one decimal. For -3.0 the digits are "3.0"
// and the result is "-3.0"; for 3.0 it is "+3.0".
std::string SignedMillimetres(double mm) {
  const std::string digits = MillimetresText(std::fabs(mm), 1);
  // A value that rounds to 0.0 gets no sign, and neither does an infinity or NaN: both fall back
  // to the plain form.
  if (digits == "0.0" || !std::isfinite(mm)) return MillimetresText(mm, 1);
  return (mm < 0 ? "-" : "+") + digits;
}

namespace {

// Builds both classical schemas; only the observed-angle heading changes between them. Groups with
// span 2 sit over two columns each. Adding up all the spans gives 14, matching the 14 column
// entries.
TableSchema Classical(const char* observed) {
  return {{{"点号", 1},          {observed, 1},         {"改正数(″)", 1},     {"改正后角值", 1},
           {"坐标方位角", 1},    {"边长(m)", 1},        {"增量计算值(m)", 2}, {"改正数(mm)", 2},
           {"改正后增量(m)", 2}, {"坐标(m)", 2}},
          {{"点号", "", 58, 12},
           {observed, "", 64, 13},
           {"改正数(″)", "", 42, 9},
           {"改正后角值", "", 64, 13},
           {"坐标方位角", "", 64, 13},
           {"边长(m)", "", 56, 13},
           {"Δx(m)", "Δx", 56, 13},
           {"Δy(m)", "Δy", 56, 13},
           {"vΔx(mm)", "vΔx", 38, 8},
           {"vΔy(mm)", "vΔy", 38, 8},
           {"改正后Δx(m)", "Δx", 56, 13},
           {"改正后Δy(m)", "Δy", 56, 13},
           {"X(m)", "X", 67, 13},
           {"Y(m)", "Y", 67, 13}}};
}

}  // namespace

// Both schemas are built once and then shared by reference. The left form is the default for
// SheetHeadingGroups and SheetSubHeadings.
const TableSchema& ClassicalSchema(bool right_angles) {
  static const TableSchema left = Classical("观测角(左角)");
  static const TableSchema right = Classical("观测角(右角)");
  return right_angles ? right : left;
}

const TableSchema& RigorousSchema() {
  static const TableSchema schema = {
      {{"点号", 1},     {"严密平差坐标(m)", 2}, {"严密-近似(mm)", 2}, {"中误差(mm)", 3},
       {"误差椭圆", 3}, {"角度残差(″)", 1},     {"边长残差(mm)", 1}},
      {{"点号", "", 60, 12},
       {"X(m)", "X", 70, 11},
       {"Y(m)", "Y", 70, 11},
       {"ΔX(mm)", "ΔX", 48, 11},
       {"ΔY(mm)", "ΔY", 48, 11},
       {"mX(mm)", "mX", 44, 11},
       {"mY(mm)", "mY", 44, 11},
       {"M(mm)", "M", 44, 11},
       {"a(mm)", "a(mm)", 44, 11},
       {"b(mm)", "b(mm)", 44, 11},
       {"长轴方位角", "长轴方位角", 64, 11},
       {"角度残差(″)", "", 52, 11},
       {"边长残差(mm)", "", 52, 11}}};
  return schema;
}

const std::vector<HeadingGroup>& SheetHeadingGroups() { return ClassicalSchema(false).groups; }

const std::array<const char*, kSheetColumns>& SheetSubHeadings() {
  // The sub-headings are copied once into a fixed array of kSheetColumns. This needs the schema to
  // have at least that many columns.
  static const std::array<const char*, kSheetColumns> sub = [] {
    std::array<const char*, kSheetColumns> s{};
    for (std::size_t c = 0; c < kSheetColumns; ++c) s[c] = ClassicalSchema(false).columns[c].sub_heading;
    return s;
  }();
  return sub;
}

const char* const kRoundingNote =
    "注：方位角和坐标为计算值按表中位数修约，四舍六入五成双（恰为 5 时取偶数）；改正后角值、"
    "改正后增量取相邻两方位角（±180°）、两坐标之差，改正数取改正后值与观测值（计算值）之差，"
    "增量改正数取至毫米。故各栏之和、每一步推算都可用表中数字验算。";

// Correction sums are needed only when rows come from FillEach; PrintedTable already carries its
// own Σ. Index k starts at 1 because side k joins points k-1 and k, so point 0 has no side leading
// into it.
SheetRows::SheetRows(const SheetTable& table)
    : table_(table), printed_(table), right_(table.notes.right_angles) {
  if (printed_.whole()) return;
  for (std::size_t k = 1; k < table.points.size(); ++k) {
    sum_vx_mm_ += VxMm(table.points[k], table.summary);
    sum_vy_mm_ += VyMm(table.points[k], table.summary);
  }
}

// With N+1 points there are two direction rows, N+1 point rows, N side rows and one Σ row. That
// makes 2(N+1)+2 rows; for example, 3 points give 8. An empty table has no rows.
std::size_t SheetRows::size() const {
  return table_.points.empty() ? 0 : 2 * table_.points.size() + 2;
}

// The rows are laid out as follows: r=0 is the direction into A, odd r is point (r-1)/2, even r
// from 2 to 2n is side r/2, r=2n+2 is the direction out of B, and r=2n+3 is Σ. With 3 points
// (n=2), rows 0 to 7 are: dir, A, side 1, P1, side 2, B, dir, Σ. Every cell is cleared first, so a
// reused row keeps nothing from before.
SheetRowKind SheetRows::Fill(std::size_t r, SheetRow& row) const {
  if (!printed_.whole()) return FillEach(r, row);
  for (std::string& cell : row) cell.clear();
  const std::size_t n = table_.points.size() - 1;
  // A right angle is 360° less the left one: whole counts stay whole.
  const auto angles = [&](const PrintedPoint& p, long long turns) {
    // Angles are counted in tenths of a second, so a full turn is 360·3600·10 = 12,960,000. For
    // the Σ row, turns is the number of angles, so the right-angle sum is that many turns minus
    // the left sum.
    const long long full = turns * 360LL * 36000;
    row[1] = DmsOfTenths(right_ ? full - p.angle_observed : p.angle_observed);
    row[2] = CountText(right_ ? -p.angle_correction : p.angle_correction, 1);
    row[3] = DmsOfTenths(right_ ? full - p.angle_adjusted : p.angle_adjusted);
  };
  const auto increments = [&](const PrintedPoint& p) {
    row[5] = CountText(p.side, 3);
    row[6] = CountText(p.dx, 3);
    row[7] = CountText(p.dy, 3);
    row[8] = CountText(p.vx, 0);
    row[9] = CountText(p.vy, 0);
    row[10] = CountText(p.dx_adjusted, 3);
    row[11] = CountText(p.dy_adjusted, 3);
  };
  // These two rows show only an azimuth, in column 4.
  if (r == 0 || r == 2 * n + 2) {
    row[4] = DmsOfTenths(r == 0 ? printed_.AzimuthIntoA() : printed_.Tb());
    return SheetRowKind::kDirection;
  }
  if (r == 2 * n + 3) {
    row[0] = "Σ";
    angles(printed_.Sum(), static_cast<long long>(n + 1));
    increments(printed_.Sum());
    return SheetRowKind::kSum;
  }
  // A point row carries the angles and the coordinates. A side row carries the azimuth, the length
  // and the increments, which is why sides sit between the points they join.
  if (r % 2 == 1) {
    const std::size_t k = (r - 1) / 2;
    const PrintedPoint p = printed_.Point(k);
    row[0] = IsolatedName(table_.points[k].name);
    angles(p, 1);
    row[12] = CountText(p.x, 3);
    row[13] = CountText(p.y, 3);
    return SheetRowKind::kPoint;
  }
  const PrintedPoint p = printed_.Point(r / 2);
  row[4] = DmsOfTenths(p.azimuth);
  increments(p);
  return SheetRowKind::kSide;
}

// Values beyond whole counts: each rounded on its own.
SheetRowKind SheetRows::FillEach(std::size_t r, SheetRow& row) const {
  for (std::string& cell : row) cell.clear();
  const std::size_t n = table_.points.size() - 1;
  const SheetSummary& s = table_.summary;
  if (r == 0 || r == 2 * n + 2) {
    row[4] = DmsText(r == 0 ? s.azimuth_into_a_deg : s.tb_deg);
    return SheetRowKind::kDirection;
  }
  if (r == 2 * n + 3) {
    // This mirrors the whole-count branch in degrees. The angle correction is one value per angle
    // in the summary, so the Σ correction is that value times n+1 angles.
    const double turns = right_ ? 360.0 * static_cast<double>(n + 1) : 0;
    const double sign = right_ ? -1 : 1;
    row[0] = "Σ";
    row[1] = DmsText(turns + sign * s.sum_angles_observed_deg);
    row[2] = SecondsText(sign * s.angle_correction_sec * static_cast<double>(n + 1), 1);
    row[3] = DmsText(turns + sign * s.sum_angles_adjusted_deg);
    row[5] = MetresText(s.total_length_m);
    row[6] = MetresText(s.sum_dx_m);
    row[7] = MetresText(s.sum_dy_m);
    // These are the per-side millimetre corrections summed in the constructor, not a summary
    // field, so the Σ row adds up the printed column.
    row[8] = MillimetresText(sum_vx_mm_, 1);
    row[9] = MillimetresText(sum_vy_mm_, 1);
    row[10] = MetresText(s.sum_dx_adjusted_m);
    row[11] = MetresText(s.sum_dy_adjusted_m);
    return SheetRowKind::kSum;
  }
  if (r % 2 == 1) {
    const SheetPoint& p = table_.points[(r - 1) / 2];
    const double turn = right_ ? 360.0 : 0;
    const double sign = right_ ? -1 : 1;
    row[0] = IsolatedName(p.name);
    row[1] = DmsText(turn + sign * p.angle_observed_deg);
    row[2] = SecondsText(sign * table_.summary.angle_correction_sec, 1);
    row[3] = DmsText(turn + sign * p.angle_adjusted_deg);
    row[12] = CoordinateText(p.x_m);
    row[13] = CoordinateText(p.y_m);
    return SheetRowKind::kPoint;
  }
  const SheetPoint& p = table_.points[r / 2];
  row[4] = DmsText(p.azimuth_deg);
  row[5] = MetresText(p.side_m);
  row[6] = MetresText(p.dx_m);
  row[7] = MetresText(p.dy_m);
  row[8] = MillimetresText(VxMm(p, table_.summary), 1);
  row[9] = MillimetresText(VyMm(p, table_.summary), 1);
  row[10] = MetresText(p.dx_adjusted_m);
  row[11] = MetresText(p.dy_adjusted_m);
  return SheetRowKind::kSide;
}

const char* const kUnusableStamp = "超限：成果不能使用，请检查外业观测";

LineVerdict OverallMark(const SheetTable& table) {
  if (!table.verdict) return LineVerdict::kNone;
  return table.verdict->ok() ? LineVerdict::kPass : LineVerdict::kFail;
}

bool Unusable(const SheetTable& table) { return OverallMark(table) == LineVerdict::kFail; }

namespace {

// Once f in metres reaches [S], 1/M would have M at most 1. The ratio itself is printed instead:
// f=2000 mm and [S]=1.5 m give 1.33. A non-finite f keeps the stored text.
std::string RelativeClosureText(const SheetSummary& s) {
  // K = 1/M has no M worth the name once f reaches [S]: the ratio itself.
  if (std::isfinite(s.f_mm) && s.f_mm / 1000 >= s.total_length_m) {
    return "f/[S] = " + Plain(s.f_mm / 1000 / s.total_length_m, 2) + "（f 不小于 [S]）";
  }
  return Trimmed(s.relative_text);
}

// fβ in seconds as the window prints it; from a minute up also in 度分秒, so
// that a closure near 180° (an angle typed on the wrong side) reads as one.
std::string AngleClosureText(const SheetSummary& s) {
  std::string text = Trimmed(s.fb_text);
  // For |fβ| ≥ 60″ the same value is appended in degrees, with its sign written in front of the
  // absolute value. For example, -90″ becomes DmsText(0.025, 0) with "-" in front.
  if (std::isfinite(s.fb_sec) && std::fabs(s.fb_sec) >= 60) {
    text += "（" + std::string(s.fb_sec < 0 ? "-" : "") + DmsText(std::fabs(s.fb_sec) / 3600, 0) + "）";
  }
  return text;
}

LineVerdict Mark(bool ok) { return ok ? LineVerdict::kPass : LineVerdict::kFail; }

// The switch names every enumerator; the return after it covers values outside them.
LineVerdict MarkOf(Verdict verdict) {
  switch (verdict) {
    case Verdict::kPass: return LineVerdict::kPass;
    case Verdict::kFail: return LineVerdict::kFail;
    case Verdict::kNotApplicable: return LineVerdict::kNotApplicable;
    case Verdict::kNotChecked: return LineVerdict::kNone;
  }
  return LineVerdict::kNone;
}

}  // namespace

std::vector<SheetLine> AuxiliaryLines(const SheetTable& t) {
  const SheetSummary& s = t.summary;
  // These six lines appear whatever the grade; limit lines follow only with a verdict.
  std::vector<SheetLine> lines = {
      {"角度闭合差 fβ", AngleClosureText(s)},
      {"角度改正前 fx, fy", Trimmed(s.fx_before_text) + "，" + Trimmed(s.fy_before_text)},
      {"角度改正后 fx, fy", Trimmed(s.fx_after_text) + "，" + Trimmed(s.fy_after_text)},
      {"导线全长闭合差 f = √(fx² + fy²)", MillimetresText(s.f_mm, 2) + "毫米"},
      {"导线全长 [S]", Trimmed(s.total_length_text)},
      {"相对闭合差 K = f/[S] = 1/M", RelativeClosureText(s)},
  };
  // The closure of the printed increments, which the printed corrections
  // negate; it may differ from fx, fy above by the rounding of the column.
  const PrintedTable printed(t);
  // The line is inserted at index 3, after "角度改正后 fx, fy" and before f. The printed sum of
  // corrections negates the closure, so negating it back gives fx, fy in whole millimetres.
  if (printed.whole()) {
    const PrintedPoint& sum = printed.Sum();
    lines.insert(lines.begin() + 3, {"按表中数字 fx, fy = ΣΔx - (XB - XA) 等",
                                     CountText(-sum.vx, 0) + "毫米，" + CountText(-sum.vy, 0) + "毫米"});
  }
  if (!t.verdict) return lines;
  const SheetVerdict& v = *t.verdict;
  const GradeLimits& limits = LimitsOf(v.grade);
  const std::string grade = std::string("（") + limits.name + "导线）";
  // Count(s.n + 1) is the number of angles, which is one more than the number of sides.
  lines.push_back({"容许角度闭合差 fβ容" + grade,
                   "±" + GeneralText(limits.angle_closure_sec) + "″√n = ±" +
                       SecondsText(v.fb_limit_sec, 1) + "″（n = " + Count(s.n + 1) + "）",
                   Mark(v.fb_ok)});
  // A short traverse that misses K may still close within 13 cm: the next
  // line then gives the verdict.
  const bool byClosure = v.short_traverse && !v.relative_ok;
  const std::string alpha = "α = " + GeneralText(v.alpha);
  // When byClosure is set, this line carries no mark; the short-traverse line below gives the
  // verdict.
  lines.push_back({"容许相对闭合差 K容" + grade,
                   RelativeText(v.relative_limit) +
                       (IsMappingGrade(v.grade) ? (v.concealed ? "（隐蔽地区 1/(1000α)，" : "（1/(2000α)，") + alpha + "）"
                                                : "") +
                       (byClosure ? "（短导线按 f 判定，见下行）" : ""),
                   byClosure ? LineVerdict::kNone : Mark(v.relative_ok)});
  if (v.short_traverse) {
    const std::string shortLimit = IsMappingGrade(v.grade) ? "（图上 0.3 mm）" : "";
    lines.push_back({"短导线全长闭合差 f容（[S] 不足规定长度的 1/3）",
                     "f ≤ " + GeneralText(v.short_closure_limit_mm) + " mm" + shortLimit +
                         (v.relative_ok ? "（K 已合格）" : ""),
                     MarkOf(v.short_closure_verdict())});
  }
  if (v.length_limit_m) {
    std::string limit = "[S] ≤ " + GeneralText(*v.length_limit_m) + " m";
    // A grade with length_m of 0 has a limit that depends on the mapping scale. The limit is α·M
    // metres, so the scale's M is recovered as the limit divided by α.
    if (limits.length_m == 0) {
      limit += "（测图比例尺 1:" + GeneralText(*v.length_limit_m / v.alpha) + "，" + alpha +
               (v.alpha_ignored ? "：α 只在 1:500、1:1000 测图时可取 1 以外的值" : "") + "）";
    }
    if (v.scale_relaxed) limit += "（测图最大比例尺 1:1000，放长到 2 倍）";
    lines.push_back({"导线全长限值" + grade, limit, Mark(v.length_ok)});
  } else {
    lines.push_back({"导线全长限值" + grade, "α·M 米，随测图比例尺 1:M 而定；未给比例尺（--scale），此项未查"});
  }
  // Dividing [S] by s.n, the side count, gives the mean side.
  if (v.mean_side_limit_m) {
    lines.push_back({"平均边长 [S]/N" + grade,
                     MetresText(s.total_length_m / static_cast<double>(s.n)) + " m，限值 ≤ " +
                         GeneralText(*v.mean_side_limit_m) + " m",
                     Mark(v.mean_side_ok)});
  }
  if (v.side_count_limit) {
    lines.push_back({"导线边数 N" + grade,
                     "N = " + Count(s.n) + "，限值 ≤ 导线长度 ÷ 平均边长 = " +
                         GeneralText(limits.length_m) + " ÷ " + GeneralText(limits.mean_side_m) + " = " +
                         Plain(*v.side_count_limit, 2),
                     Mark(v.side_count_ok)});
  }
  lines.push_back({"测角中误差（等级规定）", GeneralText(limits.angle_sigma_sec) + "″"});
  return lines;
}

// Without a grade this returns an empty string, and OverallMark gives kNone.
std::string OverallVerdict(const SheetTable& t) {
  if (!t.verdict) return "";
  std::string text = std::string("结论：按 ") + kGradeStandard + LimitsOf(t.verdict->grade).name +
                     "导线限差，" + LineVerdictText(OverallMark(t));
  if (!t.verdict->length_limit_m) text += "（导线全长未查）";
  return text;
}

const std::vector<HeadingGroup>& RigorousHeadingGroups() { return RigorousSchema().groups; }

const std::array<const char*, kRigorousColumns>& RigorousSubHeadings() {
  // This works like SheetSubHeadings, for the 13 rigorous columns.
  static const std::array<const char*, kRigorousColumns> sub = [] {
    std::array<const char*, kRigorousColumns> s{};
    for (std::size_t c = 0; c < kRigorousColumns; ++c) s[c] = RigorousSchema().columns[c].sub_heading;
    return s;
  }();
  return sub;
}

// Point k runs from 0 to N. Points 0 and N are the known ends; they get blank ellipse cells but
// still get coordinates and errors.
void FillRigorousRow(const SheetTable& t, std::size_t k, RigorousRow& row) {
  const RigorousPoint& r = t.rigorous->result.Points[k];
  const bool known = k == 0 || k + 1 == t.points.size();
  row[0] = IsolatedName(t.points[k].name);
  row[1] = CoordinateText(r.X);
  row[2] = CoordinateText(r.Y);
  row[3] = MillimetresText(r.DiffXMm, 2);
  row[4] = MillimetresText(r.DiffYMm, 2);
  row[5] = MillimetresText(r.SxMm, 2);
  row[6] = MillimetresText(r.SyMm, 2);
  row[7] = MillimetresText(r.SpMm, 2);
  // A known point has no ellipse.
  row[8] = known ? "" : MillimetresText(r.EllipseAMm, 2);
  row[9] = known ? "" : MillimetresText(r.EllipseBMm, 2);
  row[10] = known ? "" : DmsText(r.EllipseAzimuthDeg, 0);
  row[11] = SecondsText(r.AngleResidualSec, 2);
  // Point 0 has no side ending at it, since side k joins k-1 and k, so its side residual stays
  // blank.
  row[12] = k == 0 ? "" : MillimetresText(r.SideResidualMm, 2);
}

std::vector<SheetLine> RigorousLines(const SheetTable& t) {
  const RigorousBlock& b = *t.rigorous;
  const RigorousResult& r = b.result;
  std::vector<SheetLine> lines = {
      {"先验中误差", "测角 " + GeneralText(b.sigma_angle_sec) + "″，测距 " +
                         GeneralText(b.sigma_distance.a_mm) + " mm + " +
                         GeneralText(b.sigma_distance.b_ppm) + " ppm × 边长"},
      {"vᵀPv", Plain(r.Vtpv, 4)},
      {"验后单位权中误差 σ0", Plain(r.Sigma0, 3) + "（仅供参考，未用于缩放中误差）"},
      // Only a too-large vᵀPv fails: the acceptance interval starts at 0.
      {"χ² 检验（自由度 " + std::to_string(r.Redundancy) + "，95 %）",
       "χ² = vᵀPv = " + Plain(r.Vtpv, 4) + "，接受区间 [" + Plain(0, 2) + ", " +
           Plain(r.Chi2Critical, 2) + "]",
       r.Chi2Passed ? LineVerdict::kPassed : LineVerdict::kNotPassed},
  };
  // With two points (N = 1) there is no new point. The weakest point is also skipped when its
  // index is outside the table.
  if (t.points.size() > 2 && r.WeakestPoint < t.points.size()) {
    lines.push_back({"最弱点", IsolatedName(t.points[r.WeakestPoint].name) + "（M = " +
                                   MillimetresText(r.Points[r.WeakestPoint].SpMm, 2) + " mm）"});
  } else {
    lines.push_back({"最弱点", "无（N = 1，没有待定点）"});
  }
  // A largest-difference index outside the table leaves this line out.
  if (r.LargestDiffPoint < t.points.size()) {
    lines.push_back({"严密与近似平差的最大点位差", MillimetresText(r.LargestDiffMm, 2) +
                                                     " mm（" +
                                                     IsolatedName(t.points[r.LargestDiffPoint].name) + "）"});
  }
  return lines;
}

std::vector<std::string> NoteLines(const SheetTable& t) {
  const SheetNotes& notes = t.notes;
  std::vector<std::string> lines;
  const bool remarks = std::any_of(t.remarks.begin(), t.remarks.end(),
                                   [](const std::string& remark) { return !remark.empty(); });
  // A UTF-8 or unnamed encoding, left angles, no warnings, no settings and no non-empty remark
  // together give an empty list, so the sheet shows no 说明.
  const bool plain = (notes.encoding.empty() || notes.encoding == "UTF-8") && !notes.right_angles &&
                     notes.warnings.empty() && notes.settings.empty() && !remarks;
  if (plain) return lines;
  if (!notes.encoding.empty()) lines.push_back("外业记录簿的编码：" + notes.encoding);
  lines.push_back(notes.right_angles
                      ? "观测角：右角（表中观测角、改正数和改正后角值均为右角；推算方位角时换为左角 = 360° - 右角）"
                      : "观测角：左角");
  if (notes.right_angles) {
    for (std::size_t k = 0; k < t.points.size(); ++k) {
      lines.push_back("右角 " + IsolatedName(t.points[k].name) + "：" + RightAngleTypedOf(t, k));
    }
  }
  // Remarks pair with points by index, up to the shorter of the two lists; empty remarks are
  // skipped.
  for (std::size_t k = 0; k < t.remarks.size() && k < t.points.size(); ++k) {
    if (!t.remarks[k].empty()) lines.push_back("备注 " + IsolatedName(t.points[k].name) + "：" + IsolatedName(t.remarks[k]));
  }
  for (const std::string& w : notes.warnings) lines.push_back("警告：" + w);
  for (const std::string& s : notes.settings) lines.push_back("设置：" + s);
  return lines;
}

// A side observation's Index is its far end, and the side runs from point Index-1 to point Index.
// This relies on Index being at least 1 for a side.
std::string ObservationText(const SheetTable& t, const Observation& o) {
  if (o.kind == Observation::Kind::kAngle) return IsolatedName(t.points[o.Index].name) + " 角";
  return "边 " + IsolatedName(t.points[o.Index - 1].name) + "—" + IsolatedName(t.points[o.Index].name);
}

namespace {

// The most members of a group the block names; the rest are counted.
constexpr std::size_t kGroupNamed = 10;

// The point's record carries both its angle's and its side's test values; the observation's kind
// picks which to use.
std::string SnoopingText(const SheetTable& t, const Observation& o) {
  const RigorousPoint& p = t.rigorous->result.Points[o.Index];
  if (o.kind == Observation::Kind::kAngle) {
    return ObservationText(t, o) + "：w = " + Plain(p.AngleW, 2) + "，r = " +
           Plain(p.AngleRedundancy, 3) + "，估计误差 " + SignedAngleText(p.AngleErrorSec) +
           "，可发现的最小粗差 " + SecondsText(p.AngleMdbSec, 1) + "″";
  }
  return ObservationText(t, o) + "：w = " + Plain(p.SideW, 2) + "，r = " +
         Plain(p.SideRedundancy, 3) + "，估计误差 " + SignedMillimetres(p.SideErrorMm) +
         " mm，可发现的最小粗差 " + MillimetresText(p.SideMdbMm, 1) + " mm";
}

// There are four cases: no adjustment, no suspects (showing the largest |w| over every angle and
// side), one suspect, or a group. A group gets a header line, then at most kGroupNamed named
// members, then a count of the rest.
void LeastSquaresLines(const SheetTable& t, std::vector<SheetLine>& lines) {
  const std::string label = "最小二乘数据探测（|w| > " + Plain(kBaardaCritical, 2) + " 为可疑）";
  if (!t.rigorous) {
    lines.push_back({label, "未做最小二乘平差"});
    return;
  }
  const RigorousResult& r = t.rigorous->result;
  if (r.Suspects.empty()) {
    double largest = 0;
    for (const RigorousPoint& p : r.Points) {
      largest = std::max({largest, std::fabs(p.AngleW), std::fabs(p.SideW)});
    }
    lines.push_back({label, "无可疑观测（最大 |w| = " + Plain(largest, 2) + "）"});
    return;
  }
  if (r.Suspects.size() == 1) {
    lines.push_back({label, SnoopingText(t, r.Suspects.front()), LineVerdict::kSuspect});
    return;
  }
  lines.push_back({label,
                   Count(r.Suspects.size()) + " 个观测的 |w| 相差不到 " +
                       GeneralText(kSameWRelative * 100) + " %，几何上无法区分，应一并检查：",
                   LineVerdict::kSuspect});
  for (std::size_t i = 0; i < r.Suspects.size() && i < kGroupNamed; ++i) {
    lines.push_back({"", SnoopingText(t, r.Suspects[i])});
  }
  if (r.Suspects.size() > kGroupNamed) {
    lines.push_back({"", "……另有 " + Count(r.Suspects.size() - kGroupNamed) + " 个"});
  }
}

}  // namespace

// The angle form puts "若 " before the name and "改正 " after it. The side form writes "若" then the
// name, then " 改正 ". The correction is an angle text or signed millimetres.
std::string WhatIfText(const SheetTable& t, const WhatIf& w) {
  const std::string correction = w.observation.kind == Observation::Kind::kAngle
                                     ? SignedAngleText(w.correction)
                                     : SignedMillimetres(w.correction) + " mm";
  const bool angle = w.observation.kind == Observation::Kind::kAngle;
  return (angle ? "若 " : "若") + ObservationText(t, w.observation) + (angle ? "改正 " : " 改正 ") +
         correction + (w.least_squares ? "（最小二乘估计）" : "（经典定位）") + "，fβ = " +
         SecondsText(w.fb_sec, 1) + "″，K = " + RelativeText(w.m);
}

std::vector<SheetLine> BlunderLines(const SheetTable& t) {
  const BlunderCheck& b = t.blunders;
  const SheetSummary& s = t.summary;
  std::vector<SheetLine> lines;

  // The reasons are joined with "、" in the order b.reasons lists them.
  std::string why;
  for (const BlunderReason r : b.reasons) {
    const char* words = "";
    switch (r) {
      case BlunderReason::kAngleClosure: words = "fβ 超限"; break;
      case BlunderReason::kRelativeClosure: words = "K 超限"; break;
      case BlunderReason::kLeastSquares: words = "最小二乘标出可疑观测"; break;
      case BlunderReason::kAsked: words = "按要求列出"; break;
    }
    why += (why.empty() ? "" : "、") + std::string(words);
  }
  lines.push_back({"检查原因", why});

  // Without a grade the limit shown is 2σ√n, and the text says so.
  lines.push_back({"转角（自 A 前推与自 B 后推位置最近的测站）",
                   "fβ = " + SecondsText(s.fb_sec, 1) + "″，限差 ±" +
                       SecondsText(b.fb_limit_sec, 1) + "″" + (t.verdict ? "" : "（2σ√n）"),
                   Mark(!b.angle_closure_exceeded)});
  for (std::size_t i = 0; i < b.angle_suspects.size(); ++i) {
    const AngleSuspect& a = b.angle_suspects[i];
    lines.push_back({"  " + Count(i + 1) + ". " + IsolatedName(t.points[a.point].name),
                     "两次推算相距 " + MetresText(a.distance_m) + " m，转角误差约 " +
                         SignedAngleText(a.error_sec)});
  }

  const std::string sideLabel = "边长（与闭合差 f 方向最近的边）";
  // If the angle closure is exceeded, f still contains the angle error, so side suspects are not
  // listed; the turning angles are checked first.
  if (b.angle_closure_exceeded) {
    lines.push_back({sideLabel, "fβ 超限，f 含角度误差：先查转角"});
  } else if (b.side_suspects.empty()) {
    lines.push_back({sideLabel, t.verdict && t.verdict->relative_ok ? "K 合格，不查边长" : "f = 0"});
  } else {
    lines.push_back({sideLabel,
                     "f = " + MillimetresText(s.f_mm, 1) + " mm，方位角 " +
                         DmsText(b.closure_azimuth_deg, 0)});
    for (std::size_t i = 0; i < b.side_suspects.size(); ++i) {
      const SideSuspect& side = b.side_suspects[i];
      // Dropping "边 " from ObservationText leaves just the two end names after the item number.
      lines.push_back({"  " + Count(i + 1) + ". " +
                           ObservationText(t, {Observation::Kind::kSide, side.side}).substr(
                               std::string("边 ").size()),
                       "方向相差 " + DmsText(side.direction_diff_deg, 0) +
                           (side.fits ? "，边长误差约 " + SignedMillimetres(side.error_mm) + " mm"
                                      : "，与 f 的方向不符")});
    }
    // More than one side within kSameDirectionDeg of f's direction cannot be told apart, so they
    // are reported together.
    if (b.same_direction_sides > 1) {
      lines.push_back({"", Count(b.same_direction_sides) + " 条边与 f 的方向相差不到 " +
                               GeneralText(kSameDirectionDeg) +
                               "°，无法区分：其中任何一条都可解释闭合差，应全部重测"});
    }
  }

  LeastSquaresLines(t, lines);

  // Only the first what-if carries the label; the rest continue under it.
  for (std::size_t i = 0; i < b.what_ifs.size(); ++i) {
    lines.push_back({i == 0 ? "改正后的闭合差" : "", WhatIfText(t, b.what_ifs[i])});
  }
  return lines;
}

}  // namespace traverse
