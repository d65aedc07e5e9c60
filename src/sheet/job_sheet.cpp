/*
 * Writes a job in five forms: text, HTML, CSV, JSON and DXF sketch data. Text and HTML render the
 * document built by BuildJobDocument. CSV and JSON are written straight from the job's control
 * points and traverse results, and JobSketch collects points and polylines for a DXF drawing. A
 * job with one traverse writes that traverse's JSON keys at the top level; a job with several puts
 * them in a traverses array. CSV numbers use the shortest text that reads back as the same double.
 */
#include "sheet/job_sheet.h"

#include "base/float_chars.h"  // std::to_chars of doubles, also under Emscripten
#include <cmath>
#include <cstddef>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "sheet/cell_text.h"
#include "sheet/form_blocks.h"
#include "sheet/html_sheet.h"
#include "sheet/job_document.h"
#include "sheet/sheet_document.h"
#include "sheet/text_sheet.h"

namespace traverse {
namespace {

// The shortest text that reads back as the same double.
std::string Exact(double v) {
  // 32 bytes hold the shortest form of any double. For example, 0.1 is written as 0.1, not
  // 0.1000000000000000055.
  char buf[32];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

}  // namespace

void WriteJobText(const Job& job, std::ostream& out, const JobTextOptions& options) {
  WriteTextDocument(BuildJobDocument(job, options), out);
}

void WriteJobHtml(const Job& job, std::ostream& out, const JobTextOptions& options) {
  WriteHtmlDocument(BuildJobDocument(job, options), out);
}

void WriteJobCsv(const Job& job, std::ostream& out) {
  // Rows end in CRLF, as RFC 4180 CSV does.
  out << "name,x,y,h,grade,traverse,remark\r\n";
  auto cell = [](const std::string& text) {
    // A cell that starts like a formula gets a leading apostrophe so a spreadsheet shows it as
    // text. A cell with a comma, quote, CR or LF is quoted with its quotes doubled: a"b,c becomes
    // "a""b,c".
    std::string quoted = StartsLikeFormula(text) ? "'" + text : text;
    if (quoted.find_first_of(",\"\r\n") == std::string::npos) return quoted;
    std::string q = "\"";
    for (char c : quoted) q += c == '"' ? std::string("\"\"") : std::string(1, c);
    return q + "\"";
  };
  for (const ControlPointRow& p : job.control) {
    // Coordinates are written unquoted, and a point without a height gets an empty field.
    out << cell(p.name) << ',' << Exact(p.x) << ',' << Exact(p.y) << ',' << (p.h ? Exact(*p.h) : "")
        << ',' << cell(p.grade) << ',' << cell(p.traverse) << ',' << cell(p.remark) << "\r\n";
  }
}

namespace {

using nlohmann::json;

// null marks a check that was not made, so it is kept apart from a failure.
json Checked(bool checked, bool ok) { return checked ? json(VerdictText(ok)) : json(nullptr); }
json Optional(const std::optional<double>& x) { return x ? json(*x) : json(nullptr); }

// JSON has no NaN or infinity, so a non-finite value is written as null.
json Finite(double x) { return std::isfinite(x) ? json(x) : json(nullptr); }

// A traverse's heights under the keys of one traverse's `summary.heights`.
json HeightsJson(const JobTraverse& t) {
  // Needs t.heights to be set; TraverseJson calls this only when it is. Side k is named by its two
  // end points, k − 1 and k, so k must be at least 1.
  const HeightTable& h = *t.heights;
  const auto side = [&t](std::size_t k) { return json::array({t.names[k - 1], t.names[k]}); };
  json j;
  j["closed"] = h.closed;
  j["closure_mm"] = h.closed ? Finite(h.closure.closure_m * 1000) : json(nullptr);
  j["length_m"] = Finite(h.closure.length_m);
  j["grade"] = h.grade ? json(InfoOf(*h.grade).option) : json(nullptr);
  // This is the same condition under which the document shows a height verdict.
  const bool judged = h.closed && h.closure.limit_m;
  j["limit_mm"] = judged ? Finite(*h.closure.limit_m * 1000) : json(nullptr);
  j["verdict"] = judged ? json(VerdictText(h.ok())) : json(nullptr);
  j["reciprocal_exceeded"] = json::array();
  for (const std::size_t k : h.reciprocal_exceeded) j["reciprocal_exceeded"].push_back(side(k));
  j["suspect_sides"] = json::array();
  for (const std::size_t k : h.suspect_sides) j["suspect_sides"].push_back(side(k));
  return j;
}

// One traverse under the plane sheet's keys (summary, points, warnings), the
// form's own figures added to its summary.
json TraverseJson(const JobTraverse& t, const JobTextOptions& options) {
  const FormResult& r = t.result;
  json jt;
  jt["title"] = t.title;
  jt["form"] = std::string(NameOf(t.form).keyword);
  jt["angle_kind"] = t.right_angles ? "right" : "left";  // the points' angles are the left ones
  json s;
  s["n"] = r.sides;
  s["fb_sec"] = r.angle_condition ? json(r.f_beta_sec) : json(nullptr);
  s["total_length_m"] = r.total_length;
  // An unoriented traverse also reports m and f, taken from its length misclosure, even without a
  // coordinate condition.
  const bool closes = r.coordinate_condition || t.form == TraverseForm::kUnoriented;
  // Adding 0.0 turns −0.0 into +0.0, so the output never shows a negative zero.
  s["m"] = closes && std::isfinite(r.m) ? json(r.m + 0.0) : json(nullptr);
  const FormJudgement judged = JudgeForm(r, options);
  // There are three cases, as in WriteVerdict: graded limits, the open traverse's two limits, or
  // null grade, limits and verdict. The null case also has no standard key.
  if (judged.verdict) {
    const SheetVerdict& v = *judged.verdict;
    const GradeLimits& limits = LimitsOf(v.grade);
    s["grade"] = limits.option;
    s["standard"] = kGradeStandard;
    s["limits"] = {{"fb_sec", judged.angle_checked ? json(v.fb_limit_sec) : json(nullptr)},
                   {"relative_closure", v.relative_limit},
                   {"angle_sigma_sec", limits.angle_sigma_sec},
                   {"length_m", Optional(v.length_limit_m)},
                   {"mean_side_m", Optional(v.mean_side_limit_m)},
                   {"short_traverse_closure_mm", v.short_traverse ? json(v.short_closure_limit_mm) : json(nullptr)}};
    s["verdict"] = {{"fb", Checked(judged.angle_checked, v.fb_ok)},
                    {"relative_closure", VerdictText(v.relative_ok)},
                    {"short_traverse_closure", Checked(v.short_traverse, v.short_closure_ok)},
                    {"length", Checked(v.length_limit_m.has_value(), v.length_ok)},
                    {"mean_side", Checked(v.mean_side_limit_m.has_value(), v.mean_side_ok)},
                    {"overall", VerdictText(v.ok())}};
  } else if (judged.open) {
    s["grade"] = "mapping";
    s["standard"] = kGradeStandard;
    s["limits"] = {{"sides", kOpenMaxSides}, {"length_m", judged.open->length_limit_m}};
    s["verdict"] = {{"sides", VerdictText(judged.open->sides_ok)},
                    {"length", VerdictText(judged.open->length_ok)},
                    {"overall", VerdictText(judged.ok())}};
  } else {
    s["grade"] = nullptr;
    s["limits"] = nullptr;
    s["verdict"] = nullptr;
  }
  s["checked"] = t.form != TraverseForm::kOpen;  // 支导线: 无检核
  if (r.coordinate_condition) {
    s["fx_mm"] = r.fx * 1000;
    s["fy_mm"] = r.fy * 1000;
  }
  s["f_mm"] = closes ? json(r.f * 1000) : json(nullptr);
  if (r.angle_condition) {
    s["angle_count"] = r.angle_count;
    s["angle_correction_sec"] = r.angle_correction_sec_each;
    if (t.form == TraverseForm::kClosed) {
      s["angle_sum_deg"] = r.angle_sum_deg;
      s["angle_theory_deg"] = r.angle_theory_deg;
      s["angles"] = r.exterior ? "exterior" : "interior";
    }
  }
  // Each form writes only the known values it has: ta unless unoriented, tb only for connecting,
  // and B's coordinates only for connecting, start-oriented and unoriented forms.
  if (t.form != TraverseForm::kUnoriented) s["ta_deg"] = t.observations.ta_deg;
  if (t.form == TraverseForm::kConnecting) s["tb_deg"] = t.observations.tb_deg;
  s["xa_m"] = r.x.front();
  s["ya_m"] = r.y.front();
  if (t.form != TraverseForm::kOpen && t.form != TraverseForm::kClosed) {
    s["xb_m"] = t.observations.xb;
    s["yb_m"] = t.observations.yb;
  }
  if (t.form == TraverseForm::kUnoriented) {
    s["assumed_azimuth_deg"] = r.assumed_azimuth_deg;
    s["rotation_deg"] = r.rotation_deg;
    s["scale"] = r.scale;
    s["chord_computed_m"] = r.chord_computed;
    s["chord_known_m"] = r.chord_known;
    s["length_misclosure_mm"] = r.length_misclosure * 1000;
  }
  // Only a traverse with heights has them, as one traverse's sheet.
  if (t.heights) s["heights"] = HeightsJson(t);
  if (!t.heights_failure.empty()) s["heights_failure"] = t.heights_failure;
  // Where the connecting traverse's sheet has them.
  s["rigorous"] = FormRigorousJson(t);
  s["blunders"] = FormBlundersJson(t);
  jt["summary"] = s;
  json points = json::array();
  // Point 0 gets explicit nulls for the side keys, so every point object carries the same keys.
  for (std::size_t k = 0; k <= r.sides; ++k) {
    json p;
    p["point"] = t.names[k];
    const bool angle = HasAngle(t.form, k, r.sides);
    p["angle_observed_deg"] = angle ? json(t.observations.angle_deg[k]) : json(nullptr);
    p["angle_correction_sec"] = angle ? json(r.angle_correction_sec[k]) : json(nullptr);
    p["angle_adjusted_deg"] = angle ? json(r.corrected_angle_deg[k]) : json(nullptr);
    if (k > 0) {
      p["azimuth_deg"] = r.azimuth_deg[k];
      p["side_m"] = t.observations.side_m[k];
      p["dx_m"] = r.dx[k];
      p["dy_m"] = r.dy[k];
      // The correction is adjusted minus computed, in mm. For example, dx 100.012 m adjusted to
      // 100.009 m gives −3 mm.
      p["vx_mm"] = (r.dx_adj[k] - r.dx[k]) * 1000;
      p["vy_mm"] = (r.dy_adj[k] - r.dy[k]) * 1000;
      p["dx_adjusted_m"] = r.dx_adj[k];
      p["dy_adjusted_m"] = r.dy_adj[k];
    } else {
      for (const char* key : {"azimuth_deg", "side_m", "dx_m", "dy_m", "vx_mm", "vy_mm", "dx_adjusted_m",
                              "dy_adjusted_m"}) {
        p[key] = nullptr;
      }
    }
    p["x_m"] = r.x[k];
    p["y_m"] = r.y[k];
    AddFormPointJson(t, k, p);
    if (t.heights) p["h_m"] = Finite(t.heights->points[k].h_m);
    points.push_back(p);
  }
  jt["points"] = points;
  json inverses = json::array();
  for (const JobInverse& inv : t.inverses) {
    inverses.push_back({{"from", inv.from}, {"to", inv.to}, {"dx_m", inv.result.dx}, {"dy_m", inv.result.dy},
                        {"azimuth_deg", inv.result.azimuth_deg}, {"distance_m", inv.result.distance}});
  }
  jt["inverses"] = inverses;
  jt["notes"] = t.notes;
  jt["warnings"] = t.warnings;
  return jt;
}

}  // namespace

void WriteJobJson(const Job& job, std::ostream& out, const JobTextOptions& options) {
  json doc;
  json header = json::object();
  // The header is keyed by each field's key, not its label. A repeated key keeps its last value.
  for (const FieldBookHeader& h : job.header) header[h.key] = h.value;
  // One traverse reads as today's sheet does; several add a list of them.
  if (job.traverses.size() == 1) {
    doc = TraverseJson(job.traverses.front(), options);
  } else {
    json traverses = json::array();
    for (const JobTraverse& t : job.traverses) traverses.push_back(TraverseJson(t, options));
    doc["traverses"] = traverses;
  }
  doc["header"] = header;
  json control = json::array();
  for (const ControlPointRow& p : job.control) {
    json row = {{"name", p.name}, {"x_m", p.x}, {"y_m", p.y}, {"grade", p.grade},
                {"traverse", p.traverse}, {"remark", p.remark}};
    row["h_m"] = p.h ? json(*p.h) : json(nullptr);
    control.push_back(row);
  }
  doc["control_points"] = control;
  // The key is written only when the job has warnings.
  if (!job.warnings.empty()) doc["height_warnings"] = job.warnings;
  out << doc.dump(2) << "\n";
}

// Known points come first and are flagged true. Traverse points are added to the point list only
// the first time a name appears, but every one goes into its own polyline.
DxfSketch JobSketch(const Job& job) {
  DxfSketch sketch;
  std::set<std::string> drawn;
  for (const KnownPoint& k : job.known.Points()) {
    sketch.points.push_back({k.name, k.x, k.y, true});
    drawn.insert(k.name);
  }
  for (const JobTraverse& t : job.traverses) {
    DxfTraverse line;
    const bool closed = t.form == TraverseForm::kClosed;
    // For example, a closed traverse with 5 sides gives vertices 0 to 4, and line.closed draws the
    // fifth side back to the start.
    const std::size_t last = closed ? t.result.sides - 1 : t.result.sides;  // the loop closes itself
    for (std::size_t k = 0; k <= last; ++k) {
      const DxfPoint p{t.names[k], t.result.x[k], t.result.y[k], false};
      line.points.push_back(p);
      if (drawn.insert(p.name).second) sketch.points.push_back(p);
    }
    line.closed = closed;
    sketch.traverses.push_back(std::move(line));
  }
  return sketch;
}

}  // namespace traverse
