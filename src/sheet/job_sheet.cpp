#include "sheet/job_sheet.h"

#include <charconv>
#include <cmath>
#include <cstddef>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "base/number_text.h"
#include "base/utf8.h"
#include "sheet/cell_text.h"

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

void Traverse(const JobTraverse& t, std::ostream& out, const JobTextOptions& options) {
  const std::optional<double>& map_scale = options.map_scale;
  const FormResult& r = t.result;
  const std::size_t n = r.sides;
  out << "导线：" << t.title << "（" << FormWords(t.form) << "，" << Count(n) << " 条边）\n";
  std::vector<Row> rows = {{"点名", "观测角", "改正数", "改正后角", "方位角", "边长(m)", "ΔX(m)",
                            "ΔY(m)", "改正后ΔX", "改正后ΔY", "X(m)", "Y(m)"}};
  // The known azimuth rows: backsight → A above A, B → foresight below B.
  const bool typedTa = t.backsight.empty() && t.form != TraverseForm::kUnoriented;
  if (!t.backsight.empty() || typedTa) {
    rows.push_back({t.backsight, "", "", "", DmsText(r.azimuth_deg[0]), "", "", "", "", "", "", ""});
  }
  for (std::size_t k = 0; k <= n; ++k) {
    const bool angle = HasAngle(t.form, k, n);
    Row row = {t.names[k],
               angle ? DmsText(t.observations.angle_deg[k]) : "",
               angle && r.angle_condition && r.angle_correction_sec[k] != 0 ? Signed(r.angle_correction_sec[k]) : "",
               angle ? DmsText(r.corrected_angle_deg[k]) : "",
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
    case TraverseForm::kClosed:
      out << "  Σβ = " << DmsText(r.angle_sum_deg) << "，理论值 (n" << (r.exterior ? "+" : "-")
          << "2)·180° = " << DmsText(r.angle_theory_deg) << "（" << (r.exterior ? "外角" : "内角")
          << "，n = " << Count(r.angle_count) << "）\n";
      [[fallthrough]];
    case TraverseForm::kConnecting:
      out << "  fβ = " << Signed(r.f_beta_sec) << "，每角改正 " << Signed(r.angle_correction_sec_each) << "\n";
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
      if (map_scale) {
        const OpenTraverseCheck c = CheckOpenTraverse(r, *map_scale);
        out << "  图根支导线：边数 " << Count(n) << "（限 " << Count(kOpenMaxSides) << "）" << VerdictText(c.sides_ok)
            << "；全长 " << MetresText(r.total_length) << " m（限 " << MetresText(c.length_limit_m) << " m）"
            << VerdictText(c.length_ok) << "\n";
      }
      break;
  }
  if (r.coordinate_condition) {
    out << "  [S] = " << MetresText(r.total_length) << " m，fx = " << MillimetresText(r.fx * 1000)
        << " mm，fy = " << MillimetresText(r.fy * 1000) << " mm，f = " << MillimetresText(r.f * 1000)
        << " mm，K = " << RelativeText(r.m) << "\n";
  }
  if (options.grade && (r.angle_condition || r.coordinate_condition)) {
    const GradeLimits& g = LimitsOf(*options.grade);
    out << "  限差（" << kGradeStandard << "，" << g.name << "）：";
    if (r.angle_condition) {
      const double limit = g.angle_closure_sec * std::sqrt(static_cast<double>(r.angle_count));
      out << "fβ 限 ±" << SecondsText(limit) << "″（n = " << Count(r.angle_count) << "） "
          << VerdictText(std::fabs(r.f_beta_sec) <= limit) << "；";
    }
    out << "K 限 " << RelativeText(g.relative_closure) << " " << VerdictText(r.m >= g.relative_closure) << "\n";
  }
  for (const std::string& note : t.notes) out << "  说明：" << note << "\n";
  for (const std::string& warning : t.warnings) out << "  说明：警告：" << warning << "\n";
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

void WriteJobJson(const Job& job, std::ostream& out) {
  using nlohmann::json;
  json doc;
  json header = json::object();
  for (const FieldBookHeader& h : job.header) header[h.key] = h.value;
  doc["header"] = header;
  json traverses = json::array();
  for (const JobTraverse& t : job.traverses) {
    const FormResult& r = t.result;
    json jt;
    jt["title"] = t.title;
    jt["form"] = std::string(NameOf(t.form).keyword);
    json points = json::array();
    for (std::size_t k = 0; k <= r.sides; ++k) {
      json p;
      p["name"] = t.names[k];
      if (HasAngle(t.form, k, r.sides)) {
        p["angle_deg"] = t.observations.angle_deg[k];
        p["angle_correction_sec"] = r.angle_correction_sec[k];
        p["angle_adjusted_deg"] = r.corrected_angle_deg[k];
      }
      if (k > 0) {
        p["azimuth_deg"] = r.azimuth_deg[k];
        p["side_m"] = t.observations.side_m[k];
        p["dx_m"] = r.dx[k];
        p["dy_m"] = r.dy[k];
        p["dx_adjusted_m"] = r.dx_adj[k];
        p["dy_adjusted_m"] = r.dy_adj[k];
      }
      p["x_m"] = r.x[k];
      p["y_m"] = r.y[k];
      points.push_back(p);
    }
    jt["points"] = points;
    json s;
    s["total_length_m"] = r.total_length;
    if (r.angle_condition) {
      s["angle_count"] = r.angle_count;
      s["fb_sec"] = r.f_beta_sec;
      if (t.form == TraverseForm::kClosed) {
        s["angle_sum_deg"] = r.angle_sum_deg;
        s["angle_theory_deg"] = r.angle_theory_deg;
        s["angles"] = r.exterior ? "exterior" : "interior";
      }
    }
    if (r.coordinate_condition) {
      s["fx_mm"] = r.fx * 1000;
      s["fy_mm"] = r.fy * 1000;
      s["f_mm"] = r.f * 1000;
    }
    if (t.form == TraverseForm::kUnoriented) {
      s["assumed_azimuth_deg"] = r.assumed_azimuth_deg;
      s["rotation_deg"] = r.rotation_deg;
      s["scale"] = r.scale;
      s["chord_computed_m"] = r.chord_computed;
      s["chord_known_m"] = r.chord_known;
      s["length_misclosure_mm"] = r.length_misclosure * 1000;
    }
    if (r.coordinate_condition || t.form == TraverseForm::kUnoriented) {
      s["relative_closure"] = std::isinf(r.m) ? json(nullptr) : json(r.m);
    }
    jt["summary"] = s;
    json inverses = json::array();
    for (const JobInverse& inv : t.inverses) {
      inverses.push_back({{"from", inv.from}, {"to", inv.to}, {"dx_m", inv.result.dx}, {"dy_m", inv.result.dy},
                          {"azimuth_deg", inv.result.azimuth_deg}, {"distance_m", inv.result.distance}});
    }
    jt["inverses"] = inverses;
    jt["notes"] = t.notes;
    jt["warnings"] = t.warnings;
    traverses.push_back(jt);
  }
  doc["traverses"] = traverses;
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
