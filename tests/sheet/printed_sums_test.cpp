// A checker's test of the text sheet: read the printed digits back and do the
// checker's arithmetic on them in whole units (0.1″, 1 mm) — every column adds
// up to its Σ, the corrections to minus the printed closure, every chain ends
// on the known Tb and X, Y of B, and the azimuths and coordinates are the
// computed values rounded.
#include <cmath>
#include <cstdio>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/pi.h"
#include "book/field_book.h"
#include "book/sheet_table.h"
#include "sheet/cell_text.h"
#include "sheet/text_sheet.h"
#include "sheet_test_support.h"

namespace traverse::test {
namespace {

constexpr long long kHalfCircle = 180LL * 36000;  // tenths of a second
constexpr long long kFullCircle = 2 * kHalfCircle;
// A side row's columns in metres with three decimals (length, increments,
// adjusted increments) and its corrections in whole millimetres.
constexpr std::size_t kMetreColumns[] = {5, 6, 7, 10, 11};
constexpr std::size_t kMillimetreColumns[] = {8, 9};

long long Modulo(long long a, long long m) { return ((a % m) + m) % m; }

// "-200°10′08.7″" in tenths of a second.
long long Tenths(const std::string& dms) {
  long long d = 0, m = 0, s = 0, t = 0;
  const bool negative = !dms.empty() && dms[0] == '-';
  const int read = std::sscanf(dms.c_str() + (negative ? 1 : 0), "%lld°%lld′%lld.%lld″", &d, &m, &s, &t);
  EXPECT_EQ(read, 4) << dms;
  const long long v = ((d * 60 + m) * 60 + s) * 10 + t;
  return negative ? -v : v;
}

// "-288.619" with `decimals` decimals as a whole count of its last digit.
long long Count(const std::string& text, int decimals) {
  const std::size_t dot = text.find('.');
  EXPECT_EQ(dot == std::string::npos ? 0 : static_cast<int>(text.size() - dot - 1), decimals) << text;
  std::string digits = text;
  if (dot != std::string::npos) digits.erase(dot, 1);
  return std::stoll(digits);
}

// The text sheet's classical table as cells: a token belongs to the column
// whose right-aligned heading ends where it ends; the name starts the line.
struct PrintedSheet {
  std::vector<std::vector<std::string>> rows;  // between the rules, 14 cells each
  std::vector<std::string> sum;
};

PrintedSheet ReadTextSheet(const std::string& text) {
  const std::vector<std::string> lines = Lines(text);
  std::size_t at = 0;
  while (at < lines.size() && lines[at].rfind("点号", 0) != 0) ++at;
  EXPECT_LT(at, lines.size()) << "no heading";
  const auto tokens = [](const std::string& line) {
    std::vector<std::pair<std::size_t, std::string>> out;  // (end column, token)
    std::size_t column = 0;
    std::string token;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= line.size(); ++i) {
      if (i == line.size() || line[i] == ' ') {
        if (!token.empty()) out.emplace_back(column, token);
        token.clear();
        if (i < line.size()) ++column;
        continue;
      }
      std::size_t j = i + 1;
      while (j < line.size() && (static_cast<unsigned char>(line[j]) & 0xC0) == 0x80) ++j;
      if (token.empty()) start = column;
      (void)start;
      token += line.substr(i, j - i);
      column += DisplayWidth(line.substr(i, j - i));
      i = j - 1;
    }
    return out;
  };
  std::vector<std::size_t> ends;
  for (const auto& [end, token] : tokens(lines[at])) ends.push_back(end);
  EXPECT_EQ(ends.size(), 14u);
  const auto cells = [&](const std::string& line) {
    std::vector<std::string> row(14);
    for (const auto& [end, token] : tokens(line)) {
      std::size_t c = 0;
      while (c < ends.size() && ends[c] != end) ++c;
      if (line.rfind(token, 0) == 0) c = 0;  // the name, left-aligned
      EXPECT_LT(c, ends.size()) << "a token off the columns: " << token << " in " << line;
      if (c < ends.size()) row[c] = token;
    }
    return row;
  };
  PrintedSheet sheet;
  std::size_t i = at + 2;  // past the rule
  for (; i < lines.size() && lines[i].rfind("---", 0) != 0; ++i) sheet.rows.push_back(cells(lines[i]));
  EXPECT_LT(i + 1, lines.size());
  sheet.sum = cells(lines[i + 1]);
  EXPECT_EQ(sheet.sum[0], "Σ");
  return sheet;
}

void CheckPrintedArithmetic(const SheetTable& table, const std::string& text, const std::string& what) {
  SCOPED_TRACE(what);
  const PrintedSheet sheet = ReadTextSheet(text);
  const std::size_t n = table.summary.n;
  ASSERT_EQ(sheet.rows.size(), 2 * n + 3);
  const auto& rows = sheet.rows;
  // A book of right angles prints them as observed: the checker turns each
  // into its left angle 360° − β (and its correction into −v) to carry the
  // azimuths on.
  const bool right = table.notes.right_angles;
  EXPECT_EQ(text.find(right ? "观测角(右角)" : "观测角(左角)") != std::string::npos, true);
  const auto left = [&](long long tenths, long long turns) { return right ? turns * kFullCircle - tenths : tenths; };
  const auto signed_ = [&](long long v) { return right ? -v : v; };

  long long sums[14] = {};
  long long azimuth = Tenths(rows[0][4]);
  EXPECT_EQ(rows[0][4], DmsText(table.summary.azimuth_into_a_deg));
  long long x = Count(rows[1][12], 3), y = Count(rows[1][13], 3);
  for (std::size_t k = 0; k <= n; ++k) {
    const auto& point = rows[2 * k + 1];
    SCOPED_TRACE("point " + point[0]);
    const long long observed = left(Tenths(point[1]), 1), correction = signed_(Count(point[2], 1));
    const long long adjusted = left(Tenths(point[3]), 1);
    EXPECT_EQ(observed + correction, adjusted);
    sums[1] += observed;
    sums[2] += correction;
    sums[3] += adjusted;
    // The next azimuth: the one of the side leaving this point, or Tb.
    const auto& next = rows[2 * k + 2];
    EXPECT_EQ(Modulo(azimuth + adjusted - kHalfCircle - Tenths(next[4]), kFullCircle), 0)
        << next[4];
    azimuth = Tenths(next[4]);
    if (k == n) break;
    EXPECT_EQ(next[4], DmsText(table.points[k + 1].azimuth_deg));
    long long side[14] = {};
    for (std::size_t c : kMetreColumns) side[c] = Count(next[c], 3);
    for (std::size_t c : kMillimetreColumns) side[c] = Count(next[c], 0);
    EXPECT_EQ(side[6] + side[8], side[10]);
    EXPECT_EQ(side[7] + side[9], side[11]);
    for (int c = 5; c <= 11; ++c) sums[c] += side[c];
    x += side[10];
    y += side[11];
    const auto& following = rows[2 * k + 3];
    EXPECT_EQ(Count(following[12], 3), x) << following[12];
    EXPECT_EQ(Count(following[13], 3), y) << following[13];
    EXPECT_EQ(following[12], CoordinateText(table.points[k + 1].x_m));
    EXPECT_EQ(following[13], CoordinateText(table.points[k + 1].y_m));
  }
  // The chains end on the known values.
  EXPECT_EQ(rows[2 * n + 2][4], DmsText(table.summary.tb_deg));
  EXPECT_EQ(rows[2 * n + 1][12], CoordinateText(table.summary.xb_m));
  EXPECT_EQ(rows[2 * n + 1][13], CoordinateText(table.summary.yb_m));

  // Σ is the sum of the printed column.
  const long long angles = static_cast<long long>(n + 1);
  EXPECT_EQ(left(Tenths(sheet.sum[1]), angles), sums[1]);
  EXPECT_EQ(signed_(Count(sheet.sum[2], 1)), sums[2]);
  EXPECT_EQ(left(Tenths(sheet.sum[3]), angles), sums[3]);
  for (std::size_t c : kMetreColumns) EXPECT_EQ(Count(sheet.sum[c], 3), sums[c]) << c;
  for (std::size_t c : kMillimetreColumns) EXPECT_EQ(Count(sheet.sum[c], 0), sums[c]) << c;

  // Corrections add up to minus the closures of the printed values.
  const long long tb = Tenths(rows[2 * n + 2][4]);
  const long long fb = sums[1] - (tb - Tenths(rows[0][4]) + static_cast<long long>(n + 1) * kHalfCircle);
  EXPECT_EQ(Modulo(sums[2] + fb, kFullCircle), 0);
  const long long xa = Count(rows[1][12], 3), ya = Count(rows[1][13], 3);
  const long long xb = Count(rows[2 * n + 1][12], 3), yb = Count(rows[2 * n + 1][13], 3);
  EXPECT_EQ(sums[8], -(sums[6] - (xb - xa)));
  EXPECT_EQ(sums[9], -(sums[7] - (yb - ya)));
  // 辅助计算 states that closure of the printed increments.
  const std::size_t at = text.find("按表中数字 fx, fy");
  ASSERT_NE(at, std::string::npos);
  long long fx = 0, fy = 0;
  const std::string line = text.substr(at, text.find('\n', at) - at);
  ASSERT_EQ(std::sscanf(line.c_str() + line.find("  ") , " %lld毫米，%lld毫米", &fx, &fy), 2) << line;
  EXPECT_EQ(fx, -sums[8]) << line;
  EXPECT_EQ(fy, -sums[9]) << line;
}

std::string Dms(long long seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%lld.%02lld%02lld", seconds / 3600, seconds / 60 % 60, seconds % 60);
  return text;
}

std::string Metres(double m) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f", m);
  return text;
}

