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
#include "book/large_arrays.h"
#include "report/statistics.h"
#include "run/adjustment_sequence.h"

namespace traverse {
namespace {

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
    p.angle_observed_deg = observed[k];
    p.angle_adjusted_deg = r.TurnAngle[k];
    s.sum_angles_observed_deg += observed[k];
    s.sum_angles_adjusted_deg += r.TurnAngle[k];
    p.x_m = r.CoordX[k];
    p.y_m = r.CoordY[k];
    if (k == 0) continue;
    p.side_m = SideLengthValue(r, k);
    p.azimuth_deg = r.Azimuth[k];
    p.dx_m = r.DeltaX[k];
    p.dy_m = r.DeltaY[k];
    // What DistributeClosure added to the coordinates.
    const AdjustedIncrement d = AdjustedIncrementOf(r, k);
    p.dx_adjusted_m = d.dx;
    p.dy_adjusted_m = d.dy;
    s.sum_dx_adjusted_m += p.dx_adjusted_m;
    s.sum_dy_adjusted_m += p.dy_adjusted_m;
  }
  table.remarks = std::move(remarks);
  table.right_angles_typed = std::move(rights);
  s.angle_correction_sec = r.AngleCorrection;
  s.vx_per_metre = r.VxPerMetre;
  s.vy_per_metre = r.VyPerMetre;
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

// What the steps of ComputeSheet share.
struct SheetBuild {
  FieldBook book;
  SheetOptions options;  // the caller's, then with the book's settings under them
  SheetTable table;
};

void CheckStationCount(SheetBuild& b) {
  const std::size_t stations = b.book.stations.size();
  if (stations < 2 || stations > kMaxPointCount + 1) {
    throw FieldBookError("测站行数必须是 2 到 " + GeneralText(static_cast<double>(kMaxPointCount) + 1) +
                         "（N = 1 到 " + GeneralText(static_cast<double>(kMaxPointCount)) + "）。");
  }
}

void TakeSettings(SheetBuild& b) {
  b.options = OptionsWithBook(b.options, b.book.settings, &b.table.notes.settings);
}

void NoteBook(SheetBuild& b) {
  SheetNotes& notes = b.table.notes;
  notes.encoding = b.book.encoding;
  notes.right_angles = b.book.angle_kind == AngleKind::kRight;
  const std::vector<FieldBookWarning> warnings = CheckFieldBook(b.book);
  for (std::size_t k = 0; k < warnings.size() && k < kMaxListedWarnings; ++k) {
    notes.warnings.push_back(PlacedWarning(b.book, warnings[k]));
  }
  if (warnings.size() > kMaxListedWarnings) {
    notes.warnings.push_back("另有 " + GeneralText(static_cast<double>(warnings.size() - kMaxListedWarnings)) +
                             " 条警告未列出");
  }
}

// The window's computation on the book's texts, then the table of its values.
void ComputeClassical(SheetBuild& b) {
  FieldBook& book = b.book;
  const std::size_t n = book.stations.size() - 1;
  // Kept per point only when a station has one: a million empty strings cost.
  std::vector<std::string> remarks;
  if (std::any_of(book.stations.begin(), book.stations.end(),
                  [](const FieldBookStation& s) { return !s.remark.empty(); })) {
    remarks.reserve(n + 1);
    for (FieldBookStation& s : book.stations) remarks.push_back(std::move(s.remark));
  }
  // The window reads the left angle formed from each right angle.
  std::vector<std::string> rights;
  if (b.table.notes.right_angles) {
    rights.reserve(n + 1);
    for (FieldBookStation& s : book.stations) {
      rights.push_back(s.angle);
      s.angle = LeftAngleOfRight(s.angle);
    }
  }
  TraverseRecord r;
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
  r.TbTyped = std::move(book.tb);
  for (std::size_t k = 0; k <= n; ++k) {
    FieldBookStation& station = book.stations[k];
    r.PointName[k] = std::move(station.name);
    r.TurnAngleTyped[k] = std::move(station.angle);
    if (k > 0) r.SideLength[k] = std::move(book.stations[k - 1].side);
  }
  std::vector<FieldBookStation>().swap(book.stations);  // `= {}` keeps the capacity, touched
  FieldCapture fields;
  std::vector<double> observed;
  ComputeTypedRecord(r, fields, &observed);
  FillTable(r, observed, fields, remarks, rights, b.table);
}

void NoteAngleClosure(SheetBuild& b) {
  FieldBook located;  // the places of the book, for the closure's warning
  located.source = b.book.source;
  located.end_line = b.book.end_line;
  for (const FieldBookWarning& w : CheckAngleClosure(b.table.summary.fb_sec)) {
    b.table.notes.warnings.push_back(PlacedWarning(located, w));
  }
}

void Judge(SheetBuild& b) {
  if (!b.options.grade) return;
  const SheetSummary& s = b.table.summary;
  TraverseFigures figures;
  figures.n = s.n;
  figures.total_length_m = s.total_length_m;
  figures.fb_sec = s.fb_sec;
  figures.m = s.m;
  figures.f_mm = s.f_mm;
  figures.map_scale = b.options.map_scale;
  figures.alpha = b.options.alpha;
  figures.concealed = b.options.concealed;
  b.table.verdict = JudgeTraverse(*b.options.grade, figures);
}

void AdjustRigorously(SheetBuild& b) {
  if (!b.options.rigorous) return;
  RigorousOutcome outcome = AdjustTable(b.table.points, b.table.summary, SigmaAngleSec(b.options),
                                        SigmaDistance(b.options));
  b.table.rigorous = std::move(outcome.block);
  b.table.rigorous_failure = std::move(outcome.failure);
}

void CheckForBlunders(SheetBuild& b) {
  SheetTable& t = b.table;
  t.blunders = CheckBlunders(t.points, t.summary, t.verdict ? &*t.verdict : nullptr,
                             t.rigorous ? &*t.rigorous : nullptr, b.options);
}

// The first pass gives each side's ends and mean height; the sides as typed
// are then replaced by the reduced ones. A metre of error in those changes a
// correction by well under a micrometre, so one pass is enough.
void ReduceSides(SheetBuild& b) {
  const SheetOptions& options = b.options;
  b.options.reductions.height_anomaly_m = options.height_anomaly_m.value_or(0);
  b.table.reduction_settings = options.reductions;
  if (!options.reductions.to_ellipsoid && !options.reductions.to_gauss_plane) return;
  SheetOptions first = options;
  first.reductions = {};
  first.rigorous = false;
  first.blunders = false;
  // The book's own reduce row would ask for the reductions again.
  FieldBook plain = b.book;
  plain.settings.erase(std::remove_if(plain.settings.begin(), plain.settings.end(),
                                      [](const BookSetting& s) { return s.setting->key == "reduce"; }),
                       plain.settings.end());
  const SheetTable t = ComputeSheet(std::move(plain), first);
  if (options.reductions.to_ellipsoid && !t.heights) {
    throw FailureOf({"边长归算到参考椭球面需要各边的高程：请在 start 行给出 HA，并给出各边的高差或三角高程观测",
                     t.heights_failure.empty() ? "" : "（", t.heights_failure,
                     t.heights_failure.empty() ? "" : "）"});
  }
  std::vector<ReducedSide>& reduced = b.table.reductions;
  reduced.reserve(t.points.size());
  for (std::size_t k = 1; k < t.points.size(); ++k) {
    const SheetPoint& a = t.points[k - 1];
    const SheetPoint& p = t.points[k];
    const double mean_height = t.heights ? (t.heights->points[k - 1].h_m + t.heights->points[k].h_m) / 2 : 0;
    const SideEnds ends{a.x_m, a.y_m, p.x_m, p.y_m};
    reduced.push_back(ReduceSide(NumberOfText(b.book.stations[k - 1].side, "边长"), mean_height, ends,
                                 options.reductions, "第 " + std::to_string(k) + " 条边的归算"));
    b.book.stations[k - 1].side = GeneralText(reduced.back().used_m);
  }
}

// The 高程计算表 beside the plane table; a failure leaves the plane table whole.
void ComputeHeights(SheetBuild& b) {
  const HeightRows& rows = b.book.heights;
  if (!rows.any()) return;
  SheetTable& table = b.table;
  // The names are lent, not copied (32 MB at a million points), and come
  // back however the height table ends.
  struct Lent {
    std::vector<SheetPoint>& points;
    std::vector<std::string> names;
    ~Lent() {
      for (std::size_t k = 0; k < names.size(); ++k) points[k].name = std::move(names[k]);
    }
  } lent{table.points, {}};
  std::vector<double> sides;
  lent.names.reserve(table.points.size());
  sides.reserve(table.points.size() - 1);
  for (SheetPoint& p : table.points) {
    if (!lent.names.empty()) sides.push_back(p.side_m);
    lent.names.push_back(std::move(p.name));
  }
  try {
    table.heights = ComputeHeightTable(rows, lent.names, sides, b.options.heights);
  } catch (const RunFailure& e) {
    table.heights_failure = e.reason();
  }
}

// What the step before held for itself is not resident while the writers run.
void ReturnFreeMemory(SheetBuild&) { ReturnFreePages(); }

using Step = void (*)(SheetBuild&);
constexpr Step kSteps[] = {CheckStationCount, TakeSettings,     ReduceSides,      NoteBook,
                           ComputeClassical,  ReturnFreeMemory, NoteAngleClosure, Judge,
                           AdjustRigorously,  ReturnFreeMemory, CheckForBlunders, ComputeHeights};

}  // namespace

SheetTable ComputeSheet(const FieldBook& book, const SheetOptions& options) {
  return ComputeSheet(FieldBook(book), options);
}

SheetTable ComputeSheet(FieldBook&& book, const SheetOptions& options) {
  SheetBuild build{std::move(book), options, SheetTable()};
  // Each step reads what the steps before it left; a new block is a new step.
  for (const Step step : kSteps) step(build);
  return std::move(build.table);
}

}  // namespace traverse
