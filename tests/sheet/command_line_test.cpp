// traverse-sheet as a whole, in the process: options, exit status, messages,
// outputs that appear complete or not at all.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cli/command_line.h"
#include "cli/sheet_main.h"
#include "sheet_test_support.h"

namespace traverse::test {
namespace {

struct Outcome {
  int status;
  std::string out, err;
};

Outcome RunSheet(const std::vector<std::string>& args, const std::string& input = "",
            const PdfWriter& pdf = nullptr, bool terminal = false) {
  std::istringstream in(input);
  std::ostringstream out, err;
  const int status = SheetMain(args, in, out, err, pdf, terminal);
  return {status, out.str(), err.str()};
}

class TempDir {
 public:
  TempDir() {
    char pattern[] = "/tmp/traverse-sheet-test-XXXXXX";
    path_ = mkdtemp(pattern);
  }
  ~TempDir() {
    for (const std::string& f : Files()) std::remove((path_ + "/" + f).c_str());
    rmdir(path_.c_str());
  }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }
  std::set<std::string> Files() const {
    std::set<std::string> files;
    DIR* d = opendir(path_.c_str());
    while (const dirent* e = readdir(d)) {
      const std::string n = e->d_name;
      if (n != "." && n != "..") files.insert(n);
    }
    closedir(d);
    return files;
  }