// A traverse of n sides from observations whole in seconds and millimetres,
// with B and Tb off the observed values by a closure of a few seconds and
// centimetres (the size a field book has).
FieldBook RandomBook(std::size_t n, std::mt19937& random, double turn, bool right = false) {
  std::uniform_int_distribution<long long> azimuthOf(0, 360 * 3600 - 1), bend(-3600 * 60, 3600 * 60);
  std::uniform_int_distribution<long long> noise(-30, 30);
  std::uniform_real_distribution<double> length(40, 600), offset(-0.04, 0.04);
  FieldBook book;
  double x = std::uniform_real_distribution<double>(-5e5, 5e6)(random);
  double y = std::uniform_real_distribution<double>(-5e5, 5e6)(random);
  book.xa = Metres(x);
  book.ya = Metres(y);
  x = std::stod(book.xa);
  y = std::stod(book.ya);
  long long azimuth = azimuthOf(random);  // seconds, into A
  book.ta = Dms((azimuth + 180 * 3600) % (360 * 3600));
  for (std::size_t k = 0; k <= n; ++k) {
    // Left angles near a straight line, bent by up to a degree, or turned by
    // `turn` degrees at every point (a traverse that winds back).
    const long long angle = 180 * 3600 + bend(random) + static_cast<long long>(turn * 3600);
    azimuth = ((azimuth + angle - 180 * 3600) % (360 * 3600) + 360 * 3600) % (360 * 3600);
    FieldBookStation s{"P" + std::to_string(k), Dms(right ? 360 * 3600 - angle : angle), ""};
    if (k == 0) s.name = "A";
    if (k == n) s.name = "B";
    if (k < n) {
      s.side = Metres(length(random));
      const double a = static_cast<double>(azimuth) / 3600 * kPi / 180;
      x += std::stod(s.side) * std::cos(a);
      y += std::stod(s.side) * std::sin(a);
    }
    book.stations.push_back(s);
  }
  if (right) book.angle_kind = AngleKind::kRight;
  book.tb = Dms(((azimuth + noise(random)) % (360 * 3600) + 360 * 3600) % (360 * 3600));
  book.xb = Metres(x + offset(random));
  book.yb = Metres(y + offset(random));
  return book;
}

