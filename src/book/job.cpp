#include "book/job.h"

#include <cmath>
#include "base/float_chars.h"  // std::to_chars of doubles, also under Emscripten
#include <cstddef>
#include <algorithm>
#include <map>
#include <set>
#include <string_view>
#include <optional>
#include <utility>

#include "adjust/angle_conversion.h"
#include "base/number_text.h"
#include "base/run_failure.h"
#include "book/settings.h"

namespace traverse {
namespace {

struct Place {
  double x = 0, y = 0;
};

class Points {
 public:
  Points(const FieldBook& book, const KnownPointTable& known) : book_(book), known_(known) {}

  // A point by name: known, or computed by an earlier traverse (noted).
  Place Find(const std::string& name, std::size_t line, std::size_t column, JobTraverse& t) const {
    if (const KnownPoint* k = known_.Find(name)) return {k->x, k->y};
    const auto c = computed_.find(name);
    if (c != computed_.end()) {
      t.notes.push_back("点“" + name + "”取自" + c->second.second + "的计算成果");
      return c->second.first;
    }
    throw FieldBookErrorAt(book_.source, line, column,
                           "点“" + name + "”既不是已知点（known 行），也不是前面的导线算出的点");
  }

  void Computed(const std::string& name, Place p, const std::string& title) {
    if (known_.Find(name) == nullptr) computed_.emplace(name, std::make_pair(p, title));
  }

