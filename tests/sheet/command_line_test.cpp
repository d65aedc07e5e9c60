// traverse-sheet as a whole, in the process: options, exit status, messages,
// outputs that appear complete or not at all.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "cli/command_line.h"
#include "book/field_book.h"
#include "cli/sheet_main.h"
#include "sheet_test_support.h"

namespace traverse::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::ThrowsMessage;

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
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }
  const std::string& path() const { return path_; }
  // Names in the directory, hidden ones (temporary files) included.
  std::set<std::string> Files(const std::string& sub = "") const {
    std::set<std::string> files;
    DIR* d = opendir((path_ + "/" + sub).c_str());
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
      {{"a.csv", "--grade", "fifth"}, "--grade 的值应为 third、fourth"},
      {{"a.csv", "--sigma-angle", "0"}, "--sigma-angle 的值应为 0.01 到 3600 之间的秒数，却是“0”。"},
      {{"a.csv", "--sigma-angle=abc"}, "却是“abc”。"},
      {{"a.csv", "--sigma-distance", "3"}, "--sigma-distance 的值有误：测距中误差 “3” 应写作 A+B"},
      {{"a.csv", "--sigma-distance", "0+0"}, "的两部分都为 0"},
      {{"a.csv", "--sigma-distance", "-1+2"}, "测距中误差 “-1+2” 应写作 A+B"},
      // Numbers a solver cannot weigh, refused before anything is read.
      {{"a.csv", "--sigma-distance", "1e-300+0"}, "A 和 B 各应为 0 或 0.01 到 1000 之间的数"},
      {{"a.csv", "--sigma-distance", "3+1e9"}, "却是“3+1e9”"},
      {{"a.csv", "--sigma-angle", "1e308"}, "--sigma-angle 的值应为 0.01 到 3600 之间的秒数"},
      {{"a.csv", "--sigma-angle", "1e-300"}, "却是“1e-300”"},
      {{"a.csv", "--scale", "0"}, "--scale 的值应为比例尺 1:N 的分母 N（100 到 1000000）"},
      {{"a.csv", "--scale", "2:500"}, "却是“2:500”"},
      {{"a.csv", "--scale", "1:1e9"}, "却是“1:1e9”"},
      {{"a.csv", "--grade", "五等"}, "应为 third、fourth、class1、class2、class3、mapping-first 或 mapping，或 三等"},
      // A switch takes no value; "=" never becomes part of a file name.
      {{"a.csv", "--blunders=yes"}, "选项 --blunders 不带值"},
      {{"a.csv", "-o="}, "输出文件名为空"},
      {{"a.csv", "-o=x.doc"}, "不认识输出文件 “x.doc” 的扩展名：应为 .txt、.csv、.json、.svg、.html、.pdf、.xlsx、.dat 或 .dxf"},
      {{"a.csv", "-x"}, "不认识的选项 “-x”"},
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
  const CommandLine line = ParseCommandLine(
      {"-oa.csv", "--output=b.JSON", "-o=c.htm", "-o", "=d.svg", "--grade=class1", "--sigma-angle",
       "１.5", "--sigma-distance", " 2 mm + 1.5 PPM ", "--scale=1:500", "--blunders", "--", "-"});
  EXPECT_EQ(line.input, "-");
  EXPECT_EQ(line.outputs, (std::vector<Output>{{"a.csv", OutputFormat::kCsv},
                                               {"b.JSON", OutputFormat::kJson},
                                               {"c.htm", OutputFormat::kHtml},
                                               {"=d.svg", OutputFormat::kSvg}}));
  EXPECT_EQ(line.options.grade, Grade::kClass1);
  EXPECT_EQ(line.options.map_scale, 500);
  EXPECT_TRUE(line.options.blunders);
  EXPECT_FALSE(ParseCommandLine({"a.csv"}).options.blunders);
  EXPECT_EQ(ParseCommandLine({"a.csv", "--scale", "２０００"}).options.map_scale, 2000);
  EXPECT_EQ(ParseCommandLine({"a.csv", "--scale", "1∶1000"}).options.map_scale, 1000);
  EXPECT_EQ(line.options.sigma_angle_sec, 1.5);
  ASSERT_TRUE(line.options.sigma_distance);
  EXPECT_EQ(line.options.sigma_distance->a_mm, 2);
  EXPECT_EQ(line.options.sigma_distance->b_ppm, 1.5);
  EXPECT_EQ(ParseDistanceSigma("3+2").a_mm, 3);
  EXPECT_EQ(ParseDistanceSigma("0+2").b_ppm, 2);
}