std::string TextSheet(const SheetTable& table) {
  std::ostringstream out;
  WriteTextSheet(table, out);
  return out.str();
}

SheetTable Table(const FieldBook& book) {
  SheetOptions options;
  options.grade = Grade::kMapping;
  options.rigorous = false;
  return ComputeSheet(book, options);
}

TEST(PrintedSums, StationExample) {
  std::istringstream in(ReadFile(DataPath("station-example.csv")));
  const SheetTable table = Table(ReadFieldBook(in, "station-example.csv"));
  const std::string text = TextSheet(table);
  CheckPrintedArithmetic(table, text, "station example");
  // The faults a checker found in it: corrections of -6.2″ four times beside
  // Σ -25.0″, and 711.381 − 202.656 printed as 508.726.
  EXPECT_NE(text.find("-25.0"), std::string::npos);
  EXPECT_NE(text.find("-202.655"), std::string::npos) << text;
}

// Forty sides whose corrections are a fraction of the last printed digit,
// random traverses of every size, and traverses that wind round and come back.
TEST(PrintedSums, FortySidesAndRandomTraverses) {
  std::mt19937 random(20201);
  {
    const SheetTable table = Table(RandomBook(40, random, 0));
    CheckPrintedArithmetic(table, TextSheet(table), "N = 40");
  }
  for (int i = 0; i < 30; ++i) {
    const std::size_t n = 1 + static_cast<std::size_t>(random() % 60);
    const double turn = i % 3 == 0 ? 360.0 / static_cast<double>(n + 1) : 0;
    const SheetTable table = Table(RandomBook(n, random, turn));
    CheckPrintedArithmetic(table, TextSheet(table), "random " + std::to_string(i) + ", N = " + std::to_string(n));
  }
}

