// Each form's sheet: a textbook closed traverse against a computation
// written again here, the verdict of GB 50026 with the angles each form
// has, the JSON of a job of one traverse under today's keys, and the cell
// check of angle texts.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cmath>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "base/pi.h"
#include "book/field_book.h"
#include "book/job.h"
#include "cli/sheet_main.h"
#include "sheet/job_sheet.h"
#include "sheet/job_sketch.h"
#include "sheet/svg_sketch.h"
#include "support/data_files.h"

namespace traverse {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

Job ComputeBook(const std::string& text) {
  std::istringstream in(text);
  return ComputeJob(ReadFieldBook(in, "job.csv"));
}

std::string Sheet(std::vector<std::string> args, const std::string& book, int* status = nullptr) {
  std::istringstream in(book);
  std::ostringstream out, err;
  args.insert(args.begin(), "-");
  const int s = SheetMain(args, in, out, err, nullptr, false);
  if (status) *status = s;
  return out.str() + err.str();
}

// The textbook closed traverse 1-2-3-4: interior angles observed on the
// right (the loop runs clockwise), α12 = 125°30′00″, point 1 at
// (506.321, 215.652); Σβ = 359°59′10″, so fβ = −50″.
struct Station {
  const char* name;
  long double right_deg;  // interior, decimal degrees
  double side_m;          // to the next point
};
long double Dms(int d, int m, int s) { return d + m / 60.0L + s / 3600.0L; }
const Station kTextbook[] = {
    {"1", Dms(89, 36, 30), 105.22}, {"2", Dms(107, 48, 30), 80.18},
    {"3", Dms(73, 0, 20), 129.34},  {"4", Dms(89, 33, 50), 78.16},
};
constexpr double kX1 = 506.321, kY1 = 215.652;

struct Xy {
  long double x, y;
};

// The classical computation written again, long double and true π, on the
// textbook's interior right angles: α(k→k+1) = α(k−1→k) + 180° − β′k.
std::map<std::string, Xy> TextbookCoordinates() {
  long double sum = 0;
  for (const Station& s : kTextbook) sum += s.right_deg;
  const long double v = -(sum - 360);  // the total correction, degrees
  long double az = Dms(125, 30, 0), sx = 0, sy = 0, total = 0;
  std::vector<long double> dx, dy;
  for (int k = 0; k < 4; ++k) {
    if (k > 0) az = std::fmod(az + 180 - (kTextbook[k].right_deg + v / 4) + 720, 360.0L);
    const long double d = kTextbook[k].side_m;
    dx.push_back(d * std::cos(az * kPi / 180));
    dy.push_back(d * std::sin(az * kPi / 180));
    sx += dx.back();
    sy += dy.back();
    total += d;
  }
  std::map<std::string, Xy> out;
  Xy p{kX1, kY1};
  out["1"] = p;
  for (std::size_t k = 0; k < 3; ++k) {
    p.x += dx[k] - sx * kTextbook[k].side_m / total;
    p.y += dy[k] - sy * kTextbook[k].side_m / total;
    out[kTextbook[k + 1].name] = p;
  }
  return out;
}

std::string Packed(long double deg) {
  // DDD.MMSSss to the hundredth of a second, as a field book writes it.
  long double hs = std::round(deg * 360000);
  const long long d = static_cast<long long>(hs / 360000);
  hs -= d * 360000.0L;
  const long long m = static_cast<long long>(hs / 6000);
  hs -= m * 6000.0L;
  char buf[40];
  std::snprintf(buf, sizeof buf, "%lld.%02lld%04lld", d, m, static_cast<long long>(std::round(hs)));
  return buf;
}

// The book of the loop in `order` (indices into kTextbook, ending on the
// first again), angles written left or right; Ta = 0.
std::string TextbookBook(const std::vector<int>& order, bool right, const std::string& grade) {
  std::ostringstream b;
  b << "grade," << grade << "\ntraverse,closed,教材例题\n";
  if (right) b << "angle,right\n";
  b << "start," << kX1 << "," << kY1 << ",0\n";
  const bool forward = order[1] == 1;
  long double sum = 0;
  for (const Station& s : kTextbook) sum += s.right_deg;
  // Side 1's azimuth: α12, or α14 = α12 + β′1 walking the other way.
  const long double first = forward ? Dms(125, 30, 0) : Dms(125, 30, 0) + kTextbook[0].right_deg + (360 - sum) / 4;
  for (std::size_t i = 0; i < order.size(); ++i) {
    const Station& s = kTextbook[order[i]];
    // The interior lies on the right walking 1→2→3→4, on the left the other way.
    long double angle = forward == right ? s.right_deg : 360 - s.right_deg;
    if (i == 0) angle = right ? 360 - first : first;  // the connection angle: α1 = Ta + βleft
    b << "station," << s.name << "," << Packed(angle) << ",";
    if (i + 1 < order.size()) {
      const int from = order[i], to = order[i + 1];
      b << (to == (from + 1) % 4 ? kTextbook[from].side_m : kTextbook[to].side_m);
    }
    b << "\n";
  }
  return b.str();
}

TEST(TextbookClosedTraverse, InteriorAndExteriorAnglesGiveTheTextbooksCoordinates) {
  const std::map<std::string, Xy> ref = TextbookCoordinates();
  const struct {
    const char* what;
    std::vector<int> order;
    bool right;
    const char* said;  // the angles as the sheet names them, and fβ of them
    const char* fb;
  } cases[] = {
      {"interior right angles, as printed", {0, 1, 2, 3, 0}, true, "（右角，内角，n = 4）", "fβ = -50.0″"},
      {"interior left angles, walked the other way", {0, 3, 2, 1, 0}, false, "（左角，内角，n = 4）", "fβ = -50.0″"},
      {"exterior right angles, walked the other way", {0, 3, 2, 1, 0}, true, "（右角，外角，n = 4）", "fβ = +50.0″"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string book = TextbookBook(c.order, c.right, "mapping");
    const Job job = ComputeBook(book);
    ASSERT_EQ(job.traverses.size(), 1u);
    const JobTraverse& t = job.traverses[0];
    const FormResult& r = t.result;
    EXPECT_EQ(r.angle_count, 4u);
    EXPECT_NEAR(std::fabs(r.f_beta_sec), 50, 1e-6);
    EXPECT_NEAR(r.total_length, 392.90, 1e-9);
    for (std::size_t k = 0; k <= r.sides; ++k) {
      const Xy& p = ref.at(t.names[k]);
      EXPECT_NEAR(r.x[k], static_cast<double>(p.x), 1e-7) << t.names[k];
      EXPECT_NEAR(r.y[k], static_cast<double>(p.y), 1e-7) << t.names[k];
    }
    // The verdict counts the polygon's four angles: ±60″√4.
    const std::string sheet = Sheet({}, book);
    EXPECT_THAT(sheet, HasSubstr(c.said));
    EXPECT_THAT(sheet, HasSubstr(c.fb));
    EXPECT_THAT(sheet, HasSubstr("容许角度闭合差 fβ容（图根导线）：±60″√n = ±120.0″（n = 4） 合格"));
    EXPECT_THAT(sheet, HasSubstr("图根导线限差，合格"));
    EXPECT_THAT(sheet, Not(HasSubstr("超限：成果不能使用")));
  }
}

TEST(FormVerdict, EachFormIsJudgedWithItsOwnAnglesAndAFailedOneIsStamped) {
  // class2: ±16″√n, K 1/10000, [S] ≤ 2400 m, [S]/N ≤ 250 m.
  const std::string closed =
      "grade,class2\nknown,G1,1000,1000\nknown,G2,1200,1000\n"
      "traverse,closed\nstart,G1,G2\n"
      "station,G1,90.0000,200\nstation,P1,90.0010,200\nstation,P2,90.0000,200\n"
      "station,P3,90.0010,200\nstation,G1,90.0000,\n";
  int status = 0;
  std::string sheet = Sheet({}, closed, &status);
  EXPECT_EQ(status, 0);
  EXPECT_THAT(sheet, HasSubstr("±16″√n = ±32.0″（n = 4） 合格"));  // fβ = +20″
  EXPECT_THAT(sheet, HasSubstr("平均边长 [S]/N（二级导线）：200.000 m，限值 ≤ 250 m 合格"));
  EXPECT_THAT(sheet, HasSubstr("导线全长限值（二级导线）：[S] ≤ 2400 m 合格"));
  EXPECT_THAT(sheet, Not(HasSubstr("超限：成果不能使用")));

  // A minute on one angle: fβ fails, the sheet is stamped under its title.
  std::string blunder = closed;
  blunder.replace(blunder.find("90.0010,200\nstation,P2"), 7, "90.0110");
  sheet = Sheet({}, blunder);
  EXPECT_THAT(sheet, HasSubstr("闭合导线坐标计算表（导线 1）\n\n超限：成果不能使用，请检查外业观测\n"));
  EXPECT_THAT(sheet, HasSubstr("（n = 4） 超限"));
  EXPECT_THAT(sheet, HasSubstr("二级导线限差，超限"));

  // Start-oriented: no angle condition, K still judged.
  const std::string oriented =
      "grade,class2\nknown,G1,1000,1000\nknown,G2,1200,1000\nknown,B,1000,1400.01\n"
      "traverse,start-oriented\nstart,G1,G2\nend,B\n"
      "station,G1,90.0000,200\nstation,P1,180.0000,200\nstation,B,,\n";
  sheet = Sheet({}, oriented);
  EXPECT_THAT(sheet, HasSubstr("单定向导线没有角度条件，不查"));
  EXPECT_THAT(sheet, HasSubstr("K容（二级导线）：1/10000"));

  // Open: 无检核; with a scale, the 图根支导线 rule of at most 4 sides.
  const std::string open =
      "known,G1,1000,1000\nknown,G2,1200,1000\ntraverse,open\nstart,G1,G2\n"
      "station,G1,90.0000,50\nstation,Z1,180.0000,50\nstation,Z2,180.0000,50\n"
      "station,Z3,180.0000,50\nstation,Z4,180.0000,50\nstation,Z5,,\n";
  sheet = Sheet({}, open);
  EXPECT_THAT(sheet, HasSubstr("结论：支导线无检核"));
  EXPECT_THAT(sheet, HasSubstr("支导线没有多余观测（r = 0）"));
  EXPECT_THAT(sheet, Not(HasSubstr("超限：成果不能使用")));
  sheet = Sheet({"--scale", "1000"}, open);
  EXPECT_THAT(sheet, HasSubstr("边数 5（限 4）超限"));
  EXPECT_THAT(sheet, HasSubstr("支导线坐标计算表（导线 1）\n\n超限：成果不能使用，请检查外业观测\n"));
}

std::set<std::string> Keys(const nlohmann::json& j) {
  std::set<std::string> keys;
  for (auto it = j.begin(); it != j.end(); ++it) keys.insert(it.key());
  return keys;
}

TEST(FormJson, OneTraverseKeepsTodaysKeysAndSeveralAddAList) {
  std::ifstream file(test::DataPath("sheet-small.json"));
  const nlohmann::json today = nlohmann::json::parse(file);
  const std::string book = TextbookBook({0, 1, 2, 3, 0}, true, "mapping");
  std::ostringstream out;
  const Job job = ComputeBook(book);
  WriteJobJson(job, out, {Grade::kMapping, std::nullopt, std::nullopt, false});
  const nlohmann::json one = nlohmann::json::parse(out.str());
  EXPECT_FALSE(one.contains("traverses"));
  for (const char* key : {"summary", "points", "warnings"}) EXPECT_TRUE(one.contains(key)) << key;
  EXPECT_EQ(Keys(one["points"][1]), Keys(today["points"][1]));
  for (const char* key : {"n", "fb_sec", "total_length_m", "m", "grade", "standard", "limits", "verdict", "f_mm"}) {
    EXPECT_TRUE(one["summary"].contains(key)) << key;
  }
  EXPECT_EQ(one["summary"]["verdict"]["overall"], "合格");
  EXPECT_DOUBLE_EQ(one["summary"]["limits"]["fb_sec"].get<double>(), 120);
  EXPECT_EQ(one["points"][4]["point"], "1");

  // Two traverses: each under the same keys in `traverses`.
  const Job two = ComputeBook(book + "traverse,open\nstart,2,1\nstation,2,90.0000,30\nstation,Z,,\n");
  std::ostringstream out2;
  WriteJobJson(two, out2);
  const nlohmann::json both = nlohmann::json::parse(out2.str());
  ASSERT_EQ(both["traverses"].size(), 2u);
  EXPECT_EQ(Keys(both["traverses"][1]["points"][1]), Keys(today["points"][1]));
  EXPECT_EQ(both["traverses"][1]["summary"]["checked"], false);
}

TEST(JobSketch, TheLoopIsClosedAndTheOrientationPointsAreDrawnAndNamed) {
  const Job job = ComputeBook(
      "known,G1,1000,1000\nknown,G2,1000,700\ntraverse,closed\nstart,G1,G2\n"
      "station,G1,90.0000,200\nstation,P1,90.0000,200\nstation,P2,90.0000,200\n"
      "station,P3,90.0000,200\nstation,G1,90.0000,\n"
      "traverse,open\nstart,P2,P1\nstation,P2,90.0000,50\nstation,Z1,,\n");
  const SketchDrawing d = DrawJobSketch(job);
  std::vector<const SketchPrimitive*> lines, sights;
  std::set<std::string> names;
  for (const SketchPrimitive& p : d.primitives) {
    if (p.role == "traverse") lines.push_back(&p);
    if (p.role == "orientation") sights.push_back(&p);
    if (p.kind == SketchKind::kLabel) names.insert(p.text);
    for (const SketchXY& xy : p.points) {
      EXPECT_GE(xy.x, 0);
      EXPECT_LE(xy.x, kSketchWidth);
    }
  }
  ASSERT_EQ(lines.size(), 2u);
  // The loop comes back onto G1.
  ASSERT_EQ(lines[0]->points.size(), 5u);
  EXPECT_NEAR(lines[0]->points.front().x, lines[0]->points.back().x, 1e-9);
  EXPECT_NEAR(lines[0]->points.front().y, lines[0]->points.back().y, 1e-9);
  EXPECT_EQ(lines[1]->points.size(), 2u);
  EXPECT_EQ(sights.size(), 2u);  // G1 → G2, P2 → P1
  EXPECT_EQ(names, (std::set<std::string>{"G1", "G2", "P1", "P2", "P3", "Z1"}));
  std::ostringstream svg;
  WriteSvgSketch(d, svg);
  EXPECT_THAT(svg.str(), HasSubstr("<svg"));
  EXPECT_THAT(svg.str(), HasSubstr(">G2<"));
}

// The page is the job's document: real tables (no text sheet in <pre>), a
// failed traverse stamped under its title and printed so, the 成果表, then
// the sketch.
TEST(JobHtml, EachSheetThenTheTableAndTheSketchTheFailedOneStamped) {
  const Job job = ComputeBook(
      "known,G1,1000,1000\nknown,G2,1000,700\ntraverse,closed\nstart,G1,G2\n"
      "station,G1,90.0000,200\nstation,P1,90.0000,200\nstation,<b>,90.1000,200\n"
      "station,P3,90.0000,200\nstation,G1,90.0000,\n"
      "traverse,open,支\nstart,P3,G1\nstation,P3,90.0000,50\nstation,Z1,,\n");
  std::ostringstream out;
  WriteJobHtml(job, out, {Grade::kMapping, std::nullopt, std::nullopt, false});
  const std::string html = out.str();
  const std::size_t title = html.find("<h1>闭合导线坐标计算表（导线 1）</h1>");
  const std::size_t stamp = html.find("<p class=\"stamp\">超限：成果不能使用");  // fβ = 10′
  const std::size_t open = html.find("<h1 class=\"page\">支导线坐标计算表（支）</h1>");
  const std::size_t table = html.find("<h2>控制点成果表</h2>");
  const std::size_t sketch = html.find("<svg");
  ASSERT_NE(title, std::string::npos);
  EXPECT_LT(title, stamp);
  EXPECT_LT(stamp, open);
  EXPECT_LT(open, table);
  EXPECT_LT(table, sketch);
  EXPECT_NE(sketch, std::string::npos);
  EXPECT_THAT(html, Not(HasSubstr("<pre")));
  EXPECT_THAT(html, HasSubstr("<table class=\"sheet classical\">"));
  EXPECT_THAT(html, HasSubstr("<table class=\"sheet control\">"));
  EXPECT_THAT(html, HasSubstr("@media print { p.stamp { display: block; } }"));  // not only on screen
  EXPECT_THAT(html, Not(HasSubstr("<b>")));
  EXPECT_THAT(html, HasSubstr("<td class=\"name\">&lt;b&gt;</td>"));
  EXPECT_THAT(html, HasSubstr("<h3>辅助计算</h3>"));
}

TEST(AngleCell, TheCellCheckTakesWhatTheReaderTakes) {
  for (const char* text : {"45°30′00″", "45°30'00\"", "45-30-00", "45.3000", " 45°30′ "}) {
    EXPECT_EQ(AngleProblem(text, "观测角"), "") << text;
  }
  EXPECT_THAT(AngleProblem("45度", "观测角"), HasSubstr("观测角应为数"));
}

}  // namespace
}  // namespace traverse
