// The outputs: the hand-checked field book to the byte, then what each
// format promises (exact doubles, nulls, 1/∞, alignment).
#include <unistd.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "adjust/angle_conversion.h"
#include "book/field_book.h"
#include "book/sheet_table.h"
#include "cli/sheet_main.h"
#include "sheet/cell_text.h"
#include "sheet/csv_sheet.h"
#include "sheet/html_sheet.h"
#include "sheet/output_formats.h"
#include "sheet/sheet_document.h"
#include "sheet/json_sheet.h"
#include "sheet/point_schema.h"
#include "sheet/text_sheet.h"
#include "xlsx/xlsx_sheet.h"
#include "sheet_test_support.h"

namespace traverse::test {
namespace {

// Seconds of arc: a grade's limit, one product of numbers of a few digits.
constexpr double kLimitToleranceSec = 1e-12;

SheetTable TableOf(const std::string& fieldBookText, const SheetOptions& options = {}) {
  std::istringstream in(fieldBookText);
  return ComputeSheet(ReadFieldBook(in, "book.csv"), options);
}

std::string Written(const SheetTable& table, void (*write)(const SheetTable&, std::ostream&,
                                                           const WriteProgress&)) {
  std::ostringstream out;
  write(table, out, nullptr);
  return out.str();
}

// The classical sheet, checked by hand. The 严密平差 block is left out: its
// last digits are the solver's arithmetic (SheetRigorous below checks it).
TEST(SheetOutputs, SmallFieldBookToTheByte) {
  std::istringstream in(ReadFile(DataPath("sheet-small.csv")));
  SheetOptions options;
  options.grade = Grade::kClass2;
  options.rigorous = false;
  const SheetTable table = ComputeSheet(ReadFieldBook(in, "sheet-small.csv"), options);
  EXPECT_EQ(Written(table, WriteTextSheet), ReadFile(DataPath("sheet-small.txt")));
  EXPECT_EQ(Written(table, WriteCsvSheet), ReadFile(DataPath("sheet-small.expected.csv")));
  EXPECT_EQ(Written(table, WriteJsonSheet), ReadFile(DataPath("sheet-small.json")));
}

std::vector<std::string> Split(const std::string& line) {
  std::vector<std::string> cells;
  std::stringstream in(line);
  for (std::string cell; std::getline(in, cell, ',');) cells.push_back(cell);
  if (!line.empty() && line.back() == ',') cells.push_back("");
  return cells;
}

double Parse(const std::string& cell) {
  double v = 0;
  const auto result = std::from_chars(cell.data(), cell.data() + cell.size(), v);
  EXPECT_EQ(result.ptr, cell.data() + cell.size()) << cell;
  return v;
}

// The CSV's columns as scripts read them: the classical ones, then the
// least squares' with the data snooping of each point's angle and side.
constexpr const char* kClassicalHeader =
    "point,angle_observed_deg,angle_correction_sec,angle_adjusted_deg,azimuth_deg,side_m,dx_m,"
    "dy_m,vx_mm,vy_mm,dx_adjusted_m,dy_adjusted_m,x_m,y_m";
constexpr const char* kRigorousHeader =
    "x_rigorous_m,y_rigorous_m,diff_x_mm,diff_y_mm,sx_mm,sy_mm,sp_mm,ellipse_a_mm,ellipse_b_mm,"
    "ellipse_azimuth_deg,angle_residual_sec,side_residual_mm,angle_w,angle_redundancy,"
    "angle_mdb_sec,angle_estimated_error_sec,side_w,side_redundancy,side_mdb_mm,"
    "side_estimated_error_mm";

// A script reads back the very doubles of the table.
TEST(SheetOutputs, CsvReadsBackTheExactDoubles) {
  const SheetTable table = TableOf(ReadFile(DataPath("station-example.csv")));
  const std::vector<std::string> lines = Lines(Written(table, WriteCsvSheet));
  ASSERT_EQ(lines.size(), table.points.size() + 1);
  EXPECT_EQ(lines[0].rfind(std::string(kCsvBom) + kClassicalHeader, 0), 0u);
  for (std::size_t k = 0; k < table.points.size(); ++k) {
    const SheetPoint& p = table.points[k];
    const std::vector<std::string> c = Split(lines[k + 1]);
    ASSERT_GE(c.size(), 14u) << lines[k + 1];
    EXPECT_EQ(c[0], p.name);
    EXPECT_EQ(Parse(c[1]), p.angle_observed_deg);
    EXPECT_EQ(Parse(c[3]), p.angle_adjusted_deg);
    EXPECT_EQ(Parse(c[12]), p.x_m);
    EXPECT_EQ(Parse(c[13]), p.y_m);
    if (k == 0) {
      for (std::size_t i = 4; i < 12; ++i) EXPECT_EQ(c[i], "") << i;
    } else {
      EXPECT_EQ(Parse(c[4]), p.azimuth_deg);
      EXPECT_EQ(Parse(c[6]), p.dx_m);
      EXPECT_EQ(Parse(c[8]), VxMm(p, table.summary));
      EXPECT_EQ(Parse(c[11]), p.dy_adjusted_m);
    }
  }
}

// Large outputs are formatted in blocks on two threads: the rows still come
// in the points' order across every seam.
TEST(SheetOutputs, LargeOutputsKeepThePointsInOrder) {
  std::string book = "start,0,0,0\nend,-20000,0,180\n";
  for (int k = 0; k < 20000; ++k) book += "station,P" + std::to_string(k) + ",180,1\n";
  book += "station,B,180\n";
  const SheetTable table = TableOf(book);
  const std::vector<std::string> csv = Lines(Written(table, WriteCsvSheet));
  ASSERT_EQ(csv.size(), table.points.size() + 1);
  const nlohmann::json json = nlohmann::json::parse(Written(table, WriteJsonSheet));
  ASSERT_EQ(json["points"].size(), table.points.size());
  for (std::size_t k = 0; k < table.points.size(); ++k) {
    const std::vector<std::string> c = Split(csv[k + 1]);
    ASSERT_EQ(c[0], table.points[k].name) << k;
    ASSERT_EQ(Parse(c[12]), table.points[k].x_m) << k;
    ASSERT_EQ(json["points"][k]["point"], table.points[k].name) << k;
  }
}

// The text table keeps the cells it measured for the lines it writes, up to a
// limit; the text must not depend on how many it kept. A wide name near the
// end widens the name column of every line before it.
TEST(SheetOutputs, TextTableTheSameWhateverItKeepsBetweenItsPasses) {
  std::string book = "start,0,0,0\nend,-20000,0,180\n";
  for (int k = 0; k < 20000; ++k) {
    book += "station," + (k == 19000 ? std::string("很长的点名十二个字符宽") : "P" + std::to_string(k)) +
            ",180,1\n";
  }
  book += "station,B,180\n";
  const SheetTable table = TableOf(book);
  const std::string whole = Written(table, WriteTextSheet);
  EXPECT_NE(whole.find("\nP0                      "), std::string::npos);
  for (const std::size_t kept : {std::size_t{0}, std::size_t{400000}}) {
    std::ostringstream out;
    WriteTextSheetKeeping(table, out, kept);
    EXPECT_TRUE(out.str() == whole) << "keeping " << kept << " bytes";
  }
}

TEST(SheetOutputs, CsvQuotesNamesThatNeedIt) {
  const SheetTable table = TableOf(
      "start,0,0,0\nend,0,20,0\nstation,\"A,1\",270,10\nstation,\"P \"\"2\"\"\",180,10\nstation,B,90\n");
  const std::vector<std::string> lines = Lines(Written(table, WriteCsvSheet));
  EXPECT_EQ(lines[1].rfind("\"A,1\",", 0), 0u) << lines[1];
  EXPECT_EQ(lines[2].rfind("\"P \"\"2\"\"\",", 0), 0u) << lines[2];
}

// The JSON points are written without a json value per cell: each must still
// be byte for byte what nlohmann-json writes for the same object, for names
// it escapes or repairs and for numbers at the ends of its notations.
TEST(SheetOutputs, JsonPointsAreTheLibrarysBytes) {
  const char* names[] = {"A", "导1", "q\"uote", "back\\slash", "tab\there", "nl\nx", "\x01",
                         "bad\xFF", "cut\xE5\xAF", "\u2068\u2069", "", "\x7F"};
  const double values[] = {0.0, -0.0, 1.0, -1e21, 1e-7, 123456789012345680.0, 5e-324,
                           1.7976931348623157e308, 0.1, 1e15, 1e16, HUGE_VAL};
  SheetTable table;
  for (std::size_t k = 0; k < std::size(names); ++k) {
    SheetPoint p;
    p.name = names[k];
    table.remarks.push_back(names[std::size(names) - 1 - k]);
    p.angle_observed_deg = values[k];
    p.side_m = values[(k + 5) % std::size(values)];
    p.x_m = -values[(k + 7) % std::size(values)];
    table.points.push_back(p);
  }
  using Ordered = nlohmann::ordered_json;
  const nlohmann::json written = nlohmann::json::parse(Written(table, WriteJsonSheet));
  std::vector<std::string> lines = Lines(Written(table, WriteJsonSheet));
  std::size_t first = 0;
  while (lines[first] != "\"points\":[") ++first;
  for (std::size_t k = 0; k < table.points.size(); ++k) {
    Ordered point = Ordered::object();
    for (const PointColumn& column : PointColumnsOf(table)) {
      if (column.text != PointTextKind::kNone) {
        point[column.key] = PointText(table, column, k);
      } else {
        const std::optional<double> v = PointValue(table, column, k);
        point[column.key] = v && std::isfinite(*v) ? Ordered(*v) : Ordered(nullptr);
      }
    }
    const std::string line = lines[first + 1 + k];
    EXPECT_EQ(line, point.dump(-1, ' ', false, Ordered::error_handler_t::replace) +
                        (k + 1 < table.points.size() ? "," : ""))
        << k;
  }
  EXPECT_EQ(written["points"].size(), table.points.size());
}

// A name that a spreadsheet would run (a link, a command) opens as text.
TEST(SheetOutputs, CsvNamesNeverBecomeFormulas) {
  const struct {
    const char* typed;  // as the field book quotes it
    const char* cell;   // as the CSV writes it
  } cases[] = {
      {"\"=HYPERLINK(\"\"http://x\"\",\"\"y\"\")\"", "\"'=HYPERLINK(\"\"http://x\"\",\"\"y\"\")\""},
      {"+1", "'+1"},
      {"-1", "'-1"},
      {"@A", "'@A"},
      {"=cmd|' /C calc'!A0", "'=cmd|' /C calc'!A0"},
      {"A=1", "A=1"},
  };
  for (const auto& c : cases) {
    const SheetTable table = TableOf(std::string("start,0,0,0\nend,0,20,0\nstation,") + c.typed +
                                     ",270,10\nstation,P,180,10\nstation,B,90\n");
    const std::vector<std::string> lines = Lines(Written(table, WriteCsvSheet));
    EXPECT_EQ(lines[1].rfind(std::string(c.cell) + ",", 0), 0u) << lines[1];
  }
}

// Closes exactly when B is where the corrected increments lead.
std::string ExactlyClosingBook() {
  const SheetTable first = TableOf(ReadFile(DataPath("station-example.csv")));
  const auto shortest = [](double v) {
    char buffer[32];
    return std::string(buffer, std::to_chars(buffer, buffer + 32, v).ptr);
  };
  return "start,1000,2000,45.3000\nend," + shortest(1000 + first.summary.sum_dx_m) + "," +
         shortest(2000 + first.summary.sum_dy_m) +
         ",186.4530\nstation,A,150.2000,300\nstation,P1,200.1015,250.5\n"
         "station,P2,170.4530,280.25\nstation,B,160.0010\n";
}

TEST(SheetOutputs, ExactClosureIsInfinityEverywhere) {
  const SheetTable table = TableOf(ExactlyClosingBook());
  ASSERT_TRUE(std::isinf(table.summary.m));
  EXPECT_EQ(table.summary.relative_text, "1/∞");
  const std::string text = Written(table, WriteTextSheet);
  const std::size_t k = text.find("相对闭合差 K");
  ASSERT_NE(k, std::string::npos);
  EXPECT_EQ(text.substr(text.find('\n', k) - 5, 5), "1/∞") << text.substr(k, 80);
  const nlohmann::json j = nlohmann::json::parse(Written(table, WriteJsonSheet));
  EXPECT_TRUE(j["summary"]["m"].is_null());
}

TEST(SheetOutputs, JsonCarriesSummaryAndPointsAsNumbers) {
  SheetOptions options;
  const SheetTable plain = TableOf(ReadFile(DataPath("station-example.csv")), options);
  options.grade = Grade::kThird;
  const SheetTable graded = TableOf(ReadFile(DataPath("station-example.csv")), options);

  const nlohmann::json p = nlohmann::json::parse(Written(plain, WriteJsonSheet));
  for (const char* key : {"n", "fb_sec", "fx_before_mm", "fy_before_mm", "fx_after_mm",
                          "fy_after_mm", "total_length_m", "m", "grade", "limits", "verdict"}) {
    EXPECT_TRUE(p["summary"].contains(key)) << key;
  }
  EXPECT_EQ(p["summary"]["n"], 3);
  EXPECT_EQ(p["summary"]["m"], 40207);
  EXPECT_TRUE(p["summary"]["grade"].is_null());
  EXPECT_TRUE(p["summary"]["verdict"].is_null());
  ASSERT_EQ(p["points"].size(), 4u);
  EXPECT_TRUE(p["points"][0]["side_m"].is_null());
  EXPECT_EQ(p["points"][1]["side_m"].get<double>(), 300);
  EXPECT_EQ(p["points"][3]["x_m"].get<double>(), plain.points[3].x_m);

  const nlohmann::json g = nlohmann::json::parse(Written(graded, WriteJsonSheet));
  EXPECT_EQ(g["summary"]["grade"], "third");
  EXPECT_EQ(g["summary"]["limits"]["relative_closure"].get<double>(), 55000);
  EXPECT_EQ(g["summary"]["verdict"]["fb"], "超限");                // 25″ > 3.6″ × 2
  EXPECT_EQ(g["summary"]["verdict"]["relative_closure"], "超限");  // 1/40207 > 1/55000
}

// The limits of every grade and both verdicts at their edges.
TEST(SheetOutputs, VerdictPerGrade) {
  const struct {
    Grade grade;
    double fbLimit;
    bool fbOk, relativeOk;
  } cases[] = {
      {Grade::kThird, 7.2, false, false},  {Grade::kFourth, 10, false, true},
      {Grade::kClass1, 20, false, true},   {Grade::kClass2, 32, true, true},
      {Grade::kClass3, 48, true, true},    {Grade::kMapping, 120, true, true},
  };
  for (const auto& c : cases) {
    SheetOptions options;
    options.grade = c.grade;
    const SheetTable t = TableOf(ReadFile(DataPath("station-example.csv")), options);
    ASSERT_TRUE(t.verdict);
    EXPECT_NEAR(t.verdict->fb_limit_sec, c.fbLimit, kLimitToleranceSec) << LimitsOf(c.grade).name;
    EXPECT_EQ(t.verdict->fb_ok, c.fbOk) << LimitsOf(c.grade).name;
    EXPECT_EQ(t.verdict->relative_ok, c.relativeOk) << LimitsOf(c.grade).name;
  }
}

TEST(SheetText, DisplayWidthOfUtf8) {
  const struct {
    const char* text;
    std::size_t width;
  } cases[] = {{"", 0},       {"P12", 3},       {"导线点", 6}, {"Ａ１", 4},
               {"e\xCC\x81", 1}, {"150°20′00.0″", 12}, {"한", 2},     {"\xF0\xA0\x80\x80", 2}};
  for (const auto& c : cases) EXPECT_EQ(DisplayWidth(c.text), c.width) << c.text;
}

TEST(SheetText, DegreesMinutesSeconds) {
  const struct {
    double degrees;
    const char* text;
  } cases[] = {
      {150.33333333333334, "150°20′00.0″"}, {359.99999999, "360°00′00.0″"},
      {-0.5, "-0°30′00.0″"},                {0.0000001, "0°00′00.0″"},
      {45.508333333333333, "45°30′30.0″"},  {1e20, "1E+20°"},
  };
  for (const auto& c : cases) EXPECT_EQ(DmsText(c.degrees), c.text) << c.degrees;
}

// A correction in the 粗差检查 block: signed, no zero degrees or leading zero
// minute, tenths only below a minute (rounding carries into the minute).
TEST(SheetText, SignedAngleCorrections) {
  const struct {
    double seconds;
    const char* text;
  } cases[] = {
      {4.04, "+4.0″"},     {-0.04, "0.0″"},      {-60, "-1′00″"},        {59.96, "+1′00″"},
      {-83.4, "-1′23″"},   {600, "+10′00″"},     {3723, "+1°02′03″"},    {-36000, "-10°00′00″"},
  };
  for (const auto& c : cases) EXPECT_EQ(SignedAngleText(c.seconds), c.text) << c.seconds;
}

// Point rows end with the Y column: with wide and long names they still end
// in the same column. A name too long for the column wraps below its row,
// whole: two names that differ only at the end still read apart.
TEST(SheetText, ColumnsAlignWithWideNames) {
  const SheetTable table = TableOf(
      "start,1000,2000,45.3000\nend,258.486,1644.722,186.4530\nstation,起始点甲,150.2000,300\n"
      "station,ＰＱ,200.1015,250.5\nstation,一个非常非常非常非常非常长的点名字,170.4530,280.25\n"
      "station,B,160.0010\n");
  std::vector<std::size_t> widths;
  const std::string text = Written(table, WriteTextSheet);
  for (const std::string& line : Lines(text.substr(0, text.find("辅助计算")))) {
    if (line.find("1644.722") != std::string::npos || line.find("1000.000") != std::string::npos ||
        line.find("ＰＱ") != std::string::npos || line.rfind("一个非常", 0) == 0) {
      widths.push_back(DisplayWidth(line));
    }
  }
  ASSERT_EQ(widths.size(), 4u);
  for (const std::size_t w : widths) EXPECT_EQ(w, widths[0]);
  EXPECT_NE(text.find("\n一个非常非常非常非常非常  "), std::string::npos) << text;
  EXPECT_NE(text.find("\n长的点名字\n"), std::string::npos) << text;
}

// A name holding U+202E once turned "711.381" after it into "183.117" on
// screen: every output isolates such a name and closes what it opens.
TEST(SheetOutputs, NamesCannotReorderWhatFollows) {
  const struct {
    const char* name;
    const char* written;
  } names[] = {
      {"P1", "P1"},
      {"导线点", "导线点"},
      {"P\u202E1", "\u2068P\u202E1\u202C\u2069"},
      {"\u200F", "\u2068\u200F\u2069"},
      {"A\u2067x\u2069y", "\u2068A\u2067x\u2069y\u2069"},
      {"\u2066\u202B", "\u2068\u2066\u202B\u202C\u2069\u2069"},
      {"\u202Ba\u202C", "\u2068\u202Ba\u202C\u2069"},
      // Controls and separators become spaces: C1 (NEL, CSI), U+2028, U+2029.
      {"P\u0085Q", "P Q"},
      {"A\u009B31m", "A 31m"},
      {"L\u2028M\u2029N", "L M N"},
      {"\u0085\u202E", "\u2068 \u202E\u202C\u2069"},
  };
  for (const auto& n : names) EXPECT_EQ(IsolatedName(n.name), n.written) << n.name;

  const SheetTable table = TableOf(
      "start,1000,2000,45.3000\nend,258.486,1644.722,186.4530\nstation,A,150.2000,300\n"
      "station,P\u202E1,200.1015,250.5\nstation,B,160.0010\n");
  const std::string isolated = "\u2068P\u202E1\u202C\u2069";
  const std::string text = Written(table, WriteTextSheet);
  EXPECT_NE(text.find(isolated + "  "), std::string::npos);
  // The marks take no column: the row of that name is as wide as A's.
  std::vector<std::size_t> widths;
  for (const std::string& line : Lines(text.substr(0, text.find("辅助计算")))) {
    if (line.rfind("A ", 0) == 0 || line.rfind(isolated, 0) == 0) widths.push_back(DisplayWidth(line));
  }
  ASSERT_EQ(widths.size(), 2u);
  EXPECT_EQ(widths[0], widths[1]);
  EXPECT_EQ(Lines(Written(table, WriteCsvSheet))[2].substr(0, isolated.size()), isolated);
  const nlohmann::json j = nlohmann::json::parse(Written(table, WriteJsonSheet));
  EXPECT_EQ(j["points"][1]["point"], isolated);
}

// The PDF once put 粗差检查 before 说明 while text and HTML put it after, and
// the 严密平差 heading had four wordings: every output now renders one
// document, so its sections come in one order under one heading each.
TEST(SheetDocument, EveryOutputShowsTheSectionsInOneOrder) {
  std::string book = ReadFile(DataPath("station-example.csv"));
  book.replace(book.find("station,A,150.2000,300"), 22, "station,A,150.2000,300,后视K0");
  SheetOptions options;
  options.grade = Grade::kThird;  // exceeded: stamp, verdict and 粗差检查
  const SheetTable table = TableOf(book, options);
  const SheetDocument doc = BuildSheetDocument(table);
  std::vector<std::string> headings;
  for (const Block& b : doc.blocks) {
    if (b.kind == BlockKind::kSection && b.heading_shown) headings.push_back(b.text);
  }
  EXPECT_EQ(headings, (std::vector<std::string>{"辅助计算", "说明", "粗差检查", "导线略图",
                                                "严密平差（最小二乘，与上表近似平差对照）"}));
  const std::string text = Written(table, WriteTextSheet);
  std::ostringstream html;
  WriteHtmlSheet(table, html);
  std::size_t inText = text.find(kUnusableStamp), inHtml = html.str().find(kUnusableStamp);
  EXPECT_LT(text.find("起始点 A"), text.find("点号"));
  for (const std::string& heading : headings) {
    // A terminal draws no sketch.
    if (heading != "导线略图") {
      const std::size_t at = text.find("\n" + heading + "\n");
      EXPECT_LT(inText, at) << heading;
      inText = at;
    }
    const std::size_t at = html.str().find("<h2>" + heading + "</h2>");
    EXPECT_LT(inHtml, at) << heading;
    inHtml = at;
  }
}

// The format table is what a save dialog offers (the window's list once
// lacked .xlsx) and what each printed form takes.
TEST(SheetFormats, DialogListAndCapacitiesFromTheTable) {
  const std::string filters = DialogFilters();
  for (const FormatRow& f : FormatTable()) {
    EXPECT_NE(filters.find(std::string(f.dialog) + " (*" + f.extension), std::string::npos) << f.extension;
    EXPECT_EQ(FormatOfPath(std::string("dir.x/计算表") + f.extension), f.format) << f.extension;
    EXPECT_EQ(f.max_sides == SIZE_MAX, f.writer == WriterKind::kStream) << f.extension;
  }
  EXPECT_NE(filters.find("网页计算表 (*.html *.htm)"), std::string::npos) << filters;
  EXPECT_EQ(FormatOfPath("a.XLSX"), OutputFormat::kXlsx);
  EXPECT_EQ(FormatOfPath("a.xlsx/b"), std::nullopt);
  EXPECT_EQ(CapacityMessage(OutputFormat::kXlsx, kXlsxMaxSides, 50001),
            ".xlsx 计算表最多容纳 50000 条边，这本外业记录簿有 50001 条；请改用 .csv 或 .txt。");
  EXPECT_EQ(CapacityMessage(OutputFormat::kPdf, 2, 3),
            "PDF 计算表最多容纳 2 条边，这本外业记录簿有 3 条；请改用 .html、.csv 或 .txt。");
}

// A name holding controls shows them nowhere: not in the text table, not in
// the meta line, not in 说明.
TEST(SheetOutputs, ControlsInNamesBecomeSpacesEverywhere) {
  SheetTable table = TableOf(ReadFile(DataPath("sheet-small.csv")));
  table.points[0].name = "A\u0085x";
  table.points[1].name = "\u009B31m\u2028导1";
  table.remarks.assign(table.points.size(), "");
  table.remarks[1] = "备\u2029注";
  const std::string text = Written(table, WriteTextSheet);
  for (const char* control : {"\u0085", "\u009B", "\u2028", "\u2029"}) {
    EXPECT_EQ(text.find(control), std::string::npos) << text;
  }
  EXPECT_NE(text.find("起始点 A x　"), std::string::npos);
  EXPECT_NE(text.find("\n 31m 导1 "), std::string::npos) << text;
  EXPECT_NE(text.find("备注  31m 导1：备 注"), std::string::npos) << text;
}

// fβ near 180° (an angle typed on the wrong side) reads in 度分秒 too.
TEST(SheetOutputs, LargeAngleClosureAlsoInDegrees) {
  const struct {
    const char* tb;
    const char* shown;
  } cases[] = {
      {"186.4530", "  25秒\n"},                 // below a minute: seconds alone
      {"6.4530", "-647975秒（-179°59′35″）\n"},
      {"186.4730", "-95秒（-0°01′35″）\n"},
  };
  for (const auto& c : cases) {
    std::string book = ReadFile(DataPath("station-example.csv"));
    book.replace(book.find("186.4530"), 8, c.tb);
    const std::string text = Written(TableOf(book), WriteTextSheet);
    const std::size_t line = text.find("角度闭合差 fβ");
    ASSERT_NE(line, std::string::npos);
    EXPECT_EQ(text.substr(line, text.find('\n', line) + 1 - line).find(c.shown) != std::string::npos, true)
        << text.substr(line, 80);
  }
}

// The workbook, read back from its zip: every text it holds, and the way it
// refuses a cell Excel cannot take.
class Workbook {
 public:
  Workbook() {
    char pattern[] = "/tmp/traverse-xlsx-XXXXXX";
    dir_ = mkdtemp(pattern);
  }
  ~Workbook() { std::filesystem::remove_all(dir_); }
  Workbook(const Workbook&) = delete;
  Workbook& operator=(const Workbook&) = delete;

