// The printable page: one file with everything inside, the form's columns and
// rows, the verdicts, the sketch, the 严密平差 block, and no way for a point
// name to become markup.
#include <cctype>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "book/field_book.h"
#include "book/sheet_table.h"
#include "sheet/cell_text.h"
#include "sheet/html_sheet.h"
#include "sheet/markup_text.h"
#include "sheet/printed_table.h"
#include "sheet/sheet_rows.h"
#include "sheet/svg_sketch.h"
#include "sheet_test_support.h"
#include "svg_reading.h"

namespace traverse::test {
namespace {

SheetTable TableOf(const std::string& book, std::optional<Grade> grade = std::nullopt) {
  std::istringstream in(book);
  SheetOptions options;
  options.grade = grade;
  options.rigorous = false;
  return ComputeSheet(ReadFieldBook(in, "book.csv"), options);
}

std::string Html(const SheetTable& table) {
  std::ostringstream out;
  WriteHtmlSheet(table, out);
  return out.str();
}

std::size_t Count(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// The name of every tag in the page: a name that is not ours means a text
// became markup.
std::set<std::string> TagNames(const std::string& html) {
  std::set<std::string> names;
  for (std::size_t at = html.find('<'); at != std::string::npos; at = html.find('<', at + 1)) {
    std::size_t end = at + 1;
    if (end < html.size() && html[end] == '/') ++end;
    std::size_t stop = end;
    while (stop < html.size() && (std::isalnum(static_cast<unsigned char>(html[stop])) || html[stop] == '!')) ++stop;
    names.insert(html.substr(end, stop - end));
  }
  return names;
}

const std::set<std::string> kOurTags = {
    "!DOCTYPE", "html", "head", "meta", "title", "style", "body", "h1", "h2", "h3", "p", "section",
    "table", "thead", "tbody", "tr", "th", "td", "span", "svg", "rect", "text", "line",
    "polyline", "polygon", "circle", "ellipse", "g", "bdi", "ul", "li"};

TEST(HtmlSheet, OneSelfContainedPageWithTheWholeForm) {
  const SheetTable table = TableOf(ReadFile(DataPath("sheet-small.csv")), Grade::kThird);
  const std::string html = Html(table);
  EXPECT_EQ(html.rfind("<!DOCTYPE html>", 0), 0u);
  EXPECT_NE(html.find("<meta charset=\"utf-8\">"), std::string::npos);
  EXPECT_NE(html.find("size: A4 landscape"), std::string::npos);
  // Nothing runs, nothing is fetched.
  for (const char* outside : {"<script", "src=", "href=", "url(", "@import", "<link", "<img", "<iframe"}) {
    EXPECT_EQ(html.find(outside), std::string::npos) << outside;
  }
  for (const std::string& tag : TagNames(html)) EXPECT_EQ(kOurTags.count(tag), 1u) << tag;

  EXPECT_EQ(Count(html, "<h1>附合导线坐标计算表</h1>"), 1u);
  for (const HeadingGroup& g : SheetHeadingGroups()) EXPECT_NE(html.find(g.text), std::string::npos) << g.text;
  for (const char* sub : {"<th>Δx</th>", "<th>vΔy</th>", "<th>X</th>", "<th>Y</th>"}) {
    EXPECT_NE(html.find(sub), std::string::npos) << sub;
  }
  // The paper form's rows: a point, the side to the next, …, the known
  // directions before A and after B, the sums.
  const std::size_t n = table.summary.n;
  EXPECT_EQ(Count(html, "<tr class=\"point\">"), n + 1);
  EXPECT_EQ(Count(html, "<tr class=\"side\">"), n);
  EXPECT_EQ(Count(html, "<tr class=\"direction\">"), 2u);
  EXPECT_EQ(Count(html, "<tr class=\"sum\"><td class=\"name\">Σ</td>"), 1u);
  EXPECT_EQ(Count(html, "<tr"), Count(html, "</tr>"));
  EXPECT_EQ(Count(html, "<td"), Count(html, "</td>"));
  // Each point's row carries its name, its angles and its coordinates; the
  // adjusted angle is the printed table's, whose arithmetic PrintedSums checks.
  const PrintedTable printed(table);
  for (std::size_t k = 0; k < table.points.size(); ++k) {
    const SheetPoint& p = table.points[k];
    const std::size_t row = html.find("<tr class=\"point\"><td class=\"name\">" + MarkupText(p.name) + "</td>");
    ASSERT_NE(row, std::string::npos) << p.name;
    const std::string cells = html.substr(row, html.find("</tr>", row) - row);
    for (const std::string& value : {DmsText(p.angle_observed_deg), DmsOfTenths(printed.Point(k).angle_adjusted),
                                     CoordinateText(p.x_m), CoordinateText(p.y_m)}) {
      EXPECT_NE(cells.find("<td>" + value + "</td>"), std::string::npos) << p.name << " " << value;
    }
  }
  EXPECT_NE(html.find("辅助计算"), std::string::npos);
  EXPECT_NE(html.find(MarkupText(RelativeText(table.summary.m))), std::string::npos);
  EXPECT_NE(html.find("三等导线"), std::string::npos);
  EXPECT_NE(html.find(std::string("<span class=\"ok\">合格</span>")), std::string::npos);   // 150 m ≤ 14 km
  EXPECT_NE(html.find(std::string("<span class=\"bad\">超限</span>")), std::string::npos);  // fβ 10″ > 6.2″
  // Failed: stamped on the screen and in every printed page's margin.
  EXPECT_EQ(Count(html, std::string(">") + kUnusableStamp + "</p>"), 1u);
  EXPECT_NE(html.find(std::string("@top-center { content: \"") + kUnusableStamp), std::string::npos);
  EXPECT_EQ(Count(html, "<svg"), 1u);
  EXPECT_EQ(Count(html, "</svg>"), 1u);
  EXPECT_EQ(html.find("严密平差"), std::string::npos);  // not computed here
  // fβ exceeds its limit: the 粗差检查 block, before the sketch, names the
  // angle to measure again and what correcting it would give.
  const std::size_t blunders = html.find("<section class=\"blunders\">\n<h2>粗差检查</h2>");
  ASSERT_NE(blunders, std::string::npos);
  EXPECT_LT(blunders, html.find("<section class=\"sketch"));
  EXPECT_NE(html.find("若 导1 角改正 +1′23″", blunders), std::string::npos);
  // The sketch rings that station, and draws no side in red.
  EXPECT_EQ(Count(html, "class=\"suspect-station\""), 1u);
  EXPECT_EQ(Count(html, "class=\"suspect-side\""), 0u);

  const std::string ungraded = Html(TableOf(ReadFile(DataPath("sheet-small.csv"))));
  EXPECT_EQ(ungraded.find("合格"), std::string::npos);
  EXPECT_EQ(ungraded.find("超限"), std::string::npos);
  EXPECT_EQ(ungraded.find("容许"), std::string::npos);
  EXPECT_EQ(ungraded.find("粗差检查"), std::string::npos);  // no limit, nothing flagged
  EXPECT_EQ(ungraded.find("suspect-"), std::string::npos);
}

// A name that could reorder its neighbours stands in <bdi>; the 说明 lists
// the right angles, the remarks and the warnings of the book.
TEST(HtmlSheet, NotesAndIsolatedNames) {
  const SheetTable table = TableOf(
      "角,右角\nstart,1000,1000,0.0000\nend,950.010,1099.980,180.0010\n"
      "station,A,270.0000,100,后视K0\nstation,P\u202E1,90.0000,50\nstation,B,180.0000\n");
  const std::string html = Html(table);
  for (const std::string& tag : TagNames(html)) EXPECT_EQ(kOurTags.count(tag), 1u) << tag;
  EXPECT_EQ(Count(html, "<td class=\"name\"><bdi>\u2068P\u202E1\u202C\u2069</bdi></td>"), 1u);
  EXPECT_EQ(Count(html, "<td class=\"name\"><bdi>"), 1u);
  std::ostringstream svg;
  WriteSvgSketch(table, svg);
  EXPECT_EQ(Count(svg.str(), ">\u2068P\u202E1\u202C\u2069</text>"), 1u);
  EXPECT_NE(html.find("<section class=\"notes\">\n<h2>说明</h2>"), std::string::npos);
  EXPECT_NE(html.find("<li>备注 A：后视K0</li>"), std::string::npos);
  EXPECT_NE(html.find("<li>右角 A：270.0000</li>"), std::string::npos);
  // The table shows the right angles as observed, under their own heading.
  EXPECT_NE(html.find("<th rowspan=\"2\">观测角(右角)</th>"), std::string::npos);
  EXPECT_NE(html.find("<td>270°00′00.0″</td>"), std::string::npos);
  EXPECT_LT(html.find("辅助计算"), html.find("说明"));
  // A plain book has no 说明.
  EXPECT_EQ(Html(TableOf(ReadFile(DataPath("sheet-small.csv")))).find("说明"), std::string::npos);
}

TEST(HtmlSheet, PointNamesNeverBecomeMarkup) {
  const std::vector<std::string> names = {
      "<script>alert(1)</script>",
      "\"><img src=x onerror=alert(1)>",
      "'><svg onload=alert(1)>",
      "</td></tr></table><h1>假表",
      "A&amp;B",
      "]]><!-- -->",
      std::string("\xFF\xFE\xC0\xAF broken", 10),
      std::string("ctrl\x01\x1B[31m", 9),
      "\xED\xA0\x80 surrogate",
      std::string(3000, '<'),
  };
  // The field book takes most of these; what it refuses (broken UTF-8) goes
  // straight into the table, as a future reader might let it through.
  std::string book = "start,1000,1000,0.0000\nend,950.010,1099.980,180.0010\n";
  for (std::size_t i = 0; i < names.size(); ++i) {
    book += "station,P" + std::to_string(i) + ",180.0000" + (i + 1 < names.size() ? ",10\n" : "\n");
  }
  SheetTable table = TableOf(book, Grade::kMapping);
  for (std::size_t i = 0; i < names.size(); ++i) table.points[i].name = names[i];
  table.rigorous_failure = names[0];
  const std::string html = Html(table);
  for (const std::string& tag : TagNames(html)) EXPECT_EQ(kOurTags.count(tag), 1u) << tag;
  EXPECT_EQ(Count(html, "<script"), 0u);
  EXPECT_EQ(Count(html, "<img"), 0u);
  EXPECT_EQ(Count(html, "<svg"), 1u);
  EXPECT_EQ(Count(html, "<h1>"), 1u);
  EXPECT_NE(html.find("&lt;script&gt;alert(1)&lt;/script&gt;"), std::string::npos);
  EXPECT_NE(html.find("A&amp;amp;B"), std::string::npos);
  EXPECT_EQ(html.find('\x01'), std::string::npos);
  EXPECT_EQ(html.find('\x1B'), std::string::npos);
  EXPECT_EQ(html.find('\xFF'), std::string::npos);

  std::ostringstream svg;
  WriteSvgSketch(table, svg);
  for (const std::string& tag : TagNames(svg.str())) EXPECT_EQ(kOurTags.count(tag), 1u) << tag;
}

TEST(MarkupText, EscapesAndRepairs) {
  struct Case {
    std::string in, out;
  };
  const std::vector<Case> cases = {
      {"导1 <A & B> \"x\" 'y'", "导1 &lt;A &amp; B&gt; &quot;x&quot; &#39;y&#39;"},
      {std::string("a\0b\tc\x7F", 6), "a b c "},
      {"\xC3", "\xEF\xBF\xBD"},                          // cut short
      {"\xC0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD"},          // overlong
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // a surrogate
      {"\xEF\xBF\xBF", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // U+FFFF, no XML character
      {"\xF0\x9F\x98\x80 ok", "\xF0\x9F\x98\x80 ok"},
  };
  for (const Case& c : cases) EXPECT_EQ(MarkupText(c.in), c.out) << c.in;
  EXPECT_EQ(ShortText("导线点一二三", 3), "导线点…");
  EXPECT_EQ(ShortText("导线点", 3), "导线点");
}

RigorousBlock RigorousFor(const SheetTable& table) {
  RigorousBlock b;
  b.sigma_angle_sec = 8;
  RigorousResult& result = b.result;
  result.Points.resize(table.points.size());
  for (std::size_t k = 0; k < table.points.size(); ++k) {
    RigorousPoint& r = result.Points[k];
    r.X = table.points[k].x_m + 0.0004 * static_cast<double>(k);
    r.Y = table.points[k].y_m - 0.0002;
    r.DiffXMm = 0.4 * static_cast<double>(k);
    r.DiffYMm = -0.2;
    r.SpMm = 7.25 + static_cast<double>(k);
    r.EllipseAMm = 6.5;
    r.EllipseBMm = 2.25;
    r.EllipseAzimuthDeg = 33.5;
    r.AngleResidualSec = -1.75;
  }
  result.Vtpv = 4.5;
  result.Sigma0 = 1.2247;
  result.Chi2Passed = true;
  result.WeakestPoint = 1;
  result.LargestDiffPoint = 1;
  result.LargestDiffMm = 0.45;
  return b;
}

TEST(HtmlSheet, RigorousBlockBesideTheClassicalOrWhyItIsMissing) {
  SheetTable table = TableOf(ReadFile(DataPath("sheet-small.csv")));
  table.points[1].name = "<b>导1</b>";
  table.rigorous = RigorousFor(table);
  std::string html = Html(table);
  const std::size_t block = html.find("<section class=\"rigorous");
  ASSERT_NE(block, std::string::npos);
  const std::string rigorous = html.substr(block);
  EXPECT_EQ(Count(rigorous, "<tr class=\"point\">"), table.points.size());
  for (const HeadingGroup& g : RigorousHeadingGroups()) EXPECT_NE(rigorous.find(g.text), std::string::npos) << g.text;
  EXPECT_NE(rigorous.find("<td>" + CoordinateText(table.rigorous->result.Points[1].X) + "</td>"), std::string::npos);
  EXPECT_NE(rigorous.find("<td>8.25</td>"), std::string::npos);    // M of 导1
  EXPECT_NE(rigorous.find("<td>33°30′00″</td>"), std::string::npos);  // its ellipse's axis
  EXPECT_NE(rigorous.find("<td>-1.75</td>"), std::string::npos);   // an angle's residual
  EXPECT_NE(rigorous.find("最弱点</td><td>&lt;b&gt;导1&lt;/b&gt;（M = 8.25 mm）"), std::string::npos);
  EXPECT_NE(rigorous.find("<span class=\"ok\">通过</span>"), std::string::npos);
  EXPECT_NE(rigorous.find("vᵀPv</td><td>4.5000</td>"), std::string::npos);
  EXPECT_EQ(rigorous.find("<b>"), std::string::npos);
  // The sketch gains the ellipses and the weakest point.
  EXPECT_EQ(Count(html, "<ellipse class=\"ellipse\""), table.points.size() - 2);  // not at A, B
  EXPECT_EQ(Count(html, "<circle class=\"weakest\""), 1u);

  table.rigorous.reset();
  table.rigorous_failure = "两个测站<重合>，无法平差";
  html = Html(table);
  EXPECT_NE(html.find("两个测站&lt;重合&gt;，无法平差"), std::string::npos);
  EXPECT_EQ(Count(html, "<table class=\"sheet rigorous\">"), 0u);

  // N = 1: no new point, so nothing is weakest.
  SheetTable one = TableOf("start,0,0,0.0000\nend,100,0.01,0.0000\nstation,A,0.0000,100\nstation,B,0.0000\n");
  one.rigorous = RigorousFor(one);
  html = Html(one);
  EXPECT_NE(html.find("无（N = 1，没有待定点）"), std::string::npos);
  EXPECT_EQ(Count(html, "<circle class=\"weakest\""), 0u);
  EXPECT_EQ(Count(html, "<ellipse class=\"ellipse\""), 0u);
}

}  // namespace
}  // namespace traverse::test