// A checker compares the sheet with the 记录簿 line by line: a book of right
// angles shows its right angles, their corrections and the corrected right
// angles, and the columns still add up.
TEST(PrintedSums, RightAngleBooksPrintTheAnglesAsObserved) {
  std::mt19937 random(360);
  for (int i = 0; i < 10; ++i) {
    const std::size_t n = 1 + static_cast<std::size_t>(random() % 30);
    const FieldBook book = RandomBook(n, random, i % 2 == 0 ? 360.0 / static_cast<double>(n + 1) : 0, true);
    const SheetTable table = Table(book);
    const std::string text = TextSheet(table);
    CheckPrintedArithmetic(table, text, "right angles " + std::to_string(i) + ", N = " + std::to_string(n));
    // A's row starts with the right angle as the book has it.
    const std::string typed = book.stations[0].angle;
    const std::string shown = typed.substr(0, typed.find('.')) + "°" + typed.substr(typed.find('.') + 1, 2) + "′" +
                              typed.substr(typed.find('.') + 3, 2) + ".0″";
    EXPECT_NE(text.find("\nA " + std::string(4, ' ')), std::string::npos);
    EXPECT_NE(text.find(shown), std::string::npos) << shown << "\n" << text;
  }
}

// One rounding of every printed number: the binary noise removed, then an
// exact half to the even digit (四舍六入五成双), which the footnote names.
TEST(PrintedSums, ExactTiesRoundToEvenAfterTheNoiseIsRemoved) {
  const struct {
    double value, per_unit;
    long long count;
  } cases[] = {
      {(150 * 3600 + 52.75) / 3600.0, 36000, (150 * 3600 + 52) * 10LL + 8},  // 52.75″ → 52.8
      {(150 * 3600 + 57.25) / 3600.0, 36000, (150 * 3600 + 57) * 10LL + 2},  // 57.25″ → 57.2
      {57.35 / 3600, 36000, 574},
      {-57.25 / 3600, 36000, -572},
      {0.05 / 3600, 36000, 0},
      {0.15 / 3600, 36000, 2},
      {0.1 + 0.2, 10, 3},                 // 0.30000000000000004
      {1000.0005, 1000, 1000000},         // mm: …0.5 to the even 0
      {1000.0015, 1000, 1000002},
      {2.0025 - 1e-12, 1000, 2002},       // noise below a millionth still a tie
      {2.00251, 1000, 2003},              // a true excess is no tie
  };
  for (const auto& c : cases) EXPECT_EQ(RoundedCount(c.value, c.per_unit), c.count) << c.value;
  EXPECT_EQ(DmsText(57.25 / 3600), "0°00′57.2″");
  EXPECT_EQ(DmsText(52.75 / 3600), "0°00′52.8″");
  EXPECT_EQ(CoordinateText(0.0005), "0.000");
  EXPECT_EQ(CoordinateText(-0.0015), "-0.002");
  std::istringstream in(ReadFile(DataPath("station-example.csv")));
  EXPECT_NE(TextSheet(Table(ReadFieldBook(in, "station-example.csv"))).find("四舍六入五成双"), std::string::npos);
}

// Coordinates beyond what whole millimetres sum to exactly: each value is
// printed rounded on its own and no note claims the columns add up.
TEST(PrintedSums, BeyondWholeCountsEachValueIsRoundedAlone) {
  std::istringstream in("start,1e13,0,0\nend,1e13,20,0\nstation,A,270,10\nstation,P,180,10\nstation,B,90\n");
  const SheetTable table = Table(ReadFieldBook(in, "far.csv"));
  const std::string text = TextSheet(table);
  EXPECT_NE(text.find(CoordinateText(1e13)), std::string::npos) << text;
  EXPECT_EQ(text.find("注："), std::string::npos);
}

}  // namespace
}  // namespace traverse::test
