#include "sheet/json_sheet.h"

#include <algorithm>

#include <cmath>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/utf8.h"
#include "sheet/block_writer.h"
#include "sheet/cell_text.h"
#include "sheet/point_schema.h"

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
  const RigorousBlock& b = *table.rigorous;
  const RigorousResult& r = b.result;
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
  const bool unknowns = table.points.size() > 2;
  j["weakest_point"] = unknowns ? Json(name(r.WeakestPoint)) : Json(nullptr);
  j["weakest_sp_mm"] = unknowns ? NumberOrNull(r.Points[r.WeakestPoint].SpMm) : Json(nullptr);
  j["largest_diff_point"] = unknowns ? Json(name(r.LargestDiffPoint)) : Json(nullptr);
  j["largest_diff_mm"] = unknowns ? NumberOrNull(r.LargestDiffMm) : Json(nullptr);
  j["iterations"] = r.Iterations;
  return j;
}

Json ObservationJson(const SheetTable& table, const Observation& o) {
  Json j;
  if (o.kind == Observation::Kind::kAngle) {
    j["observation"] = "angle";
    j["point"] = IsolatedName(table.points[o.Index].name);
  } else {
    j["observation"] = "side";
    j["from"] = IsolatedName(table.points[o.Index - 1].name);
    j["to"] = IsolatedName(table.points[o.Index].name);
  }
  return j;
}

Json BlunderJson(const SheetTable& table) {
  const BlunderCheck& b = table.blunders;
  Json j;
  j["shown"] = b.shown;
  j["fb_limit_sec"] = NumberOrNull(b.fb_limit_sec);
  j["angle_closure_exceeded"] = b.angle_closure_exceeded;
  j["angle_suspects"] = Json::array();
  for (const AngleSuspect& a : b.angle_suspects) {
    j["angle_suspects"].push_back({{"point", IsolatedName(table.points[a.point].name)},
                                   {"distance_m", NumberOrNull(a.distance_m)},
                                   {"error_sec", NumberOrNull(a.error_sec)}});
  }
  j["closure_azimuth_deg"] = NumberOrNull(b.closure_azimuth_deg);
  j["side_suspects"] = Json::array();
  for (const SideSuspect& side : b.side_suspects) {
    Json s = ObservationJson(table, {Observation::Kind::kSide, side.side});
    s.erase("observation");
    s["direction_diff_deg"] = NumberOrNull(side.direction_diff_deg);
    s["error_mm"] = NumberOrNull(side.error_mm);
    j["side_suspects"].push_back(s);
  }
  j["same_direction_sides"] = b.same_direction_sides;
  if (table.rigorous) {
    const RigorousResult& r = table.rigorous->result;
    // A group can be every side of a long straight traverse: the summary,
    // one object in memory, names its first members; each point carries its
    // own w.
    constexpr std::size_t kSuspectsInSummary = 100;
    Json suspects = Json::array();
    for (std::size_t i = 0; i < r.Suspects.size() && i < kSuspectsInSummary; ++i) {
      const Observation& o = r.Suspects[i];
      const RigorousPoint& p = r.Points[o.Index];
      const bool angle = o.kind == Observation::Kind::kAngle;
      Json s = ObservationJson(table, o);
      s["w"] = NumberOrNull(angle ? p.AngleW : p.SideW);
      s["redundancy"] = NumberOrNull(angle ? p.AngleRedundancy : p.SideRedundancy);
      s["mdb"] = NumberOrNull(angle ? p.AngleMdbSec : p.SideMdbMm);
      s["estimated_error"] = NumberOrNull(angle ? p.AngleErrorSec : p.SideErrorMm);
      suspects.push_back(s);
    }
    j["least_squares"] = {{"critical_w", kBaardaCritical},
                          {"suspect_count", r.Suspects.size()},
                          {"suspects", suspects}};
  } else {
    j["least_squares"] = nullptr;
  }
  j["what_ifs"] = Json::array();
  for (const WhatIf& w : b.what_ifs) {
    Json s = ObservationJson(table, w.observation);
    s["method"] = w.least_squares ? "least_squares" : "classical";
    s["correction"] = NumberOrNull(w.correction);
    s["fb_sec"] = NumberOrNull(w.fb_sec);
    s["m"] = NumberOrNull(w.m);
    j["what_ifs"].push_back(s);
  }
  return j;
}

