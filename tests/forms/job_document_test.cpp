// A job through the one sheet document: three traverses (closed, connecting
// between known points, open) to text, HTML and .xlsx as one traverse goes,
// the header to sign, the orientation points named on the azimuth rows, and
// worksheet names a workbook can hold.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "book/field_book.h"
#include "book/job.h"
#include "cli/sheet_main.h"
#include "sheet/job_document.h"
#include "xlsx/xlsx_check.h"

namespace traverse {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

std::string Slurp(const std::filesystem::path& path) {
  std::ifstream f(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), {}};
}

const std::string kBook = Slurp(TRAVERSE_FORMS_DATA "/three-traverses.csv");

struct SheetRun {
  int status;
  std::string out, err;
};

SheetRun Sheet(std::vector<std::string> args, const std::string& book) {
  std::istringstream in(book);
  std::ostringstream out, err;
  args.insert(args.begin(), "-");
  const int status = SheetMain(args, in, out, err, nullptr, false);
  return {status, out.str(), err.str()};
}

// A part of a written workbook (unzip -p), e.g. xl/workbook.xml.
std::string Part(const std::string& xlsx, const std::string& name) {
  std::string text;
  FILE* pipe = popen(("unzip -p '" + xlsx + "' " + name).c_str(), "r");
  if (!pipe) return text;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) text.append(buffer, n);
  pclose(pipe);
  return text;
}

class JobDocument : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("job-document-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string Path(const char* name) const { return (dir_ / name).string(); }
  std::filesystem::path dir_;
};

// The line of `text` that starts with `start`, after `from`.
std::string LineStarting(const std::string& text, const std::string& start, std::size_t from = 0) {
  const std::size_t at = text.find("\n" + start, from);
  if (at == std::string::npos) return "";
  return text.substr(at + 1, text.find('\n', at + 1) - at - 1);
}

TEST_F(JobDocument, TextSheetsInOrderWithTheHeaderToSignAndTheOrientationPointsNamed) {
  const SheetRun r = Sheet({"--grade", "mapping"}, kBook);
  ASSERT_EQ(r.status, kExitOk) << r.err;
  const std::string text = "\n" + r.out;  // every line after a line break
  std::size_t last = 0;
  for (const char* title : {"闭合导线坐标计算表（北环）", "附合导线坐标计算表（东线）", "支导线坐标计算表（支线）",
                            "控制点成果表"}) {
    const std::size_t at = text.find(std::string("\n") + title + "\n", last);
    ASSERT_NE(at, std::string::npos) << title;
    last = at + 1;
  }
  // The header under every sheet's title: what the book gives, blanks to sign.
  const std::size_t headers = [&] {
    std::size_t n = 0;
    for (std::size_t at = 0; (at = text.find("工程名称：一号路图根控制　日期：2026-12-13　仪器：________\n"
                                             "观测者：________　记录者：________　计算者：王工　检查者：________\n",
                                             at)) != std::string::npos;
         ++at) {
      ++n;
    }
    return n;
  }();
  EXPECT_EQ(headers, 3u);
  // The first azimuth row names the backsight, the last the foresight: G2
  // and K3 by 坐标反算 from the known points.
  const std::size_t east = text.find("附合导线坐标计算表（东线）");
  EXPECT_THAT(LineStarting(text, "G2", east), HasSubstr("90°00′00.0″"));
  EXPECT_THAT(LineStarting(text, "K3", east), HasSubstr("90°00′00.0″"));
  const std::size_t k2 = text.find("\nK2 ", east), k3 = text.find("\nK3 ", east);
  EXPECT_LT(k2, k3);
  EXPECT_THAT(LineStarting(text, "P1", text.find("支导线坐标计算表")), HasSubstr("270°00′04.7″"));
  // The 成果表: known points, then each computed point with its traverse.
  const std::size_t table = text.find("\n控制点成果表\n");
  EXPECT_THAT(LineStarting(text, "G1", table), testing::MatchesRegex("G1 +1000\\.000 +1000\\.000 +45\\.120 +已知点"));
  EXPECT_THAT(LineStarting(text, "C1", table), testing::MatchesRegex("C1 +1000\\.003 +1200\\.009 +图根 +东线"));
  EXPECT_THAT(LineStarting(text, "Z1", table), testing::MatchesRegex("Z1 +1150\\.007 +800\\.002 +图根 +支线"));
  EXPECT_THAT(text, HasSubstr("  结论：按 GB 50026—2020《工程测量标准》图根导线限差，合格"));
  EXPECT_THAT(text, HasSubstr("  点“P2”取自北环的计算成果"));
}

