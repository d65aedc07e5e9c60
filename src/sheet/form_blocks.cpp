#include "sheet/form_blocks.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "base/number_text.h"
#include "base/utf8.h"
#include "sheet/cell_text.h"
#include "sheet/palette.h"
#include "sheet/point_schema.h"
#include "sheet/sheet_rows.h"

namespace traverse {
namespace {

using Json = nlohmann::json;

Json NumberOrNull(double x) { return std::isfinite(x) ? Json(x) : Json(nullptr); }

std::string Count(std::size_t k) { return GeneralText(static_cast<double>(k)); }

// What the form's redundancy lets the block say.
std::string FormNote(TraverseForm form) {
  switch (form) {
    case TraverseForm::kStartOriented:
      return "单定向导线没有角度条件（r = 2）：测角的粗差不能由角度闭合差发现，只在坐标闭合差中显出；"
             "最小二乘的数据探测按两个坐标条件查找，导线直伸时各角的 w 相近，只能一并列出";
    case TraverseForm::kUnoriented:
      return "无定向导线只有已知边长度一个条件（r = 1）：粗差可以发现，但不能定位——"
             "凡受此条件检核的观测 |w| 都相同，应一并检查";
    default: return "";
  }
}

}  // namespace

std::string FormRigorousHeading(const JobTraverse& t) {
  const std::size_t redundancy = t.form == TraverseForm::kClosed || t.form == TraverseForm::kConnecting ? 3
                                 : t.form == TraverseForm::kStartOriented                            ? 2
                                                                                                      : 1;
  return "严密平差（最小二乘，与上表近似平差对照；多余观测数 r = " + Count(redundancy) + "）";
}

void FillFormRigorousRow(const JobTraverse& t, std::size_t k, RigorousRow& row) {
  FillRigorousRow(t.checks, k, row);
  if (!HasAngle(t.form, k, t.result.sides)) row[11].clear();  // the form has no angle here
}

std::vector<SheetLine> FormBlunderLines(const JobTraverse& t) {
  std::vector<SheetLine> lines = BlunderLines(t.checks);
  if (t.form == TraverseForm::kClosed) {
    // The loop is carried round from A both ways: its B is A.
    for (SheetLine& l : lines) {
      if (l.label.rfind("转角", 0) == 0) l.label = "转角（自 A 沿导线两个方向推算位置最近的测站）";
    }
  }
  const std::string note = FormNote(t.form);
  if (!note.empty() && !lines.empty()) {
    // Without an angle condition there is no fβ to localise by; the
    // unoriented form's f is a length, not a direction.
    const auto classical = [&](const SheetLine& l) {
      return l.label.rfind("转角", 0) == 0 ||
             (t.form == TraverseForm::kUnoriented && l.label.rfind("边长", 0) == 0);
    };
    lines.erase(std::remove_if(lines.begin() + 1, lines.end(), classical), lines.end());
    lines.insert(lines.begin() + 1, SheetLine{"说明", note});
  }
  return lines;
}

Json FormRigorousJson(const JobTraverse& t) {
  const SheetTable& table = t.checks;
  if (!table.rigorous) {
    if (table.rigorous_failure.empty()) return nullptr;
    return Json{{"failure", table.rigorous_failure}};
  }
  const RigorousBlock& b = *table.rigorous;
  const RigorousResult& r = b.result;
  const bool unknowns = table.points.size() > 2;
  const auto name = [&](std::size_t k) { return IsolatedName(table.points[k].name); };
  Json j;
  j["sigma_angle_sec"] = b.sigma_angle_sec;
  j["sigma_distance_mm"] = b.sigma_distance.a_mm;
  j["sigma_distance_ppm"] = b.sigma_distance.b_ppm;
  j["vtpv"] = NumberOrNull(r.Vtpv);
  j["sigma0"] = NumberOrNull(r.Sigma0);
  j["degrees_of_freedom"] = r.Redundancy;
  j["chi2"] = NumberOrNull(r.Vtpv);
  j["chi2_lower"] = 0.0;
  j["chi2_upper"] = r.Chi2Critical;
  j["chi2_test"] = r.Chi2Passed ? "通过" : "未通过";
  j["weakest_point"] = unknowns ? Json(name(r.WeakestPoint)) : Json(nullptr);
  j["weakest_sp_mm"] = unknowns ? NumberOrNull(r.Points[r.WeakestPoint].SpMm) : Json(nullptr);
  j["largest_diff_point"] = unknowns ? Json(name(r.LargestDiffPoint)) : Json(nullptr);
  j["largest_diff_mm"] = unknowns ? NumberOrNull(r.LargestDiffMm) : Json(nullptr);
  j["iterations"] = r.Iterations;
  return j;
}

Json FormBlundersJson(const JobTraverse& t) {
  const SheetTable& table = t.checks;
  if (t.form == TraverseForm::kOpen) return nullptr;
  const BlunderCheck& b = table.blunders;
  Json j;
  j["shown"] = b.shown;
  j["angle_condition"] = t.result.angle_condition;
  j["locates"] = !table.rigorous || table.rigorous->result.Redundancy > 1;
  j["fb_limit_sec"] = t.result.angle_condition ? NumberOrNull(b.fb_limit_sec) : Json(nullptr);
  j["angle_suspects"] = Json::array();
  for (const AngleSuspect& a : b.angle_suspects) {
    j["angle_suspects"].push_back({{"point", IsolatedName(table.points[a.point].name)},
                                   {"distance_m", NumberOrNull(a.distance_m)},
                                   {"error_sec", NumberOrNull(a.error_sec)}});
  }
  j["side_suspects"] = Json::array();
  for (const SideSuspect& s : b.side_suspects) {
    j["side_suspects"].push_back({{"from", IsolatedName(table.points[s.side - 1].name)},
                                  {"to", IsolatedName(table.points[s.side].name)},
                                  {"direction_diff_deg", NumberOrNull(s.direction_diff_deg)},
                                  {"error_mm", NumberOrNull(s.error_mm)}});
  }
  Json suspects = Json::array();
  if (table.rigorous) {
    const RigorousResult& r = table.rigorous->result;
    constexpr std::size_t kSuspectsInSummary = 100;
    for (std::size_t i = 0; i < r.Suspects.size() && i < kSuspectsInSummary; ++i) {
      const Observation& o = r.Suspects[i];
      const RigorousPoint& p = r.Points[o.Index];
      const bool angle = o.kind == Observation::Kind::kAngle;
      Json s;
      s["observation"] = angle ? "angle" : "side";
      if (angle) {
        s["point"] = IsolatedName(table.points[o.Index].name);
      } else {
        s["from"] = IsolatedName(table.points[o.Index - 1].name);
        s["to"] = IsolatedName(table.points[o.Index].name);
      }
      s["w"] = NumberOrNull(angle ? p.AngleW : p.SideW);
      s["redundancy"] = NumberOrNull(angle ? p.AngleRedundancy : p.SideRedundancy);
      s["estimated_error"] = NumberOrNull(angle ? p.AngleErrorSec : p.SideErrorMm);
      suspects.push_back(s);
    }
    j["least_squares"] = {{"critical_w", kBaardaCritical}, {"suspect_count", r.Suspects.size()},
                          {"suspects", suspects}};
  } else {
    j["least_squares"] = nullptr;
  }
  j["what_ifs"] = Json::array();
  for (const WhatIf& w : b.what_ifs) {
    j["what_ifs"].push_back({{"text", WhatIfText(table, w)},
                             {"method", w.least_squares ? "least_squares" : "classical"},
                             {"correction", NumberOrNull(w.correction)},
                             {"fb_sec", NumberOrNull(w.fb_sec)},
                             {"m", NumberOrNull(w.m)}});
  }
  return j;
}

void AddFormPointJson(const JobTraverse& t, std::size_t k, Json& point) {
  const SheetTable& table = t.checks;
  if (!table.rigorous || k >= table.rigorous->result.Points.size()) return;
  const RigorousPoint& r = table.rigorous->result.Points[k];
  const bool angle = HasAngle(t.form, k, t.result.sides);
  for (const PointColumn& c : PointColumnsOf(table)) {
    if (!c.rigorous) continue;
    const bool ofAngle = std::string(c.key).rfind("angle_", 0) == 0;
    if ((c.on_side && k == 0) || (ofAngle && !angle)) {
      point[c.key] = nullptr;
      continue;
    }
    point[c.key] = NumberOrNull(r.*c.rigorous);
  }
}

}  // namespace traverse