 private:
  const FieldBook& book_;
  const KnownPointTable& known_;
  std::map<std::string, std::pair<Place, std::string>> computed_;
};

double Number(const std::string& text, const std::string& what) { return NumberOfText(text, what); }

KnownPointTable KnownOf(const FieldBook& book) {
  KnownPointTable table;
  for (const FieldBookKnown& k : book.known) {
    KnownPoint p;
    p.name = k.name;
    p.x = Number(k.x, "已知点 " + k.name + " 的纵坐标 X");
    p.y = Number(k.y, "已知点 " + k.name + " 的横坐标 Y");
    if (!k.h.empty()) p.h = Number(k.h, "已知点 " + k.name + " 的高程 H");
    p.line = k.line;
    table.Add(std::move(p));  // names were checked unique when read
  }
  return table;
}

// A's or B's place and the azimuth toward the sighted point.
struct EndData {
  Place place;
  double azimuth = 0;
};

EndData EndOf(const FieldBook& book, const FieldBookEnd& end, bool start, Points& points,
              JobTraverse& t, bool oriented) {
  EndData d;
  if (!end.named) {
    d.place = {Number(end.x, start ? "起始点 A 的纵坐标 XA" : "闭合点 B 的纵坐标 XB"),
               Number(end.y, start ? "起始点 A 的横坐标 YA" : "闭合点 B 的横坐标 YB")};
    if (!end.azimuth.empty()) d.azimuth = ToDecimalDegrees(end.azimuth, start ? "外方位角 TA" : "外方位角 TB");
    return d;
  }
  d.place = points.Find(end.name, end.line, 2, t);
  if (!oriented || end.sighted.empty()) return d;
  const Place sighted = points.Find(end.sighted, end.line, 3, t);
  const auto inv = Inverse(d.place.x, d.place.y, sighted.x, sighted.y);
  if (!inv) {
    throw FieldBookErrorAt(book.source, end.line, 3,
                           "点“" + end.name + "”与“" + end.sighted + "”的坐标相同，无法反算方位角");
  }
  t.inverses.push_back({end.name, end.sighted, *inv});
  d.azimuth = inv->azimuth_deg;
  return d;
}

// Today's checks of one traverse's rows: minutes or seconds of 60, angles of
// 360°, odd sides, a name used twice (but a closed traverse's return to A).
std::vector<std::string> WarningsOf(const FieldBook& book, const FieldBookTraverse& t, const FormResult& r) {
  FieldBook one;
  one.source = book.source;
  one.angle_kind = book.angle_kind;
  one.stations = t.stations;
  if (t.form == TraverseForm::kClosed) one.stations.back().name.clear();
  if (!t.start.named) {
    one.ta = t.start.azimuth;
    one.start_line = t.start.line;
  }
  if (!t.end.named) {
    one.tb = t.end.azimuth;
    one.end_line = t.end.line;
  }
  std::vector<FieldBookWarning> found = CheckFieldBook(one);
  if (t.form == TraverseForm::kConnecting) {
    for (FieldBookWarning& w : CheckAngleClosure(r.f_beta_sec)) found.push_back(std::move(w));
  }
  std::vector<std::string> out;
  for (const FieldBookWarning& w : found) out.push_back(PlacedWarning(one, w));
  return out;
}

// The book's height rows that lie on a side of this traverse (either way
// round), each marked as used: a row on no traverse's side is named.
struct HeightRowUse {
  std::vector<bool> dh, trig;
};

HeightRows HeightRowsOf(const HeightRows& all, const std::vector<std::string>& names, HeightRowUse& used) {
  std::set<std::pair<std::string_view, std::string_view>> sides;
  for (std::size_t k = 1; k < names.size(); ++k) {
    sides.emplace(std::min<std::string_view>(names[k - 1], names[k]),
                  std::max<std::string_view>(names[k - 1], names[k]));
  }
  const auto on = [&sides](std::string_view a, std::string_view b) {
    return sides.count({std::min<std::string_view>(a, b), std::max<std::string_view>(a, b)}) > 0;
  };
  HeightRows rows;
  for (std::size_t i = 0; i < all.dh.size(); ++i) {
    if (!on(all.From(all.dh[i]), all.To(all.dh[i]))) continue;
    rows.Add(all, all.dh[i]);
    used.dh[i] = true;
  }
  for (std::size_t i = 0; i < all.trig.size(); ++i) {
    if (!on(all.From(all.trig[i]), all.To(all.trig[i]))) continue;
    rows.Add(all, all.trig[i]);
    used.trig[i] = true;
  }
  return rows;
}

// Exactly the double again when read back.
std::string Shortest(double x) {
  char buffer[32];
  return std::string(buffer, std::to_chars(buffer, buffer + sizeof buffer, x).ptr);
}

// Heights known or computed so far, by point: the height and the traverse
// that computed it ("" for a known one). The first traverse to reach a point
// gives its height, as it gives its coordinates.
using HeightsByName = std::map<std::string, std::pair<double, std::string>>;

void ComputeJobHeights(const FieldBook& book, const HeightSettings& settings, HeightsByName& heights,
                       HeightRowUse& used, JobTraverse& t) {
  HeightRows rows = HeightRowsOf(book.heights, t.names, used);
  if (!rows.any()) return;
  const auto start = heights.find(t.names.front());
  if (start == heights.end()) {
    t.heights_failure = "高程未算：起始点" + QuoteName(t.names.front()) +
                        "没有高程（known 行的 H，或前面的导线算出的高程）";
    return;
  }
  const auto from = [&t](const HeightsByName::value_type& p) {
    if (!p.second.second.empty()) t.notes.push_back("点“" + p.first + "”的高程取自" + p.second.second + "的计算成果");
  };
  from(*start);
  rows.start_height = Shortest(start->second.first);
  // A loop closes on its start; the other forms on a known end.
  const auto end = heights.find(t.names.back());
  if (end != heights.end() && t.form != TraverseForm::kOpen) {
    if (t.form != TraverseForm::kClosed) from(*end);
    rows.end_height = Shortest(end->second.first);
  }
  const std::vector<double> sides(t.observations.side_m.begin() + 1, t.observations.side_m.end());
  try {
    t.heights = ComputeHeightTable(rows, t.names, sides, settings);
  } catch (const RunFailure& e) {
    t.heights_failure = std::string("高程未算：") + e.reason();
    return;
  }
  for (std::size_t k = 0; k < t.names.size(); ++k) {
    heights.emplace(t.names[k], std::make_pair(PrintedHeightM(*t.heights, k), t.title));
  }
}

// The height rows no traverse took, each named by its row.
std::vector<std::string> UnusedHeightRows(const HeightRows& all, const HeightRowUse& used) {
  std::vector<std::pair<std::size_t, std::string>> found;
  const auto say = [&found](std::size_t line, const char* what, std::string_view from, std::string_view to) {
    found.emplace_back(line, "第 " + std::to_string(line) + " 行的" + what + "：" + QuoteName(from) + " 与 " +
                                 QuoteName(to) + " 不是任何一条导线上相邻的两点，这一行未用");
  };
  for (std::size_t i = 0; i < all.dh.size(); ++i) {
    if (!used.dh[i]) say(all.dh[i].line, "高差", all.From(all.dh[i]), all.To(all.dh[i]));
  }
  for (std::size_t i = 0; i < all.trig.size(); ++i) {
    if (!used.trig[i]) say(all.trig[i].line, "三角高程", all.From(all.trig[i]), all.To(all.trig[i]));
  }
  std::stable_sort(found.begin(), found.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<std::string> out;
  for (auto& f : found) out.push_back(std::move(f.second));
  return out;
}

}  // namespace

Job ComputeJob(const FieldBook& book) {
  return ComputeJob(book, OptionsWithBook({}, book.settings, nullptr).heights);
}

Job ComputeJob(const FieldBook& book, const HeightSettings& heightSettings) {
  Job job;
  job.header = book.header;
  job.known = KnownOf(book);
  Points points(book, job.known);
  std::vector<ComputedPoints> computed;
  HeightsByName heights;
  for (const KnownPoint& k : job.known.Points()) {
    if (k.h) heights.emplace(k.name, std::make_pair(*k.h, std::string()));
  }
  HeightRowUse used{std::vector<bool>(book.heights.dh.size()), std::vector<bool>(book.heights.trig.size())};
  for (std::size_t i = 0; i < book.traverses.size(); ++i) {
    const FieldBookTraverse& ft = book.traverses[i];
    JobTraverse t;
    t.form = ft.form;
    t.right_angles = book.angle_kind == AngleKind::kRight;
    t.title = ft.title.empty() ? "导线 " + GeneralText(static_cast<double>(i + 1)) : ft.title;
    const bool oriented = ft.form != TraverseForm::kUnoriented;
    const EndData a = EndOf(book, ft.start, true, points, t, oriented);
    if (oriented && ft.start.named) t.backsight = ft.start.sighted;
    if (ft.form == TraverseForm::kConnecting && ft.end.named) t.foresight = ft.end.sighted;
    FormObservations& obs = t.observations;
    obs.form = ft.form;
    obs.xa = a.place.x;
    obs.ya = a.place.y;
    obs.ta_deg = a.azimuth;
    if (ft.end.given) {
      const EndData b = EndOf(book, ft.end, false, points, t, ft.form == TraverseForm::kConnecting);
      obs.xb = b.place.x;
      obs.yb = b.place.y;
      obs.tb_deg = b.azimuth;
    }
    const std::size_t n = ft.stations.size() - 1;
    obs.angle_deg.assign(n + 1, 0.0);
    obs.side_m.assign(n + 1, 0.0);
    for (std::size_t k = 0; k <= n; ++k) {
      const FieldBookStation& s = ft.stations[k];
      t.names.push_back(s.name);
      t.remarks.push_back(s.remark);
      std::string angle = s.angle;
      if (!angle.empty() && book.angle_kind == AngleKind::kRight) angle = LeftAngleOfRight(angle);
      t.angle_typed.push_back(angle);
      if (!angle.empty()) obs.angle_deg[k] = ToDecimalDegrees(angle, "测站 " + s.name + " 的转角");
      if (k > 0) obs.side_m[k] = Number(ft.stations[k - 1].side, "到 " + s.name + " 的边长");
    }
    t.result = ComputeForm(obs);
    t.warnings = WarningsOf(book, ft, t.result);
    if (ft.form == TraverseForm::kUnoriented) {
      t.inverses.push_back({t.names.front(), t.names.back(), *Inverse(obs.xa, obs.ya, obs.xb, obs.yb)});
    }
    // The known ends keep their known coordinates in the table.
    for (std::size_t k = 0; k <= n; ++k) {
      points.Computed(t.names[k], {t.result.x[k], t.result.y[k]}, t.title);
    }
    ComputeJobHeights(book, heightSettings, heights, used, t);
    computed.push_back({t.title, "", t.names, t.result.x, t.result.y, {}});
    job.traverses.push_back(std::move(t));
  }
  job.control = BuildControlTable(job.known, computed);
  // A computed point's height is its first traverse's with heights; a known
  // point keeps what the book gives it.
  for (ControlPointRow& row : job.control) {
    if (row.h || row.remark == kKnownPointRemark) continue;
    const auto h = heights.find(row.name);
    if (h != heights.end()) row.h = h->second.first;
  }
  job.warnings = UnusedHeightRows(book.heights, used);
  return job;
}

FormJudgement JudgeForm(const FormResult& r, const JudgeOptions& options) {
  FormJudgement j;
  if (r.form == TraverseForm::kOpen) {
    if (options.map_scale) j.open = CheckOpenTraverse(r, *options.map_scale);
    return j;
  }
  if (!options.grade || !(r.angle_condition || r.coordinate_condition || r.form == TraverseForm::kUnoriented)) {
    return j;
  }
  TraverseFigures figures;
  figures.n = r.sides;
  figures.total_length_m = r.total_length;
  figures.fb_sec = r.angle_condition ? r.f_beta_sec : 0;
  figures.m = r.m;
  // The unoriented form's closure is its chord's length misclosure.
  figures.f_mm = (r.form == TraverseForm::kUnoriented ? std::fabs(r.length_misclosure) : r.f) * 1000;
  figures.map_scale = options.map_scale;
  figures.alpha = options.alpha;
  figures.concealed = options.concealed;
  SheetVerdict v = JudgeTraverse(*options.grade, figures);
  // JudgeTraverse counts N + 1 angles, the connecting traverse's; each form
  // has its own count, and a form without the condition has no fβ to judge.
  j.angle_checked = r.angle_condition;
  if (r.angle_condition) {
    v.fb_limit_sec = LimitsOf(*options.grade).angle_closure_sec * std::sqrt(static_cast<double>(r.angle_count));
    v.fb_ok = std::fabs(r.f_beta_sec) <= v.fb_limit_sec;
  } else {
    v.fb_limit_sec = 0;
    v.fb_ok = true;
  }
  j.verdict = v;
  return j;
}

}  // namespace traverse