TEST_F(JobDocument, HtmlAndWorkbookComeFromTheSameDocument) {
  const SheetRun r = Sheet({"--grade", "mapping", "-o", Path("job.html"), "-o", Path("job.xlsx")}, kBook);
  ASSERT_EQ(r.status, kExitOk) << r.err;
  const std::string html = Slurp(dir_ / "job.html");
  EXPECT_THAT(html, Not(HasSubstr("<pre")));
  EXPECT_THAT(html, HasSubstr("<title>控制测量计算表</title>"));
  EXPECT_THAT(html, HasSubstr("@page { size: A4 landscape;"));  // the single sheet's print style
  EXPECT_THAT(html, HasSubstr("<h1 class=\"page\">附合导线坐标计算表（东线）</h1>"));
  EXPECT_THAT(html, HasSubstr("<td class=\"name\">K3</td>"));
  EXPECT_THAT(html, HasSubstr("<p class=\"verdict ok\">结论：按 GB 50026"));
  EXPECT_THAT(html, HasSubstr("<tr class=\"point\"><td class=\"name\">C1</td><td>1000.003</td><td>1200.009</td>"));

  const std::string xlsx = Path("job.xlsx");
  EXPECT_EQ(WorkbookFault(xlsx), "");
  const std::string book = Part(xlsx, "xl/workbook.xml");
  std::size_t last = 0;
  for (const char* sheet : {"北环", "东线", "支线", "控制点成果表"}) {
    const std::size_t at = book.find(std::string("name=\"") + sheet + "\"");
    ASSERT_NE(at, std::string::npos) << sheet << "\n" << book;
    EXPECT_GT(at, last) << sheet;
    last = at;
  }
  EXPECT_THAT(book, Not(HasSubstr("name=\"导线略图\"")));  // a workbook has no sketch
  const std::string strings = Part(xlsx, "xl/sharedStrings.xml");
  for (const char* text : {"闭合导线坐标计算表（北环）", "检查者：________", "90°00′00.0″", "已知点", "东线"}) {
    EXPECT_THAT(strings, HasSubstr(text));
  }
  // Coordinates are numbers in the 成果表's worksheet (the fourth).
  const std::string control = Part(xlsx, "xl/worksheets/sheet4.xml");
  EXPECT_THAT(control, HasSubstr("<v>1150.007</v>"));
  EXPECT_THAT(control, HasSubstr("<v>45.12</v>"));
}

TEST(JobSheetNames, EachATitleAWorkbookCanHold) {
  const struct {
    const char* title;
    const char* name;
  } cases[] = {
      {"a/b:c", "a_b_c"},                                // characters a worksheet name may not hold
      {"A_B_C", "A_B_C(2)"},                             // one name of two, whatever the case
      {"history", "导线 3"},                             // Excel's own
      {"一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十一二", "一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十一"},
      {"控制点成果表", "控制点成果表"},
  };
  std::string book = "known,G1,1000,1000\nknown,G2,1000,700\n";
  for (const auto& c : cases) {
    book += std::string("traverse,open,") + c.title + "\nstart,G1,G2\nstation,G1,90.0000,50\nstation,Z,,\n";
  }
  std::istringstream in(book);
  const Job job = ComputeJob(ReadFieldBook(in, "job.csv"));
  const std::vector<std::string> names = JobSheetNames(job);
  ASSERT_EQ(names.size(), std::size(cases) + 1);
  for (std::size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(names[i], cases[i].name) << cases[i].title;
  EXPECT_EQ(names.back(), "控制点成果表(2)");
}

}  // namespace
}  // namespace traverse