  std::string Path() const { return dir_ + "/s.xlsx"; }

  // A part of the zip (unzip -p), e.g. xl/sharedStrings.xml.
  std::string Part(const std::string& name) const {
    std::string text;
    FILE* pipe = popen(("unzip -p '" + Path() + "' " + name).c_str(), "r");
    if (!pipe) return text;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) text.append(buffer, n);
    pclose(pipe);
    return text;
  }

 private:
  std::string dir_;
};

// A name with U+202E once turned the workbook's meta line around ("N = 12"
// shown as "21 = N") while its table cell was isolated: the meta line is the
// document's, isolated as every other place a name shows.
TEST(SheetXlsx, MetaLineIsolatesABidiName) {
  std::string book = ReadFile(DataPath("station-example.csv"));
  book.replace(book.find("station,A,"), 10, "station,A\u202Egnp,");
  SheetOptions options;
  options.grade = Grade::kThird;  // exceeded: the 粗差检查 sheet too
  const SheetTable table = TableOf(book, options);
  Workbook workbook;
  WriteXlsxSheet(table, workbook.Path());
  const std::string strings = workbook.Part("xl/sharedStrings.xml");
  EXPECT_NE(strings.find("起始点 \u2068A\u202Egnp\u202C\u2069　闭合点 B　导线边数 N = 3　等级：三等导线"), std::string::npos)
      << strings;
  EXPECT_EQ(strings.find("起始点 A\u202E"), std::string::npos);
  // The worksheets are the document's sections, in its order.
  const std::string sheets = workbook.Part("xl/workbook.xml");
  EXPECT_LT(sheets.find("name=\"计算表\""), sheets.find("name=\"辅助计算\""));
  EXPECT_LT(sheets.find("name=\"辅助计算\""), sheets.find("name=\"粗差检查\""));
  EXPECT_LT(sheets.find("name=\"粗差检查\""), sheets.find("name=\"严密平差\""));
}

// Excel holds at most 32767 characters in a cell: a longer name is refused in
// Chinese, not in the library's English.
TEST(SheetXlsx, NameTooLongForACellIsRefusedInChinese) {
  SheetTable table = TableOf(ReadFile(DataPath("sheet-small.csv")));
  table.points[1].name = std::string(33000, 'P');
  Workbook workbook;
  EXPECT_THAT([&] { WriteXlsxSheet(table, workbook.Path()); },
              testing::ThrowsMessage<std::runtime_error>(testing::AllOf(
                  testing::HasSubstr("超过 Excel 单元格的上限 32767 个字符"), testing::HasSubstr("33000"))));
}

// What the sheet says of its book: the encoding read, the right angles as
// written, the remarks and the warnings, in every output a surveyor reads.
TEST(SheetOutputs, NotesShowEncodingAnglesRemarksAndWarnings) {
  // GB18030 bytes of "测站" and "后视", right angles, a side of zero.
  const std::string book = "angle,right\nstart,1000,2000,45.3000\nend,258.486,1644.722,186.4530\n"
                           "\xB2\xE2\xD5\xBE,A,209.4000,300,\xBA\xF3\xCA\xD3K0\n"
                           "\xB2\xE2\xD5\xBE,P1,159.4945,0\n\xB2\xE2\xD5\xBE,B,199.5950\n";
  const SheetTable table = TableOf(book);
  const std::string warning = "文件 book.csv 第 5 行第 4 列：边长“0”为零。";
  const std::string text = Written(table, WriteTextSheet);
  for (const std::string line : {"说明", "  外业记录簿的编码：GB18030", "  右角 P1：159.4945",
                                 "  备注 A：后视K0"}) {
    EXPECT_NE(text.find("\n" + line + "\n"), std::string::npos) << line;
  }
  EXPECT_NE(text.find("  观测角：右角（"), std::string::npos);
  EXPECT_NE(text.find("  警告：" + warning + "\n"), std::string::npos);

  const nlohmann::json j = nlohmann::json::parse(Written(table, WriteJsonSheet));
  EXPECT_EQ(j["encoding"], "GB18030");
  EXPECT_EQ(j["angle_kind"], "right");
  EXPECT_EQ(j["warnings"], nlohmann::json::array({warning}));
  EXPECT_EQ(j["points"][0]["remark"], "后视K0");
  EXPECT_EQ(j["points"][1]["remark"], "");
  EXPECT_EQ(j["points"][1]["right_angle_typed"], "159.4945");
  // The left angle formed from 159.4945 is 200.1015, read as the window reads it.
  EXPECT_EQ(j["points"][1]["angle_observed_deg"], ToDecimalDegrees("200.1015", "转角"));

  const std::vector<std::string> csv = Lines(Written(table, WriteCsvSheet));
  EXPECT_EQ(csv[0].substr(csv[0].size() - 7), ",remark");
  const std::string remark = ",后视K0";
  EXPECT_EQ(csv[1].substr(csv[1].size() - remark.size()), remark);
  EXPECT_EQ(csv[2].back(), ',');
}

}  // namespace
}  // namespace traverse::test