// Every grade of the table by either of its names, so a grade added to the
// table is taken without a change here.
TEST(SheetCommandLine, GradesByTheirEnglishOrChineseNames) {
  for (const GradeLimits& g : GradeTable()) {
    for (const char* name : {g.option, g.name}) {
      EXPECT_EQ(ParseCommandLine({"a.csv", "--grade", name}).options.grade, g.grade) << name;
    }
  }
  EXPECT_EQ(ParseCommandLine({"a.csv", "--grade=图根"}).options.grade, Grade::kMapping);
}

// The help is made from the option table: every option and every format
// appears, and the usage line names every option but the help.
TEST(SheetCommandLine, HelpAndUsageMadeFromTheTables) {
  const std::string help = HelpText();
  for (const OptionRow& row : OptionTable()) {
    for (const std::string& name : row.names) EXPECT_NE(help.find(name), std::string::npos) << name;
    if (row.names.front() != "-h") {
      EXPECT_NE(UsageLine().find("[" + row.names.front()), std::string::npos) << row.names.front();
    }
  }
  for (const FormatRow& f : FormatTable()) {
    EXPECT_NE(help.find(std::string(f.extension) + " "), std::string::npos) << f.extension;
  }
  for (const char* part : {"-o, --output 输出文件\n", "[-o 输出文件]...", "[--blunders]",
                           "--scale 比例尺分母", "没有 --grade 时为 6″", "默认 3+2",
                           "  64  命令行用法错误"}) {
    EXPECT_NE(help.find(part), std::string::npos) << part;
  }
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
  EXPECT_EQ(ReadFile(dir / "out.csv").rfind("\xEF\xBB\xBFpoint,angle_observed_deg,", 0), 0u);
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
  // The writer is told the output's name: its message never shows the
  // temporary file it writes.
  const PdfWriter full = [](const SheetTable&, const std::string&, const std::string& shown_as) {
    throw std::runtime_error("无法写入文件 " + shown_as);
  };
  const Outcome named = RunSheet({dir / "book.csv", "-o", dir / "s.pdf"}, "", full);
  EXPECT_EQ(named.err, "traverse-sheet：写出 PDF 文件 " + dir / "s.pdf" + " 失败：无法写入文件 " + dir / "s.pdf" + "。\n");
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


// ---- Files lose nothing -----------------------------------------------------

// Due south along sides of 1 m: every closure is zero, any size.
std::string StraightBook(std::size_t sides) {
  std::string book = "start,0,0,0\nend,-" + std::to_string(sides) + ",0,180\n";
  for (std::size_t k = 0; k < sides; ++k) book += "station,P" + std::to_string(k) + ",180,1\n";
  return book + "station,B,180\n";
}

std::set<std::string> TemporaryFiles(const TempDir& dir, const std::string& sub = "") {
  std::set<std::string> temps;
  for (const std::string& f : dir.Files(sub)) {
    if (f.find(".tmp-") != std::string::npos) temps.insert(f);
  }
  return temps;
}

mode_t ModeOf(const std::string& path) {
  struct stat st {};
  stat(path.c_str(), &st);
  return st.st_mode & 07777;
}

// Refused before anything is written: the field book is never overwritten by
// its own sheet, whichever name points at it, and one file is one output.
TEST(SheetFiles, SameFileRefusedBeforeAnythingIsWritten) {
  TempDir dir;
  const std::string book = ReadFile(DataPath("station-example.csv"));
  Write(dir / "book.csv", book);
  Write(dir / "t.csv", "old");
  ASSERT_EQ(symlink("book.csv", (dir / "link.csv").c_str()), 0);
  ASSERT_EQ(link((dir / "book.csv").c_str(), (dir / "hard.csv").c_str()), 0);
  ASSERT_EQ(mkdir((dir / "sub").c_str(), 0755), 0);
  const struct {
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {{dir / "book.csv", "-o", dir / "book.csv"}, "就是输入文件"},
      {{dir / "book.csv", "-o", dir / "link.csv"}, "就是输入文件"},
      {{dir / "book.csv", "-o", dir / "hard.csv"}, "就是输入文件"},
      {{dir / "link.csv", "-o", dir / "sub/../book.csv"}, "就是输入文件"},
      {{dir / "book.csv", "-o", dir / "t.csv", "-o", dir / "./t.csv"}, "是同一个文件"},
      {{dir / "book.csv", "-o", dir / "n.json", "-o", dir / "sub/../n.json"}, "是同一个文件"},
      {{dir / "book.csv", "-o", dir / "t.csv", "-o", dir / "sub/../link.csv"}, "就是输入文件"},
  };
  const std::set<std::string> before = dir.Files();
  for (const auto& c : cases) {
    const Outcome o = RunSheet(c.args);
    EXPECT_EQ(o.status, kExitFailure) << c.message;
    EXPECT_NE(o.err.find(c.message), std::string::npos) << o.err;
    EXPECT_EQ(ReadFile(dir / "book.csv"), book);
    EXPECT_EQ(ReadFile(dir / "t.csv"), "old");
    EXPECT_EQ(dir.Files(), before) << c.message;
  }
}

// A link at an output path is written through to its target (also a link to
// nowhere yet); a file's mode is kept; a name at the length limit works.
TEST(SheetFiles, LinksWrittenThroughModesKeptLongNamesTaken) {
  TempDir dir;
  Write(dir / "book.csv", ReadFile(DataPath("station-example.csv")));
  ASSERT_EQ(mkdir((dir / "real").c_str(), 0755), 0);
  Write(dir / "real/target.csv", "old");
  chmod((dir / "real/target.csv").c_str(), 0600);
  ASSERT_EQ(symlink("real/target.csv", (dir / "out.csv").c_str()), 0);
  ASSERT_EQ(symlink("real/new.json", (dir / "dangling.json").c_str()), 0);
  Write(dir / "mode.txt", "old");
  chmod((dir / "mode.txt").c_str(), 0640);
  const std::string longName = std::string(246, 'a') + ".svg";  // 250 bytes
  const Outcome o = RunSheet({dir / "book.csv", "-o", dir / "out.csv", "-o", dir / "dangling.json",
                              "-o", dir / "mode.txt", "-o", dir / longName});
  ASSERT_EQ(o.status, kExitOk) << o.err;
  struct stat st {};
  ASSERT_EQ(lstat((dir / "out.csv").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(ReadFile(dir / "real/target.csv").rfind("\xEF\xBB\xBFpoint,", 0), 0u);
  EXPECT_EQ(ModeOf(dir / "real/target.csv"), 0600u);
  EXPECT_EQ(ReadFile(dir / "real/new.json").rfind("{\"summary\":", 0), 0u);
  EXPECT_EQ(ModeOf(dir / "mode.txt"), 0640u);
  EXPECT_NE(ReadFile(dir / longName).find("<svg"), std::string::npos);
  EXPECT_EQ(dir.Files(), (std::set<std::string>{"book.csv", "real", "out.csv", "dangling.json",
                                                "mode.txt", longName}));
  EXPECT_EQ(dir.Files("real"), (std::set<std::string>{"target.csv", "new.json"}));
}

// A traverse too big for the PDF is refused as soon as it is read: no table
// computed for the other outputs, no file.
TEST(SheetFiles, PdfTooSmallForTheTraverseRefusedRightAfterReading) {
  TempDir dir;
  Write(dir / "book.csv", ReadFile(DataPath("station-example.csv")));  // 3 sides
  bool written = false;
  const auto writer = [&](const SheetTable&, const std::string& path) {
    written = true;
    Write(path, "%PDF");
  };
  const Outcome o = RunSheet({dir / "book.csv", "-o", dir / "a.csv", "-o", dir / "s.pdf"}, "",
                             PdfWriter(writer, 2));
  EXPECT_EQ(o.status, kExitFailure);
  EXPECT_NE(o.err.find("PDF 计算表最多容纳 2 条边，这本外业记录簿有 3 条"), std::string::npos) << o.err;
  EXPECT_FALSE(written);
  EXPECT_EQ(dir.Files(), std::set<std::string>{"book.csv"});
  EXPECT_EQ(RunSheet({dir / "book.csv", "-o", dir / "s.pdf"}, "", PdfWriter(writer, 3)).status,
            kExitOk);
  EXPECT_TRUE(written);
}

// Outputs that fail after the writers ran: the directory check before the
// first rename (b.json became a directory) or a rename itself (b.json's
// temporary file was removed by someone else), after a.csv was already
// replaced: a.csv is put back. Either way the old files stay as they were,
// no output is new and no temporary file is left.
TEST(SheetFiles, AllOrNothingWhenAnOutputCannotBeReplaced) {
  std::istringstream in(ReadFile(DataPath("station-example.csv")));
  const SheetTable table = ComputeSheet(ReadFieldBook(in, "station-example.csv"), SheetOptions{});
  const struct {
    const char* spoil;
    const char* message;
    std::set<std::string> left;
  } cases[] = {
      {"directory", "输出文件", {"a.csv", "b.json"}},
      {"temporary file removed", "无法把临时文件改名为输出文件", {"a.csv"}},
  };
  for (const auto& c : cases) {
    TempDir dir;
    Write(dir / "a.csv", "old");
    const std::vector<OutputTarget> targets =
        ResolveOutputs({{dir / "a.csv", OutputFormat::kCsv},
                        {dir / "b.json", OutputFormat::kJson},
                        {dir / "c.txt", OutputFormat::kText}},
                       "");
    // The outputs are written two at a time, the longest first: a.csv
    // starts last, when b.json has been started; its temporary file is
    // removed once it holds the writer's bytes, so that only the rename
    // can find it gone.
    const OutputProgress progress = [&](const std::string& path) -> WriteProgress {
      if (path != dir / "a.csv") return nullptr;
      if (std::string(c.spoil) == "directory") {
        mkdir((dir / "b.json").c_str(), 0755);
        return nullptr;
      }
      for (int wait = 0; wait < 1000; ++wait) {
        for (const std::string& f : TemporaryFiles(dir)) {
          struct stat st {};
          if (f.rfind(".b.json.", 0) == 0 && stat((dir / f).c_str(), &st) == 0 && st.st_size > 0) {
            std::remove((dir / f).c_str());
            return nullptr;
          }
        }
        usleep(10000);
      }
      ADD_FAILURE() << "b.json was not written beside a.csv";
      return nullptr;
    };
    EXPECT_THAT([&] { WriteOutputs(table, targets, nullptr, progress); },
                ThrowsMessage<OutputError>(HasSubstr(c.message)))
        << c.spoil;
    EXPECT_EQ(ReadFile(dir / "a.csv"), "old") << c.spoil;
    EXPECT_EQ(dir.Files(), c.left) << c.spoil;
  }
}

// A second run waits while another holds the lock of the output directory,
// renames nothing until it is free, then writes the whole set.
TEST(SheetFiles, SecondRunWaitsForTheFirstsLock) {
  TempDir dir;
  std::istringstream in(ReadFile(DataPath("station-example.csv")));
  const SheetTable table = ComputeSheet(ReadFieldBook(in, "station-example.csv"), SheetOptions{});
  const std::vector<OutputTarget> targets = ResolveOutputs(
      {{dir / "s.csv", OutputFormat::kCsv}, {dir / "s.json", OutputFormat::kJson}}, "");
  int held = open(dir.path().c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_EQ(flock(held, LOCK_EX), 0);
  std::string message;
  const OutputWaiting waiting = [&](const std::string& text) {
    message = text;
    EXPECT_EQ(TemporaryFiles(dir).size(), 2u);  // both written, neither renamed
    close(held);  // the other run is done
    held = -1;
  };
  WriteOutputs(table, targets, nullptr, nullptr, waiting);
  EXPECT_EQ(held, -1);
  EXPECT_NE(message.find("另一个 traverse-sheet 正在写出目录 " + dir.path()), std::string::npos)
      << message;
  EXPECT_EQ(ReadFile(dir / "s.csv").rfind("\xEF\xBB\xBFpoint,", 0), 0u);
  EXPECT_EQ(dir.Files(), (std::set<std::string>{"s.csv", "s.json"}));
}

// ---- The program itself, in a child process ---------------------------------

// Starts traverse-sheet with `args`, its standard error into `err_path`, the
// ending signals at their defaults whatever the test runner set, and an
// optional limit on the size of the files it writes (a disk that fills).
pid_t StartSheet(const std::vector<std::string>& args, const std::string& err_path,
                 rlim_t file_size_limit = RLIM_INFINITY) {
  const pid_t pid = fork();
  if (pid != 0) return pid;
  for (const int sig : {SIGINT, SIGTERM, SIGHUP}) signal(sig, SIG_DFL);
  const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const int null = open("/dev/null", O_RDWR);
  dup2(null, 0);
  dup2(null, 1);
  dup2(err, 2);
  const rlimit limit{file_size_limit, file_size_limit};
  setrlimit(RLIMIT_FSIZE, &limit);
  std::vector<char*> argv{const_cast<char*>(TRAVERSE_SHEET_PROGRAM)};
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  execv(argv[0], argv.data());
  _exit(127);
}

// Interrupted while writing a large sheet: the temporary files are removed
// and the run ends by the signal itself, so a shell sees what ended it.
TEST(SheetProgram, SignalWhileWritingRemovesTheTemporaryFiles) {
  TempDir dir, logs;
  Write(dir / "book.csv", StraightBook(300000));
  for (const int sig : {SIGINT, SIGTERM, SIGHUP}) {
    const pid_t pid = StartSheet({dir / "book.csv", "-o", dir / "s.csv", "-o", dir / "s.json",
                                  "-o", dir / "s.txt"},
                                 logs / "err");
    bool seen = false;
    for (int i = 0; i < 60000 && !seen; ++i) {
      seen = !TemporaryFiles(dir).empty();
      if (!seen) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(seen) << "no temporary file appeared";
    kill(pid, sig);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig)
        << "signal " << sig << ", status " << status << ": " << ReadFile(logs / "err");
    EXPECT_EQ(dir.Files(), std::set<std::string>{"book.csv"}) << "signal " << sig;
  }
}

// A disk that fills while an output is written (a file size limit stands in
// for it): exit 2 with the reason, the old file kept, no temporary file. The
// PDF's writer reports its write errors as the stream writers do; the
// workbook, whose library ignores the errors of its temporary parts, is read
// back (it once came out whole as a zip of cut parts, with exit 0).
TEST(SheetProgram, FullDiskKeepsTheOldFile) {
  TempDir dir, logs;
  Write(dir / "book.csv", StraightBook(300));
  std::vector<std::string> outputs{"s.csv", "s.json", "s.html", "s.xlsx"};
#ifdef TRAVERSE_SHEET_WRITES_PDF
  outputs.push_back("s.pdf");
#endif
  for (const std::string& name : outputs) {
    Write(dir / name, "old");
    const pid_t pid = StartSheet({dir / "book.csv", "-o", dir / name}, logs / "err", 16384);
    int status = 0;
    waitpid(pid, &status, 0);
    const std::string err = ReadFile(logs / "err");
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == kExitFailure) << name << ": " << err;
    EXPECT_NE(err.find(dir / name), std::string::npos) << err;
    EXPECT_EQ(ReadFile(dir / name), "old") << name;
    EXPECT_EQ(dir.Files(), (std::set<std::string>{"book.csv", name})) << name;
    std::remove((dir / name).c_str());
  }
}


// ---- Attacks on the outputs and the reader -----------------------------------

// As StartSheet, with standard input read from `in_path`.
pid_t StartSheetReading(const std::vector<std::string>& args, const std::string& in_path,
                        const std::string& err_path) {
  const pid_t pid = fork();
  if (pid != 0) return pid;
  const int in = open(in_path.c_str(), O_RDONLY);
  const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const int null = open("/dev/null", O_RDWR);
  dup2(in, 0);
  dup2(null, 1);
  dup2(err, 2);
  std::vector<char*> argv{const_cast<char*>(TRAVERSE_SHEET_PROGRAM)};
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  execv(argv[0], argv.data());
  _exit(127);
}

int Finished(pid_t pid) {
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// `traverse-sheet - -o book.csv < book.csv`: the book is the standard input's
// file, by device and inode, and is never replaced by its own sheet.
TEST(SheetProgram, OutputThatIsTheStandardInputsFileRefused) {
  TempDir dir, logs;
  const std::string book = StraightBook(3);
  Write(dir / "book.csv", book);
  link((dir / "book.csv").c_str(), (dir / "hard.csv").c_str());
  for (const char* output : {"book.csv", "hard.csv"}) {
    EXPECT_EQ(Finished(StartSheetReading({"-", "-o", dir / output}, dir / "book.csv", logs / "err")),
              kExitFailure)
        << output;
    EXPECT_THAT(ReadFile(logs / "err"), HasSubstr("就是标准输入（同一个文件）：写出会覆盖外业记录簿"));
    EXPECT_EQ(ReadFile(dir / "book.csv"), book);
  }
  // Another output from the same standard input is written.
  EXPECT_EQ(Finished(StartSheetReading({"-", "-o", dir / "s.csv"}, dir / "book.csv", logs / "err")), kExitOk)
      << ReadFile(logs / "err");
  EXPECT_EQ(TemporaryFiles(dir), std::set<std::string>{});
}

// Temporary files of a run killed by SIGKILL (no handler runs) are removed by
// the next run writing there; a live run's, held locked, are left alone.
TEST(SheetProgram, KilledRunsTemporaryFilesRemovedByTheNextRun) {
  TempDir dir, logs;
  Write(dir / "big.csv", StraightBook(300000));
  Write(dir / "small.csv", StraightBook(3));
  const pid_t pid = StartSheet({dir / "big.csv", "-o", dir / "s.csv", "-o", dir / "s.json"}, logs / "err");
  bool seen = false;
  for (int i = 0; i < 60000 && !seen; ++i) {
    seen = !TemporaryFiles(dir).empty();
    if (!seen) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_TRUE(seen) << "no temporary file appeared";
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  ASSERT_FALSE(TemporaryFiles(dir).empty());
  // A live run's temporary file: locked through a description of its own.
  Write(dir / ".s.json.tmp-Live01", "live");
  const int live = open((dir / ".s.json.tmp-Live01").c_str(), O_RDONLY);
  ASSERT_EQ(flock(live, LOCK_EX), 0);
  // Not this program's name: left alone though unlocked.
  Write(dir / ".s.csv.tmp-other-tool", "x");
  const Outcome o = RunSheet({dir / "small.csv", "-o", dir / "s.csv", "-o", dir / "s.json"});
  EXPECT_EQ(o.status, kExitOk) << o.err;
  EXPECT_EQ(TemporaryFiles(dir), (std::set<std::string>{".s.json.tmp-Live01", ".s.csv.tmp-other-tool"}));
  close(live);
}

// A directory renamed away while its output is written: the message says so
// and the renamed directory keeps no temporary file.
TEST(SheetFiles, DirectoryMovedWhileWritingLeavesNothing) {
  TempDir dir;
  Write(dir / "book.csv", StraightBook(3));
  std::filesystem::create_directory(dir / "out");
  const PdfWriter moving = [&](const SheetTable&, const std::string& path) {
    Write(path, "%PDF-");
    std::filesystem::rename(dir / "out", dir / "moved");
  };
  const Outcome o = RunSheet({dir / "book.csv", "-o", dir / "out/s.pdf"}, "", moving);
  EXPECT_EQ(o.status, kExitFailure);
  EXPECT_THAT(o.err, HasSubstr("所在的目录 " + dir / "out" + " 在写出时被移走、改名或删除了"));
  EXPECT_EQ(dir.Files("moved"), std::set<std::string>{});
}

// A link in a sticky, world-writable directory is followed only when it is
// the user's or the directory owner's, as the kernel's protected_symlinks
// rule has it; another user's link may aim at any file of ours.
TEST(SheetFiles, LinkPlantedInASharedDirectoryByAnotherUserNotFollowed) {
  if (geteuid() != 0) GTEST_SKIP() << "giving a link to another user needs root";
  TempDir shared, home;
  Write(home / "book.csv", StraightBook(3));
  ASSERT_EQ(chmod(shared.path().c_str(), 01777), 0);
  const struct {
    const char* what;
    uid_t link_owner;
    uid_t directory_owner;
    bool followed;
  } cases[] = {
      {"another user's link", 4242, 0, false},
      {"the user's own link", 0, 0, true},
      {"the directory owner's link", 4343, 4343, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Write(home / "victim.csv", "mine");
    std::remove((shared / "out.csv").c_str());
    ASSERT_EQ(symlink((home / "victim.csv").c_str(), (shared / "out.csv").c_str()), 0);
    ASSERT_EQ(lchown((shared / "out.csv").c_str(), c.link_owner, c.link_owner), 0);
    ASSERT_EQ(chown(shared.path().c_str(), c.directory_owner, c.directory_owner), 0);
    const Outcome o = RunSheet({home / "book.csv", "-o", shared / "out.csv"});
    if (c.followed) {
      EXPECT_EQ(o.status, kExitOk) << o.err;
      EXPECT_NE(ReadFile(home / "victim.csv"), "mine");
    } else {
      EXPECT_EQ(o.status, kExitFailure);
      EXPECT_THAT(o.err, HasSubstr("是另一个用户（uid 4242）放在公共目录"));
      EXPECT_EQ(ReadFile(home / "victim.csv"), "mine");
    }
  }
  chown(shared.path().c_str(), 0, 0);
}

// GB18030 names that are valid UTF-8 too: read as hanzi, said on standard
// error and in the sheet's notes; --encoding reads it the other way.
TEST(SheetCommandLine, EncodingOfABookReadBothWaysSaidAndChosen) {
  const std::string book = std::string("start,1000,2000,45.3000\nend,258.486,1644.722,186.4530\n") +
                           "station,\xC6\xBD\xCC\xA8,150.2000,300\nstation,\xCB\xAE,200.1015,250.5\n"
                           "station,\xCA\xAF,160.0010\n";
  const Outcome guessed = RunSheet({"-"}, book);
  EXPECT_EQ(guessed.status, kExitOk) << guessed.err;
  EXPECT_THAT(guessed.out, HasSubstr("平台"));
  EXPECT_THAT(guessed.err, HasSubstr("警告：外业记录簿既是有效的 GB18030 文本，也是有效的 UTF-8 文本；按其中的文字读作 GB18030"));
  EXPECT_THAT(guessed.out, HasSubstr("外业记录簿的编码：GB18030"));
  EXPECT_THAT(guessed.out, HasSubstr("--encoding utf-8"));
  const Outcome told = RunSheet({"-", "--encoding", "utf-8"}, book);
  EXPECT_EQ(told.status, kExitOk) << told.err;
  EXPECT_THAT(told.out, HasSubstr("ƽ̨"));
  EXPECT_THAT(told.err, Not(HasSubstr("编码")));
  const Outcome wrong = RunSheet({"-", "--encoding=latin1"}, book);
  EXPECT_EQ(wrong.status, kExitUsage);
  EXPECT_THAT(wrong.err, HasSubstr("--encoding 的值应为 utf-8 或 gb18030，却是“latin1”"));
}

}  // namespace
}  // namespace traverse::test