 private:
  std::string path_;
};

void Write(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

TEST(SheetCommandLine, UsageErrorsExit64WithTheReason) {
  const struct {
    std::vector<std::string> args;
    const char* reason;
  } cases[] = {
      {{}, "缺少输入文件"},
      {{"a.csv", "b.csv"}, "只能有一个输入文件"},
      {{"a.csv", "--bogus"}, "不认识的选项 “--bogus”"},
      {{"a.csv", "-o"}, "选项 -o 后面缺少值"},
      {{"a.csv", "-o", "out.doc"}, "不认识输出文件 “out.doc” 的扩展名"},
      {{"a.csv", "-o", "x.csv", "-o", "x.csv"}, "输出文件 “x.csv” 给了两次"},
      {{"a.csv", "--grade", "fifth"}, "不认识的等级 “fifth”"},
      {{"a.csv", "--sigma-angle", "0"}, "--sigma-angle 的值应为大于 0 的数，却是“0”。"},
      {{"a.csv", "--sigma-angle=abc"}, "--sigma-angle 的值应为大于 0 的数，却是“abc”。"},
      {{"a.csv", "--sigma-distance", "3"}, "--sigma-distance 的值有误：测距中误差 “3” 应写作 A+B"},
      {{"a.csv", "--sigma-distance", "0+0"}, "的两部分都为 0"},
      {{"a.csv", "--sigma-distance", "-1+2"}, "测距中误差 “-1+2” 应写作 A+B"},
  };
  for (const auto& c : cases) {
    const Outcome o = RunSheet(c.args);
    EXPECT_EQ(o.status, kExitUsage) << c.reason;
    EXPECT_NE(o.err.find(c.reason), std::string::npos) << o.err;
    EXPECT_NE(o.err.find("用法：traverse-sheet"), std::string::npos) << o.err;
    EXPECT_EQ(o.out, "");
  }
}

TEST(SheetCommandLine, OptionsInEveryForm) {
  const CommandLine line =
      ParseCommandLine({"-oa.csv", "--output=b.JSON", "--grade=class1", "--sigma-angle", "１.5",
                        "--sigma-distance", " 2 mm + 1.5 PPM ", "--", "-"});
  EXPECT_EQ(line.input, "-");
  EXPECT_EQ(line.outputs, (std::vector<std::string>{"a.csv", "b.JSON"}));
  EXPECT_EQ(line.options.grade, Grade::kClass1);
  EXPECT_EQ(line.options.sigma_angle_sec, 1.5);
  ASSERT_TRUE(line.options.sigma_distance);
  EXPECT_EQ(line.options.sigma_distance->a_mm, 2);
  EXPECT_EQ(line.options.sigma_distance->b_ppm, 1.5);
  EXPECT_EQ(ParseDistanceSigma("3+2").a_mm, 3);
  EXPECT_EQ(ParseDistanceSigma("0+2").b_ppm, 2);
}

TEST(SheetCommandLine, HelpIsChineseWithAnExample) {
  const Outcome o = RunSheet({"--help"});
  EXPECT_EQ(o.status, kExitOk);
  for (const char* part : {"用法：traverse-sheet", "station,A,150.2000,300", "--grade", "图根",
                           "1/55000", "--sigma-distance", "退出状态"}) {
    EXPECT_NE(o.out.find(part), std::string::npos) << part;
  }
}

TEST(SheetCommandLine, TextTableOnStandardOutputFromStandardInput) {
  const Outcome o = RunSheet({"-"}, ReadFile(DataPath("station-example.csv")));
  EXPECT_EQ(o.status, kExitOk) << o.err;
  EXPECT_NE(o.out.find("附合导线坐标计算表"), std::string::npos);
  EXPECT_NE(o.out.find("1918.149"), std::string::npos);
  EXPECT_EQ(o.err, "");
}

// A failure of any kind leaves every output as it was and no file behind.
TEST(SheetCommandLine, FailuresWriteNothing) {
  TempDir dir;
  const std::string good = dir / "good.csv";
  Write(good, ReadFile(DataPath("station-example.csv")));
  Write(dir / "zero.csv", "start,1,2,3\nend,1,2,3\nstation,A,180,0\nstation,B,180\n");
  Write(dir / "bad.csv", "start,1,2,3\nend,1,2\n");
  Write(dir / "old.json", "old");
  const struct {
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {{dir / "bad.csv", "-o", dir / "old.json"},
       "第 2 行第 4 列：缺少闭合点 B 的外方位角 TB。"},
      {{dir / "zero.csv", "-o", dir / "old.json"}, "导线全长 [S] 为零"},
      {{dir / "missing.csv", "-o", dir / "old.json"}, "无法打开输入文件"},
      {{dir / "", "-o", dir / "old.json"}, "是一个目录"},
      {{good, "-o", dir / "new.csv", "-o", dir / "no/such/dir.json"}, "目录不存在"},
      {{good, "-o", dir / "new.csv", "-o", dir / "x.pdf"}, "没有 Qt，不能写出 PDF"},
  };
  const std::set<std::string> before = dir.Files();
  for (const auto& c : cases) {
    const Outcome o = RunSheet(c.args);
    EXPECT_EQ(o.status, kExitFailure) << c.message;
    EXPECT_NE(o.err.find(c.message), std::string::npos) << o.err;
    EXPECT_EQ(ReadFile(dir / "old.json"), "old");
    EXPECT_EQ(dir.Files(), before) << c.message;
  }
}

TEST(SheetCommandLine, OutputsReplacedWholeByExtension) {
  TempDir dir;
  Write(dir / "book.csv", ReadFile(DataPath("station-example.csv")));
  Write(dir / "out.csv", "old");
  const Outcome o =
      RunSheet({dir / "book.csv", "-o", dir / "out.csv", "-o", dir / "out.json", "-o", dir / "t.TXT"});
  ASSERT_EQ(o.status, kExitOk) << o.err;
  EXPECT_EQ(ReadFile(dir / "out.csv").rfind("point,angle_observed_deg,", 0), 0u);
  EXPECT_EQ(ReadFile(dir / "out.json").rfind("{\"summary\":", 0), 0u);
  EXPECT_EQ(ReadFile(dir / "t.TXT").rfind("附合导线坐标计算表", 0), 0u);
  EXPECT_EQ(dir.Files(), (std::set<std::string>{"book.csv", "out.csv", "out.json", "t.TXT"}));
  struct stat st {};
  stat((dir / "out.json").c_str(), &st);
  const mode_t mask = umask(0);
  umask(mask);
  EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);
}

TEST(SheetCommandLine, PdfGoesToTheWriterGivenThenIntoPlace) {
  TempDir dir;
  Write(dir / "book.csv", ReadFile(DataPath("station-example.csv")));
  std::string written;
  const PdfWriter pdf = [&](const SheetTable& table, const std::string& path) {
    written = path;
    std::ofstream(path) << "%PDF " << table.points.size();
  };
  ASSERT_EQ(RunSheet({dir / "book.csv", "-o", dir / "s.pdf"}, "", pdf).status, kExitOk);
  EXPECT_NE(written, dir / "s.pdf");  // a temporary file beside it
  EXPECT_EQ(ReadFile(dir / "s.pdf"), "%PDF 4");
  const PdfWriter failing = [](const SheetTable&, const std::string&) {
    throw std::runtime_error("字体缺失");
  };
  const Outcome o = RunSheet({dir / "book.csv", "-o", dir / "s.pdf"}, "", failing);
  EXPECT_EQ(o.status, kExitFailure);
  EXPECT_NE(o.err.find("字体缺失"), std::string::npos) << o.err;
  EXPECT_EQ(ReadFile(dir / "s.pdf"), "%PDF 4");
  EXPECT_EQ(dir.Files(), (std::set<std::string>{"book.csv", "s.pdf"}));
}

// On a terminal from 100,000 stations on, never below nor off a terminal.
TEST(SheetCommandLine, ProgressLineOnlyForLargeBooksOnATerminal) {
  // Due south along sides of 1 m: every closure is zero.
  std::string small = "start,0,0,0\nend,-10,0,180\n";
  for (int k = 0; k < 10; ++k) small += "station,P" + std::to_string(k) + ",180,1\n";
  small += "station,B,180\n";
  EXPECT_EQ(RunSheet({"-"}, small, nullptr, true).err, "");

  std::string large = "start,0,0,0\nend,-100000,0,180\n";
  for (std::size_t k = 0; k < kProgressStations; ++k) large += "station,P" + std::to_string(k) + ",180,1\n";
  large += "station,B,180\n";
  TempDir dir;
  const Outcome quiet = RunSheet({"-", "-o", dir / "a.csv"}, large, nullptr, false);
  EXPECT_EQ(quiet.status, kExitOk) << quiet.err;
  EXPECT_EQ(quiet.err, "");
  const Outcome shown = RunSheet({"-", "-o", dir / "a.csv"}, large, nullptr, true);
  EXPECT_EQ(shown.status, kExitOk) << shown.err;
  EXPECT_NE(shown.err.find("写出 "), std::string::npos) << shown.err;
  // The line is cleared at the end: nothing is left on the terminal.
  EXPECT_EQ(shown.err.substr(shown.err.size() - 4), "\r\033[K");
}

}  // namespace
}  // namespace traverse::test