namespace traverse::test {
namespace {

// The 严密平差 block: σ as asked, every output carrying it, and a geometry it
// cannot adjust leaving the classical sheet whole.
TEST(SheetRigorous, SigmaFromOptionsThenGradeThenDefault) {
  const struct {
    std::optional<Grade> grade;
    std::optional<double> sigmaAngle;
    std::optional<DistanceSigma> sigmaDistance;
    double angle, mm, ppm;
  } cases[] = {
      {{}, {}, {}, 6, 3, 2},
      {Grade::kThird, {}, {}, 1.8, 3, 2},
      {Grade::kMapping, 2.5, DistanceSigma{1, 0.5}, 2.5, 1, 0.5},
  };
  for (const auto& c : cases) {
    SheetOptions options;
    options.grade = c.grade;
    options.sigma_angle_sec = c.sigmaAngle;
    options.sigma_distance = c.sigmaDistance;
    const SheetTable t = TableOf(ReadFile(DataPath("station-example.csv")), options);
    ASSERT_TRUE(t.rigorous) << t.rigorous_failure;
    EXPECT_EQ(t.rigorous->sigma_angle_sec, c.angle);
    EXPECT_EQ(t.rigorous->sigma_distance.a_mm, c.mm);
    EXPECT_EQ(t.rigorous->sigma_distance.b_ppm, c.ppm);
  }
}

// What any correct adjustment of these observations satisfies: the angle
// residuals close the azimuths (Σv = -fβ), A and B stay where they are known.
// Seconds of arc: the sum of a few residuals the solver left at its own
// convergence.
constexpr double kResidualSumToleranceSec = 1e-6;
// Millimetres: a difference of coordinates of some kilometres.
constexpr double kDifferenceToleranceMm = 1e-9;

TEST(SheetRigorous, BlockMeetsTheConditions) {
  for (const char* book : {"sheet-small.csv", "station-example.csv"}) {
    const SheetTable t = TableOf(ReadFile(DataPath(book)));
    ASSERT_TRUE(t.rigorous) << t.rigorous_failure;
    double sum = 0;
    for (const RigorousPoint& r : t.rigorous->result.Points) sum += r.AngleResidualSec;
    EXPECT_NEAR(sum, -t.summary.fb_sec, kResidualSumToleranceSec) << book;
    EXPECT_EQ(t.rigorous->result.Points.front().X, t.summary.xa_m);
    EXPECT_EQ(t.rigorous->result.Points.back().Y, t.summary.yb_m);
    for (std::size_t k = 1; k + 1 < t.points.size(); ++k) {
      const RigorousPoint& r = t.rigorous->result.Points[k];
      EXPECT_NEAR(r.DiffXMm, (r.X - t.points[k].x_m) * 1000, kDifferenceToleranceMm);
      EXPECT_GT(r.SpMm, 0);
    }
  }
}

TEST(SheetRigorous, CsvAndJsonCarryTheBlockExactly) {
  const SheetTable table = TableOf(ReadFile(DataPath("station-example.csv")));
  ASSERT_TRUE(table.rigorous);
  const std::vector<std::string> lines = Lines(Written(table, WriteCsvSheet));
  EXPECT_EQ(lines[0], std::string(kCsvBom) + kClassicalHeader + "," + kRigorousHeader);
  for (std::size_t k = 0; k < table.points.size(); ++k) {
    const std::vector<std::string> c = Split(lines[k + 1]);
    ASSERT_EQ(c.size(), 34u) << lines[k + 1];
    const RigorousPoint& r = table.rigorous->result.Points[k];
    EXPECT_EQ(Parse(c[14]), r.X);
    EXPECT_EQ(Parse(c[20]), r.SpMm);
    EXPECT_EQ(Parse(c[24]), r.AngleResidualSec);
    if (k == 0) EXPECT_EQ(c[25], "");
    else EXPECT_EQ(Parse(c[25]), r.SideResidualMm);
    EXPECT_EQ(Parse(c[26]), r.AngleW);
    EXPECT_EQ(Parse(c[29]), r.AngleErrorSec);
    if (k == 0) EXPECT_EQ(c[30], "");
    else EXPECT_EQ(Parse(c[33]), r.SideErrorMm);
  }
  const nlohmann::json j = nlohmann::json::parse(Written(table, WriteJsonSheet));
  EXPECT_EQ(j["summary"]["rigorous"]["weakest_point"],
            table.points[table.rigorous->result.WeakestPoint].name);
  EXPECT_EQ(j["points"][1]["ellipse_a_mm"].get<double>(),
            table.rigorous->result.Points[1].EllipseAMm);
  EXPECT_TRUE(j["points"][0]["side_residual_mm"].is_null());
}

TEST(SheetRigorous, NoUnknownPointAtNEqualsOne) {
  const SheetTable t = TableOf("start,0,0,0\nend,-100.01,0.02,180.0010\nstation,A,180,100\nstation,B,180\n");
  ASSERT_TRUE(t.rigorous) << t.rigorous_failure;
  const nlohmann::json j = nlohmann::json::parse(Written(t, WriteJsonSheet));
  EXPECT_TRUE(j["summary"]["rigorous"]["weakest_point"].is_null());
  EXPECT_GT(j["summary"]["rigorous"]["vtpv"].get<double>(), 0);
  EXPECT_NE(Written(t, WriteTextSheet).find("无（N = 1，没有待定点）"), std::string::npos);
}

TEST(SheetRigorous, FailureLeavesTheClassicalSheetWhole) {
  // A side of zero: the classical rules spread the closure over the others.
  const std::string book =
      "start,0,0,0\nend,-20.01,0.01,180\nstation,A,180,10\nstation,P1,180,0\n"
      "station,P2,180,10\nstation,B,180\n";
  const SheetTable t = TableOf(book);
  EXPECT_FALSE(t.rigorous);
  EXPECT_NE(t.rigorous_failure, "");
  EXPECT_EQ(CoordinateText(t.points[3].x_m), "-20.010");

  const std::vector<std::string> csv = Lines(Written(t, WriteCsvSheet));
  EXPECT_EQ(Split(csv[2]).size(), 34u);
  EXPECT_EQ(csv[2].substr(csv[2].size() - 20), std::string(20, ','));
  const nlohmann::json j = nlohmann::json::parse(Written(t, WriteJsonSheet));
  EXPECT_EQ(j["summary"]["rigorous"]["failure"], t.rigorous_failure);
  EXPECT_TRUE(j["points"][1]["x_rigorous_m"].is_null());
  EXPECT_NE(Written(t, WriteTextSheet).find(t.rigorous_failure),
            std::string::npos);

  std::istringstream in(book);
  std::ostringstream out, err;
  EXPECT_EQ(SheetMain({"-"}, in, out, err, nullptr, false), kExitOk);
  // The zero side is also a plain mistype, warned of before the computation's own word.
  EXPECT_EQ(err.str(), "traverse-sheet：警告：标准输入 第 4 行第 4 列：边长“0”为零。\n"
                       "traverse-sheet：" + t.rigorous_failure + "（近似平差的计算表照常写出）\n");
}

}  // namespace
}  // namespace traverse::test