// Only a book with heights has them: other sheets' JSON stays as it was.
Json HeightSummary(const HeightTable& h, const SheetTable& table) {
  Json j;
  j["closed"] = h.closed;
  j["closure_mm"] = h.closed ? NumberOrNull(h.closure.closure_m * 1000) : Json(nullptr);
  j["length_m"] = NumberOrNull(h.closure.length_m);
  j["grade"] = h.grade ? Json(InfoOf(*h.grade).option) : Json(nullptr);
  j["limit_mm"] = h.closed && h.closure.limit_m ? NumberOrNull(*h.closure.limit_m * 1000) : Json(nullptr);
  j["verdict"] = h.closed && h.closure.limit_m ? Json(VerdictText(h.ok())) : Json(nullptr);
  Json exceeded = Json::array();
  for (const std::size_t k : h.reciprocal_exceeded) exceeded.push_back({table.points[k - 1].name, table.points[k].name});
  j["reciprocal_exceeded"] = std::move(exceeded);
  Json suspects = Json::array();
  for (const std::size_t k : h.suspect_sides) suspects.push_back({table.points[k - 1].name, table.points[k].name});
  j["suspect_sides"] = std::move(suspects);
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
  j["m"] = NumberOrNull(s.m + 0.0);  // + 0.0: never -0.0
  if (table.verdict) {
    const SheetVerdict& v = *table.verdict;
    const GradeLimits& limits = LimitsOf(v.grade);
    j["grade"] = limits.option;
    const auto optional = [](const std::optional<double>& x) { return x ? Json(*x) : Json(nullptr); };
    const auto checked = [](bool isChecked, bool ok) { return isChecked ? Json(VerdictText(ok)) : Json(nullptr); };
    j["standard"] = kGradeStandard;
    j["limits"] = {{"fb_sec", v.fb_limit_sec},
                   {"relative_closure", v.relative_limit},
                   {"angle_sigma_sec", limits.angle_sigma_sec},
                   {"length_m", optional(v.length_limit_m)},
                   {"mean_side_m", optional(v.mean_side_limit_m)},
                   {"short_traverse_closure_mm", v.short_traverse ? Json(v.short_closure_limit_mm) : Json(nullptr)}};
    j["verdict"] = {{"fb", VerdictText(v.fb_ok)},
                    {"relative_closure", VerdictText(v.relative_ok)},
                    {"short_traverse_closure", checked(v.short_traverse, v.short_closure_ok)},
                    {"length", checked(v.length_limit_m.has_value(), v.length_ok)},
                    {"mean_side", checked(v.mean_side_limit_m.has_value(), v.mean_side_ok)},
                    {"overall", VerdictText(v.ok())}};
  } else {
    j["grade"] = nullptr;
    j["limits"] = nullptr;
    j["verdict"] = nullptr;
  }
  j["f_mm"] = NumberOrNull(s.f_mm);
  if (table.heights) j["heights"] = HeightSummary(*table.heights, table);
  j["angle_correction_sec"] =
      table.points.empty() ? Json(nullptr) : Json(s.angle_correction_sec);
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
  j["blunders"] = BlunderJson(table);
  return j;
}

// A number as nlohmann-json writes one (the same digits, "1.0" for a whole
// number, null beyond a double), without a json value per cell.
void Number(BlockText& text, double x) {
  if (!std::isfinite(x)) {
    text.Append("null");
    return;
  }
  constexpr std::size_t kLongest = 64;
  char* at = text.Room(kLongest);
  text.Advance(nlohmann::detail::to_chars(at, at + kLongest, x));
}

// A string as nlohmann-json writes one; a text of plain characters is copied
// as it is, anything to escape or replace goes through the library.
void String(BlockText& text, std::string_view s) {
  bool plain = true;
  bool ascii = true;
  for (const char c : s) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || c == '"' || c == '\\') plain = false;
    if (u >= 0x80) ascii = false;
  }
  if (plain && (ascii || ValidUtf8(s))) {
    char* at = text.Room(s.size() + 2);
    *at++ = '"';
    if (!s.empty()) std::memcpy(at, s.data(), s.size());
    at += s.size();
    *at++ = '"';
    text.Advance(at);
    return;
  }
  text.Append(Dump(Json(std::string(s))));
}

// What the sheet says of its field book; every key always there.
Json Notes(const SheetTable& table) {
  Json j;
  j["encoding"] = table.notes.encoding.empty() ? Json(nullptr) : Json(table.notes.encoding);
  j["angle_kind"] = table.notes.right_angles ? "right" : "left";
  j["warnings"] = table.notes.warnings;
  return j;
}

}  // namespace

void WriteJsonSheet(const SheetTable& table, std::ostream& out, const WriteProgress& progress) {
  BlockText text;
  text.Append("{\"summary\":" + Dump(Summary(table)) + ",\n");
  const std::string notes = Dump(Notes(table));
  text.Append(std::string_view(notes).substr(1, notes.size() - 2));
  text.Append(",\n\"points\":[");
  const std::vector<PointColumn> columns = PointColumnsOf(table);
  // Each key's text with its quotes, colon and the comma before it.
  std::vector<std::string> keys;
  for (const PointColumn& column : columns) {
    keys.push_back((keys.empty() ? "{" : ",") + Dump(Json(column.key)) + ":");
  }
  const RigorousPoint* rigorous = table.rigorous ? table.rigorous->result.Points.data() : nullptr;
  const auto format = [&](std::size_t begin, std::size_t end, BlockText& points) {
    for (std::size_t k = begin; k < end; ++k) {
      const SheetPoint& p = table.points[k];
      points.Append(k == 0 ? "\n" : ",\n");
      for (std::size_t i = 0; i < columns.size(); ++i) {
        const PointColumn& column = columns[i];
        points.Append(keys[i]);
        if (column.text != PointTextKind::kNone) {
          const std::string& name = PointTextAsHeld(table, column, k);
          if (column.text == PointTextKind::kRightAngle || !NameNeedsCleaning(name)) {
            String(points, name);
          } else {
            String(points, IsolatedName(name));
          }
        } else if (column.on_side && k == 0) {
          points.Append("null");
        } else if (column.classical) {
          Number(points, p.*column.classical);
        } else if (column.each) {
          Number(points, table.summary.*column.each);
        } else if (column.derived) {
          Number(points, column.derived(p, table.summary));
        } else if (column.rigorous && rigorous) {
          Number(points, rigorous[k].*column.rigorous);
        } else if (const std::optional<double> v = column.height || column.height_side
                                                       ? PointValue(table, column, k)
                                                       : std::nullopt) {
          Number(points, *v);
        } else {
          points.Append("null");
        }
      }
      points.Append('}');
    }
  };
  WriteInBlocks(table.points.size(), format, text, out, progress);
  out.write("\n]}\n", 4);
  if (progress) progress(table.points.size(), table.points.size());
}

}  // namespace traverse
