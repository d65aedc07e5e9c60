#include "sheet/job_sheet.h"

#include "base/float_chars.h"  // std::to_chars of doubles, also under Emscripten
#include <cmath>
#include <cstddef>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "base/number_text.h"
#include "base/utf8.h"
#include "sheet/cell_text.h"
#include "sheet/form_blocks.h"
#include "sheet/job_sketch.h"
#include "sheet/markup_text.h"
#include "sheet/sheet_rows.h"
#include "sheet/svg_sketch.h"

namespace traverse {
namespace {

using Row = std::vector<std::string>;

void Table(std::ostream& out, const std::vector<Row>& rows) {
  std::vector<std::size_t> widths;
  for (const Row& row : rows) {
    if (widths.size() < row.size()) widths.resize(row.size(), 0);
    for (std::size_t c = 0; c < row.size(); ++c) widths[c] = std::max(widths[c], DisplayWidth(row[c]));
  }
  for (const Row& row : rows) {
    std::string line;
    for (std::size_t c = 0; c < row.size(); ++c) {
      const std::size_t fill = widths[c] - DisplayWidth(row[c]);
      // Names left, numbers right.
      if (c == 0) line += IsolatedName(row[c]) + std::string(fill, ' ');
      else line += std::string(fill, ' ') + row[c];
      if (c + 1 < row.size()) line += "  ";
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    out << line << "\n";
  }
}

void Header(const Job& job, std::ostream& out) {
  std::string line;
  for (const HeaderKey& key : HeaderKeys()) {
    std::string value = "________";
    for (const FieldBookHeader& h : job.header) {
      if (h.label == std::string(key.label)) value = h.value;
    }
    line += std::string(key.label) + "：" + value;
    if (std::string(key.keyword) == "project" || std::string(key.keyword) == "instrument") {
      out << line << "\n";
      line.clear();
    } else {
      line += "  ";
    }
  }
  if (!line.empty()) out << line.substr(0, line.size() - 2) << "\n";
}

// "闭合导线", "支导线".
std::string FormWords(TraverseForm form) {
  const std::string chinese(NameOf(form).chinese);
  return chinese == "支导线" ? chinese : chinese + "导线";
}

std::string Count(std::size_t k) { return GeneralText(static_cast<double>(k)); }

std::string Signed(double seconds) { return SignedAngleText(seconds); }

// The limits of GB 50026 line by line, as the plane sheet gives them, and
// the conclusion.
void WriteVerdict(const JobTraverse& t, const FormJudgement& j, std::ostream& out) {
  const FormResult& r = t.result;
  const std::size_t n = r.sides;
  if (j.open) {
    const OpenTraverseCheck& c = *j.open;
    out << "  图根支导线：边数 " << Count(n) << "（限 " << Count(kOpenMaxSides) << "）" << VerdictText(c.sides_ok)
        << "；全长 " << MetresText(r.total_length) << " m（限 " << MetresText(c.length_limit_m) << " m）"
        << VerdictText(c.length_ok) << "\n";
    out << "  结论：支导线无检核；按 " << kGradeStandard << "图根支导线的边数与全长，" << VerdictText(j.ok()) << "\n";
    return;
  }
  if (t.form == TraverseForm::kOpen) {
    out << "  结论：支导线无检核（给出测图比例尺 --scale 时查图根支导线的边数与全长）\n";
    return;
  }
  if (!j.verdict) return;
  const SheetVerdict& v = *j.verdict;
  const GradeLimits& g = LimitsOf(v.grade);
  const std::string grade = std::string("（") + g.name + "导线）";
  if (j.angle_checked) {
    out << "  容许角度闭合差 fβ容" << grade << "：±" << GeneralText(g.angle_closure_sec) << "″√n = ±"
        << SecondsText(v.fb_limit_sec, 1) << "″（n = " << Count(r.angle_count) << "） " << VerdictText(v.fb_ok)
        << "\n";
  } else {
    out << "  容许角度闭合差 fβ容" << grade << "：" << FormWords(t.form) << "没有角度条件，不查\n";
  }
  const bool byClosure = v.short_traverse && !v.relative_ok;
  out << "  容许相对闭合差 K容" << grade << "：" << RelativeText(v.relative_limit)
      << (t.form == TraverseForm::kUnoriented ? "（以长度闭合差计）" : "");
  if (byClosure) out << "（短导线按 f 判定，见下行）\n";
  else out << " " << VerdictText(v.relative_ok) << "\n";
  if (v.short_traverse) {
    out << "  短导线全长闭合差 f容（[S] 不足规定长度的 1/3）：f ≤ " << GeneralText(v.short_closure_limit_mm) << " mm"
        << (v.relative_ok ? "（K 已合格）\n" : " " + std::string(VerdictText(v.short_closure_ok)) + "\n");
  }
  if (v.length_limit_m) {
    out << "  导线全长限值" << grade << "：[S] ≤ " << GeneralText(*v.length_limit_m) << " m"
        << (v.scale_relaxed ? "（测图最大比例尺 1:1000，放长到 2 倍）" : "") << " " << VerdictText(v.length_ok) << "\n";
  } else {
    out << "  导线全长限值" << grade << "：α·M 米，随测图比例尺 1:M 而定；未给比例尺（--scale），此项未查\n";
  }
  if (v.mean_side_limit_m) {
    out << "  平均边长 [S]/N" << grade << "：" << MetresText(r.total_length / static_cast<double>(n))
        << " m，限值 ≤ " << GeneralText(*v.mean_side_limit_m) << " m " << VerdictText(v.mean_side_ok) << "\n";
  }
  if (v.side_count_limit) {
    out << "  导线边数 N" << grade << "：N = " << Count(n) << "，限值 ≤ " << MillimetresText(*v.side_count_limit, 2) << " "
        << VerdictText(v.side_count_ok) << "\n";
  }
  out << "  结论：按 " << kGradeStandard << g.name << "导线限差，" << VerdictText(v.ok())
      << (v.length_limit_m ? "" : "（导线全长未查）") << "\n";
}

void Traverse(const JobTraverse& t, std::ostream& out, const JobTextOptions& options) {
  const FormResult& r = t.result;
  const std::size_t n = r.sides;
  out << "导线：" << t.title << "（" << FormWords(t.form) << "，" << Count(n) << " 条边）\n";
  // Right angles as observed: 360° − the left, their corrections negated.
  const bool right = t.right_angles;
  const auto shown = [right](double left) { return DmsText(right ? 360 - left : left); };
  const double sign = right ? -1 : 1;
  std::vector<Row> rows = {{"点名", right ? "观测角(右角)" : "观测角(左角)", "改正数", "改正后角", "方位角", "边长(m)", "ΔX(m)",
                            "ΔY(m)", "改正后ΔX", "改正后ΔY", "X(m)", "Y(m)"}};
  // The known azimuth rows: backsight → A above A, B → foresight below B.
  const bool typedTa = t.backsight.empty() && t.form != TraverseForm::kUnoriented;
  if (!t.backsight.empty() || typedTa) {
    rows.push_back({t.backsight, "", "", "", DmsText(r.azimuth_deg[0]), "", "", "", "", "", "", ""});
  }
  for (std::size_t k = 0; k <= n; ++k) {
    const bool angle = HasAngle(t.form, k, n);
    Row row = {t.names[k],
               angle ? shown(t.observations.angle_deg[k]) : "",
               angle && r.angle_condition && r.angle_correction_sec[k] != 0 ? Signed(sign * r.angle_correction_sec[k]) : "",
               angle ? shown(r.corrected_angle_deg[k]) : "",
               k > 0 ? DmsText(r.azimuth_deg[k]) : "",
               k > 0 ? MetresText(t.observations.side_m[k]) : "",
               k > 0 ? MetresText(r.dx[k]) : "",
               k > 0 ? MetresText(r.dy[k]) : "",
               k > 0 ? MetresText(r.dx_adj[k]) : "",
               k > 0 ? MetresText(r.dy_adj[k]) : "",
               CoordinateText(r.x[k]),
               CoordinateText(r.y[k])};
    rows.push_back(std::move(row));
  }
  if (t.form == TraverseForm::kConnecting) {
    rows.push_back({t.foresight, "", "", "", DmsText(t.observations.tb_deg), "", "", "", "", "", "", ""});
  }
  Table(out, rows);
  out << "辅助计算：\n";
  for (const JobInverse& inv : t.inverses) {
    out << "  坐标反算 " << IsolatedName(inv.from) << "→" << IsolatedName(inv.to)
        << "：ΔX = " << MetresText(inv.result.dx) << " m，ΔY = " << MetresText(inv.result.dy)
        << " m，方位角 " << DmsText(inv.result.azimuth_deg) << "，距离 " << MetresText(inv.result.distance)
        << " m\n";
  }
  switch (t.form) {
    case TraverseForm::kClosed: {
      // n right angles sum to n·360° − Σ of the left ones: the other kind.
      const double n_angles = static_cast<double>(r.angle_count);
      const bool exterior = right ? !r.exterior : r.exterior;
      const double sum = right ? n_angles * 360 - r.angle_sum_deg : r.angle_sum_deg;
      const double theory = right ? n_angles * 360 - r.angle_theory_deg : r.angle_theory_deg;
      out << "  Σβ = " << DmsText(sum) << "，理论值 (n" << (exterior ? "+" : "-") << "2)·180° = " << DmsText(theory)
          << "（" << (right ? "右角，" : "左角，") << (exterior ? "外角" : "内角") << "，n = " << Count(r.angle_count)
          << "）\n";
      out << "  fβ = " << Signed(sign * r.f_beta_sec) << "，每角改正 " << Signed(sign * r.angle_correction_sec_each)
          << "\n";
      break;
    }
    case TraverseForm::kConnecting:
      out << "  fβ = " << Signed(sign * r.f_beta_sec) << "，每角改正 " << Signed(sign * r.angle_correction_sec_each)
          << "\n";
      break;
    case TraverseForm::kStartOriented:
      out << "  单定向导线没有角度检核：测角的粗差不能由角度闭合差发现，只在坐标闭合差中显出。\n";
      break;
    case TraverseForm::kUnoriented:
      out << "  假定第一边方位角 " << DmsText(r.assumed_azimuth_deg) << "；旋转角 θ = "
          << Signed(r.rotation_deg * 3600) << "，缩放系数 m = " << GeneralText(r.scale) << "\n"
          << "  长度闭合差 S′ - S = " << MillimetresText((r.chord_computed - r.chord_known) * 1000)
          << " mm（S′ = " << MetresText(r.chord_computed) << " m，S = " << MetresText(r.chord_known)
          << " m），相对闭合差 " << RelativeText(r.m) << "（对 [S]）\n"
          << "  坐标为旋转、缩放到已知边 A→B 之后的值。\n";
      break;
    case TraverseForm::kOpen:
      out << "  支导线无检核：坐标没有任何闭合条件。\n";
      break;
  }
  if (r.coordinate_condition) {
    out << "  [S] = " << MetresText(r.total_length) << " m，fx = " << MillimetresText(r.fx * 1000)
        << " mm，fy = " << MillimetresText(r.fy * 1000) << " mm，f = " << MillimetresText(r.f * 1000)
        << " mm，K = " << RelativeText(r.m) << "\n";
  }
  WriteVerdict(t, JudgeForm(r, options), out);
  for (const std::string& note : t.notes) out << "  说明：" << note << "\n";
  for (const std::string& warning : t.warnings) out << "  说明：警告：" << warning << "\n";
  WriteFormBlocks(t, out);
  out << "\n";
}

// The shortest text that reads back as the same double.
std::string Exact(double v) {
  char buf[32];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

}  // namespace

void WriteJobText(const Job& job, std::ostream& out, const JobTextOptions& options) {
  for (const JobTraverse& t : job.traverses) {
    out << NameOf(t.form).title << "\n";
    if (!JudgeForm(t.result, options).ok()) out << kUnusableStamp << "\n";
    Header(job, out);
    Traverse(t, out, options);
  }
  out << "控制点成果表\n";
  std::vector<Row> rows = {{"点名", "X(m)", "Y(m)", "H(m)", "等级", "导线", "备注"}};
  for (const ControlPointRow& p : job.control) {
    rows.push_back({p.name, CoordinateText(p.x), CoordinateText(p.y), p.h ? MetresText(*p.h) : "",
                    p.grade, p.traverse, p.remark});
  }
  Table(out, rows);
}

void WriteJobHtml(const Job& job, std::ostream& out, const JobTextOptions& options) {
  out << "<!DOCTYPE html>\n<html lang=\"zh-CN\">\n<head>\n<meta charset=\"utf-8\">\n<title>控制测量计算表</title>\n"
         "<style>\nbody { font-family: \"AR PL UMing CN\", \"Noto Serif CJK SC\", serif; margin: 1.5em; }\n"
         "pre { font-family: \"Noto Sans Mono CJK SC\", \"WenQuanYi Zen Hei Mono\", monospace; font-size: 9pt; }\n"
         ".stamp { color: #c00000; font-weight: bold; border: 2px solid #c00000; padding: 0.2em 0.5em; "
         "display: inline-block; }\n"
         "table { border-collapse: collapse; } td, th { border: 1px solid #888; padding: 0.15em 0.6em; }\n"
         "td.num { text-align: right; font-variant-numeric: tabular-nums; }\n"
         "section { page-break-after: always; }\nsvg { max-width: 100%; height: auto; }\n</style>\n</head>\n<body>\n";
  // Each traverse's sheet as the text sheet lays it out: one layout, checked
  // in one place.
  for (const JobTraverse& t : job.traverses) {
    std::ostringstream sheet;
    Header(job, sheet);
    Traverse(t, sheet, options);
    out << "<section>\n<h1>" << NameOf(t.form).title << "</h1>\n";
    if (!JudgeForm(t.result, options).ok()) out << "<p class=\"stamp\">" << kUnusableStamp << "</p>\n";
    // Line by line: the escaping turns a line break into a space.
    out << "<pre>";
    std::istringstream lines(sheet.str());
    for (std::string line; std::getline(lines, line);) out << MarkupText(line) << "\n";
    out << "</pre>\n</section>\n";
  }
  out << "<section>\n<h1>导线略图</h1>\n";
  WriteSvgSketch(DrawJobSketch(job), out);
  out << "\n</section>\n<h1>控制点成果表</h1>\n<table>\n<tr>";
  for (const char* h : {"点名", "X(m)", "Y(m)", "H(m)", "等级", "导线", "备注"}) out << "<th>" << h << "</th>";
  out << "</tr>\n";
  for (const ControlPointRow& p : job.control) {
    out << "<tr><td>" << MarkupText(p.name) << "</td><td class=\"num\">" << CoordinateText(p.x)
        << "</td><td class=\"num\">" << CoordinateText(p.y) << "</td><td class=\"num\">"
        << (p.h ? MetresText(*p.h) : "") << "</td><td>" << MarkupText(p.grade) << "</td><td>"
        << MarkupText(p.traverse) << "</td><td>" << MarkupText(p.remark) << "</td></tr>\n";
  }
  out << "</table>\n</body>\n</html>\n";
}

void WriteJobCsv(const Job& job, std::ostream& out) {
  out << "name,x,y,h,grade,traverse,remark\r\n";
  auto cell = [](const std::string& text) {
    std::string quoted = StartsLikeFormula(text) ? "'" + text : text;
    if (quoted.find_first_of(",\"\r\n") == std::string::npos) return quoted;
    std::string q = "\"";
    for (char c : quoted) q += c == '"' ? std::string("\"\"") : std::string(1, c);
    return q + "\"";
  };
  for (const ControlPointRow& p : job.control) {
    out << cell(p.name) << ',' << Exact(p.x) << ',' << Exact(p.y) << ',' << (p.h ? Exact(*p.h) : "")
        << ',' << cell(p.grade) << ',' << cell(p.traverse) << ',' << cell(p.remark) << "\r\n";
  }
}

namespace {

using nlohmann::json;

json Checked(bool checked, bool ok) { return checked ? json(VerdictText(ok)) : json(nullptr); }
json Optional(const std::optional<double>& x) { return x ? json(*x) : json(nullptr); }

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
  const bool closes = r.coordinate_condition || t.form == TraverseForm::kUnoriented;
  s["m"] = closes && std::isfinite(r.m) ? json(r.m + 0.0) : json(nullptr);
  const FormJudgement judged = JudgeForm(r, options);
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
  // Where the connecting traverse's sheet has them.
  s["rigorous"] = FormRigorousJson(t);
  s["blunders"] = FormBlundersJson(t);
  jt["summary"] = s;
  json points = json::array();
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
  out << doc.dump(2) << "\n";
}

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
