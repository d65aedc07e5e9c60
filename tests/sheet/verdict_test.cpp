// The verdict of a grade: every check of the standard with its limit, the
// traverse length and mean side among them, the short-traverse closure, and a
// failed sheet stamped where a reader looks first.
#include <optional>
#include <sstream>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "book/field_book.h"
#include "book/sheet_table.h"
#include "sheet/json_sheet.h"
#include "sheet/sheet_rows.h"
#include "sheet/text_sheet.h"
#include "sheet_test_support.h"

namespace traverse::test {
namespace {

SheetTable TableOf(const std::string& book, std::optional<Grade> grade,
                   std::optional<double> scale = std::nullopt) {
  std::istringstream in(book);
  SheetOptions options;
  options.grade = grade;
  options.map_scale = scale;
  options.rigorous = false;
  return ComputeSheet(ReadFieldBook(in, "book.csv"), options);
}

std::string Text(const SheetTable& table) {
  std::ostringstream out;
  WriteTextSheet(table, out);
  return out.str();
}

// The station example: fβ 25″ (n = 4), f 20.66 mm, [S] 830.75 m, K 1/40207,
// mean side 276.9 m — hand-checked against each grade's row.
TEST(SheetVerdict, EachCheckOfTheGradeAgainstTheStationExample) {
  struct Case {
    Grade grade;
    std::optional<double> scale;
    bool fb, closure, length, mean_side;
    bool lengthChecked, shortTraverse;
  };
  const Case cases[] = {
      {Grade::kThird, {}, false, true, true, true, true, true},     // K 1/40207 misses, f ≤ 13 cm
      {Grade::kFourth, {}, false, true, true, true, true, true},    // fβ ±10″
      {Grade::kClass1, {}, false, true, true, true, true, true},    // fβ ±20″
      {Grade::kClass2, {}, true, true, true, false, true, false},   // mean side > 250 m
      {Grade::kClass3, {}, true, true, true, false, true, false},   // mean side > 100 m
      {Grade::kMappingFirst, 1000.0, true, true, true, true, true, false},
      {Grade::kMapping, 500.0, true, true, false, true, true, false},  // 830.75 m > 500 m
      {Grade::kMapping, 5000.0, true, true, true, true, true, true},   // shorter than 5000 m / 3
      {Grade::kMapping, {}, true, true, true, true, false, false},     // no scale: not checked
  };
  const std::string book = ReadFile(DataPath("station-example.csv"));
  for (const Case& c : cases) {
    const SheetTable table = TableOf(book, c.grade, c.scale);
    const SheetVerdict& v = *table.verdict;
    const std::string what = std::string(LimitsOf(c.grade).option) + " 1:" + (c.scale ? std::to_string(*c.scale) : "-");
    EXPECT_EQ(v.fb_ok, c.fb) << what;
    EXPECT_EQ(v.closure_ok(), c.closure) << what;
    EXPECT_EQ(v.length_ok, c.length) << what;
    EXPECT_EQ(v.mean_side_ok, c.mean_side) << what;
    EXPECT_EQ(v.length_limit_m.has_value(), c.lengthChecked) << what;
    EXPECT_EQ(v.short_traverse, c.shortTraverse) << what;
    const bool ok = c.fb && c.closure && c.length && c.mean_side;
    EXPECT_EQ(v.ok(), ok) << what;

    // The text names the standard, lists each check, and stamps a failure
    // in its first lines.
    const std::string text = Text(table);
    const std::string verdict = OverallVerdict(table);
    EXPECT_NE(verdict.find("GB 50026—2020《工程测量标准》"), std::string::npos) << verdict;
    EXPECT_NE(text.find(verdict), std::string::npos) << what;
    EXPECT_EQ(text.find(kUnusableStamp) < 60, !ok) << what << "\n" << text.substr(0, 200);
    EXPECT_NE(text.find(c.lengthChecked ? "导线全长限值" : "此项未查"), std::string::npos) << what;
  }
}

TEST(SheetVerdict, UngradedSheetHasNoStamp) {
  const std::string text = Text(TableOf(ReadFile(DataPath("station-example.csv")), std::nullopt));
  EXPECT_EQ(text.find(kUnusableStamp), std::string::npos);
  EXPECT_EQ(text.find("结论"), std::string::npos);
}

// f at or beyond [S]: K is the ratio itself, never "1/0"; JSON's m is 0, not -0.0.
TEST(SheetVerdict, ClosureBeyondTheLengthPrintsTheRatio) {
  const char* const books[] = {
      // One side of 1 m towards a B 10 m away.
      "start,0,0,180\nend,10,0,0\nstation,A,180,1\nstation,B,180\n",
      // A side typed negative: M would be -0.
      "start,0,0,180\nend,10,0,0\nstation,A,180,-1\nstation,B,180\n",
  };
  for (const char* book : books) {
    const SheetTable table = TableOf(book, Grade::kMapping);
    const std::string text = Text(table);
    EXPECT_EQ(text.find("1/0"), std::string::npos) << text;
    EXPECT_NE(text.find("f/[S] = "), std::string::npos) << text;
    EXPECT_NE(text.find(kUnusableStamp), std::string::npos);
    std::ostringstream json;
    WriteJsonSheet(table, json);
    EXPECT_EQ(json.str().find("\"m\":-0.0"), std::string::npos) << json.str().substr(0, 200);
    EXPECT_EQ(nlohmann::json::parse(json.str())["summary"]["verdict"]["overall"], "超限");
  }
}

}  // namespace
}  // namespace traverse::test
