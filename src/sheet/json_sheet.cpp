#include "sheet/json_sheet.h"

#include <algorithm>

#include <cmath>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "sheet/block_writer.h"
#include "sheet/cell_text.h"

namespace traverse {
namespace {

using Json = nlohmann::ordered_json;

// Names come checked as UTF-8 from the field book; a table built otherwise
// still never makes the writer throw.
std::string Dump(const Json& j) { return j.dump(-1, ' ', false, Json::error_handler_t::replace); }

Json NumberOrNull(double x) { return std::isfinite(x) ? Json(x) : Json(nullptr); }

Json RigorousSummary(const SheetTable& table) {
  if (!table.rigorous) {
    if (table.rigorous_failure.empty()) return nullptr;
    return Json{{"failure", table.rigorous_failure}};
  }
  const RigorousBlock& r = *table.rigorous;
  const auto name = [&](std::size_t k) { return IsolatedName(table.points[k].name); };
  Json j;
  j["sigma_angle_sec"] = r.sigma_angle_sec;
  j["sigma_distance_mm"] = r.sigma_distance.a_mm;
  j["sigma_distance_ppm"] = r.sigma_distance.b_ppm;
  j["vtpv"] = NumberOrNull(r.vtpv);
  j["sigma0"] = NumberOrNull(r.sigma0);
  j["degrees_of_freedom"] = r.degrees_of_freedom;
  j["chi2"] = NumberOrNull(r.chi2);
  j["chi2_lower"] = r.chi2_lower;
  j["chi2_upper"] = r.chi2_upper;
  j["chi2_test"] = r.chi2_ok ? "通过" : "未通过";
  const bool unknowns = table.points.size() > 2;
  j["weakest_point"] = unknowns ? Json(name(r.weakest_point)) : Json(nullptr);
  j["weakest_sp_mm"] = unknowns ? NumberOrNull(r.points[r.weakest_point].sp_mm) : Json(nullptr);
  j["largest_diff_point"] = unknowns ? Json(name(r.largest_diff_point)) : Json(nullptr);
  j["largest_diff_mm"] = unknowns ? NumberOrNull(r.largest_diff_mm) : Json(nullptr);
  j["iterations"] = r.iterations;
  return j;
}

Json Summary(const SheetTable& table) {
  const SheetSummary& s = table.summary;
  Json j;
  j["n"] = s.n;
  j["fb_sec"] = s.fb_sec;
  j["fx_before_mm"] = NumberOrNull(s.fx_before_mm);
  j["fy_before_mm"] = NumberOrNull(s.fy_before_mm);
  j["fx_after_mm"] = NumberOrNull(s.fx_after_mm);
  j["fy_after_mm"] = NumberOrNull(s.fy_after_mm);
  j["total_length_m"] = s.total_length_m;
  j["m"] = NumberOrNull(s.m);
  if (table.verdict) {
    const SheetVerdict& v = *table.verdict;
    const GradeLimits& limits = LimitsOf(v.grade);
    j["grade"] = limits.option;
    j["limits"] = {{"fb_sec", v.fb_limit_sec},
                   {"relative_closure", v.relative_limit},
                   {"angle_sigma_sec", limits.angle_sigma_sec}};
    j["verdict"] = {{"fb", VerdictText(v.fb_ok)},
                    {"relative_closure", VerdictText(v.relative_ok)},
                    {"overall", VerdictText(v.ok())}};
  } else {
    j["grade"] = nullptr;
    j["limits"] = nullptr;
    j["verdict"] = nullptr;
  }
  j["f_mm"] = NumberOrNull(s.f_mm);
  j["angle_correction_sec"] =
      table.points.empty() ? Json(nullptr) : Json(table.points[0].angle_correction_sec);
  j["sum_angles_observed_deg"] = NumberOrNull(s.sum_angles_observed_deg);
  j["sum_angles_adjusted_deg"] = NumberOrNull(s.sum_angles_adjusted_deg);
  j["sum_dx_m"] = s.sum_dx_m;
  j["sum_dy_m"] = s.sum_dy_m;
  j["sum_dx_adjusted_m"] = NumberOrNull(s.sum_dx_adjusted_m);
  j["sum_dy_adjusted_m"] = NumberOrNull(s.sum_dy_adjusted_m);
  j["ta_deg"] = s.ta_deg;
  j["tb_deg"] = s.tb_deg;
  j["azimuth_into_a_deg"] = s.azimuth_into_a_deg;
  j["azimuth_out_of_b_deg"] = s.azimuth_out_of_b_deg;
  j["xa_m"] = s.xa_m;
  j["ya_m"] = s.ya_m;
  j["xb_m"] = s.xb_m;
  j["yb_m"] = s.yb_m;
  j["window_texts"] = {{"fb", s.fb_text},
                       {"fx_before", s.fx_before_text},
                       {"fy_before", s.fy_before_text},
                       {"fx_after", s.fx_after_text},
                       {"fy_after", s.fy_after_text},
                       {"total_length", s.total_length_text},
                       {"relative_closure", s.relative_text}};
  j["rigorous"] = RigorousSummary(table);
  return j;
}

// What the sheet says of its field book; every key always there.
Json Notes(const SheetTable& table) {
  Json j;
  j["encoding"] = table.notes.encoding.empty() ? Json(nullptr) : Json(table.notes.encoding);
  j["angle_kind"] = table.notes.right_angles ? "right" : "left";
  j["warnings"] = table.notes.warnings;
  return j;
}

// The point objects' keys in order: the CSV's columns.
struct PointKey {
  const char* key;
  double SheetPoint::*classical = nullptr;   // null for the name and the rigorous keys
  double SheetRigorousPoint::*rigorous = nullptr;
  bool onSide = false;                       // empty at A
};

const PointKey kPointKeys[] = {
    {"point"},
    {"angle_observed_deg", &SheetPoint::angle_observed_deg},
    {"angle_correction_sec", &SheetPoint::angle_correction_sec},
    {"angle_adjusted_deg", &SheetPoint::angle_adjusted_deg},
    {"azimuth_deg", &SheetPoint::azimuth_deg, nullptr, true},
    {"side_m", &SheetPoint::side_m, nullptr, true},
    {"dx_m", &SheetPoint::dx_m, nullptr, true},
    {"dy_m", &SheetPoint::dy_m, nullptr, true},
    {"vx_mm", &SheetPoint::vx_mm, nullptr, true},
    {"vy_mm", &SheetPoint::vy_mm, nullptr, true},
    {"dx_adjusted_m", &SheetPoint::dx_adjusted_m, nullptr, true},
    {"dy_adjusted_m", &SheetPoint::dy_adjusted_m, nullptr, true},
    {"x_m", &SheetPoint::x_m},
    {"y_m", &SheetPoint::y_m},
    {"x_rigorous_m", nullptr, &SheetRigorousPoint::x_m},
    {"y_rigorous_m", nullptr, &SheetRigorousPoint::y_m},
    {"diff_x_mm", nullptr, &SheetRigorousPoint::diff_x_mm},
    {"diff_y_mm", nullptr, &SheetRigorousPoint::diff_y_mm},
    {"sx_mm", nullptr, &SheetRigorousPoint::sx_mm},
    {"sy_mm", nullptr, &SheetRigorousPoint::sy_mm},
    {"sp_mm", nullptr, &SheetRigorousPoint::sp_mm},
    {"ellipse_a_mm", nullptr, &SheetRigorousPoint::ellipse_a_mm},
    {"ellipse_b_mm", nullptr, &SheetRigorousPoint::ellipse_b_mm},
    {"ellipse_azimuth_deg", nullptr, &SheetRigorousPoint::ellipse_azimuth_deg},
    {"angle_residual_sec", nullptr, &SheetRigorousPoint::angle_residual_sec},
    {"side_residual_mm", nullptr, &SheetRigorousPoint::side_residual_mm, true},
};

}  // namespace

void WriteJsonSheet(const SheetTable& table, std::ostream& out, const WriteProgress& progress) {
  std::string text = "{\"summary\":" + Dump(Summary(table)) + ",\n" + Dump(Notes(table)).substr(1);
  text.pop_back();
  text += ",\n\"points\":[";
  const bool remarks = std::any_of(table.points.begin(), table.points.end(),
                                   [](const SheetPoint& p) { return !p.remark.empty(); });
  const bool rights = table.notes.right_angles;
  const bool rigorous = table.rigorous.has_value();
  const bool rigorousKeys = rigorous || !table.rigorous_failure.empty();
  std::vector<const PointKey*> keys;
  for (const PointKey& k : kPointKeys) {
    if (!k.rigorous || rigorousKeys) keys.push_back(&k);
  }
  const auto format = [&](std::size_t begin, std::size_t end, std::string& points) {
    // One object per block whose values are replaced point by point through
    // pointers to them: a key is looked up once, not a million times.
    Json point = Json::object();
    for (const PointKey* key : keys) point[key->key] = nullptr;
    if (rights) point["right_angle_typed"] = nullptr;
    if (remarks) point["remark"] = nullptr;
    std::vector<Json*> slots;
    for (auto& [key, value] : point.items()) slots.push_back(&value);
    Json* const rightSlot = rights ? slots[keys.size()] : nullptr;
    Json* const remarkSlot = remarks ? slots.back() : nullptr;
    for (std::size_t k = begin; k < end; ++k) {
      const SheetPoint& p = table.points[k];
      for (std::size_t i = 0; i < keys.size(); ++i) {
        const PointKey& key = *keys[i];
        Json& slot = *slots[i];
        if (key.onSide && !p.has_side) {
          slot = nullptr;
        } else if (key.classical) {
          slot = NumberOrNull(p.*key.classical);
        } else if (key.rigorous) {
          slot = rigorous ? NumberOrNull(table.rigorous->points[k].*key.rigorous) : Json(nullptr);
        } else {
          slot = IsolatedName(p.name);
        }
      }
      if (rightSlot) *rightSlot = p.right_angle_typed;
      if (remarkSlot) *remarkSlot = IsolatedName(p.remark);
      points += k == 0 ? "\n" : ",\n";
      points += Dump(point);
    }
  };
  WriteInBlocks(table.points.size(), format, text, out, progress);
  text += "\n]}\n";
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  if (progress) progress(table.points.size(), table.points.size());
}

}  // namespace traverse
