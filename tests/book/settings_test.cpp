// The settings table: the command line and the field book take and refuse
// the same texts in the same words, and the book's settings reach the sheet.
#include "book/settings.h"

#include <sstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "book/field_book.h"
#include "book/sheet_table.h"
#include "cli/command_line.h"
#include "cli/sheet_main.h"
#include "support/book_tables.h"

namespace traverse::test {
namespace {

using ::testing::HasSubstr;

const char* const kStations =
    "start,1000,2000,45.3000\n"
    "end,258.486,1644.722,186.4530\n"
    "station,A,150.2000,300\n"
    "station,P1,200.1015,250.5\n"
    "station,P2,170.4530,280.25\n"
    "station,B,160.0010\n";

std::string BookRefusal(const std::string& text) {
  try {
    BookOf(text);
  } catch (const FieldBookError& e) {
    return e.what();
  }
  return "(read)";
}

std::string CommandLineRefusal(const std::vector<std::string>& args) {
  try {
    ParseCommandLine(args);
  } catch (const UsageError& e) {
    return e.what();
  }
  return "(accepted)";
}

TEST(Settings, RefusedAlikeByTheCommandLineAndTheBook) {
  const struct {
    const char* key;
    const char* text;
  } cases[] = {
      {"sigma-angle", "1e-300"},  {"sigma-angle", "1e308"},        {"sigma-angle", "0.001"},
      {"sigma-angle", "六"},      {"sigma-distance", "3+1e9"},     {"sigma-distance", "1e-300+0"},
      {"sigma-distance", "3"},    {"grade", "fifth"},              {"scale", "0"},
      {"scale", "1:50"},          {"alpha", "2.5"},                {"alpha", "0"},
      {"refraction", "3"},        {"refraction", "无"},            {"height-grade", "三等"},
      {"height-grade", "class1"}, {"reduce", "平面"},              {"reduce", "on"},
      {"height-anomaly", "300"},  {"height-anomaly", "nan"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " " + c.text);
    const Setting& setting = *FindSetting(c.key);
    SheetOptions options;
    const std::string problem = ApplySetting(setting, c.text, options);
    ASSERT_FALSE(problem.empty());
    EXPECT_EQ(CommandLineRefusal({"a.csv", "--" + std::string(c.key), c.text}),
              AsSentence("--" + std::string(c.key) + " 的值" + problem));
    // The row by either key, and the comment line traverse-book writes.
    for (const std::string& key : {std::string(setting.key), std::string(setting.key_zh)}) {
      EXPECT_EQ(BookRefusal(key + "," + c.text + "\n" + kStations),
                AsSentence("文件 book.csv 第 1 行第 2 列：" + std::string(setting.key_zh) + "的值" + problem));
    }
    EXPECT_EQ(BookRefusal("#" + std::string(setting.comment_mark) + c.text + "\n" + kStations),
              AsSentence("文件 book.csv 第 1 行第 1 列：" + std::string(setting.key_zh) + "的值" + problem));
  }
}

TEST(Settings, SwitchTakesItsWordsAndNoOthers) {
  const Setting& blunders = *FindSetting("粗差检查");
  for (const char* on : {"on", "总是列出"}) {
    SheetOptions options;
    EXPECT_EQ(ApplySetting(blunders, on, options), "");
    EXPECT_TRUE(options.blunders);
  }
  SheetOptions options;
  options.blunders = true;
  EXPECT_EQ(ApplySetting(blunders, "off", options), "");
  EXPECT_FALSE(options.blunders);
  EXPECT_THAT(BookRefusal(std::string("blunders,maybe\n") + kStations),
              HasSubstr("第 1 行第 2 列：粗差检查的值应为 on 或 off"));
}

// Whatever a setting holds, its text reads back to the same options.
TEST(Settings, TextReadsBackToTheSameValue) {
  SheetOptions options;
  options.grade = Grade::kClass2;
  options.sigma_angle_sec = 0.1 + 0.2;
  options.sigma_distance = DistanceSigma{1.5, 0};
  options.map_scale = 2000;
  options.alpha = 1.3;
  options.concealed = true;
  options.blunders = true;
  options.heights.refraction = Refraction{true, 0.13};
  options.heights.grade = HeightGrade::kMappingLevel;
  options.reductions.to_gauss_plane = true;
  options.height_anomaly_m = -12.5;
  for (const Setting& setting : Settings()) {
    SCOPED_TRACE(setting.key);
    EXPECT_EQ(SettingText(setting, SheetOptions{}), "");
    SheetOptions again;
    ASSERT_EQ(ApplySetting(setting, SettingText(setting, options), again), "");
    EXPECT_EQ(SettingText(setting, again), SettingText(setting, options));
  }
  EXPECT_EQ(SettingText(*FindSetting("sigma-angle"), options), "0.30000000000000004");
}

TEST(Settings, BookSettingsReachTheSheet) {
  const struct {
    const char* what;
    std::string book;
  } cases[] = {
      {"English rows", std::string("grade,class1\nscale,1:500\nblunders,on\n") + kStations},
      {"Chinese rows", std::string("等级,一级\n比例尺,1：500\n粗差检查,总是列出\n") + kStations},
      // As traverse-book saves a book: the grade was lost on the way to the sheet.
      {"traverse-book's comments", std::string("# 等级：一级\n# 比例尺：1:500\n# 粗差检查：总是列出\n") + kStations},
      {"rows after the known points", std::string(kStations).insert(std::string(kStations).find("station"),
                                                                    "grade,一级\nscale,500\nblunders,on\n")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const SheetTable t = TableOf(c.book);
    ASSERT_TRUE(t.verdict);
    EXPECT_EQ(t.verdict->grade, Grade::kClass1);
    EXPECT_TRUE(t.blunders.shown);
    EXPECT_TRUE(t.notes.settings.empty());
  }
  // Below the stations a comment is a station's remark line, no setting.
  const SheetTable t = TableOf(std::string(kStations) + "# 等级：一级\n");
  EXPECT_FALSE(t.verdict);
}

TEST(Settings, CommandLineWinsAndTheNotesSaySo) {
  SheetOptions given;
  given.grade = Grade::kThird;
  const SheetTable t = TableOf(std::string("等级,一级\n测角中误差,4\n") + kStations, given);
  ASSERT_TRUE(t.verdict);
  EXPECT_EQ(t.verdict->grade, Grade::kThird);
  ASSERT_TRUE(t.rigorous);
  EXPECT_EQ(t.rigorous->sigma_angle_sec, 4);  // the book's, which nothing replaced
  EXPECT_EQ(t.notes.settings, std::vector<std::string>{"命令行的 --grade 三等 代替了记录簿第 1 行的等级 一级"});

  std::istringstream in(std::string("等级,一级\n") + kStations);
  std::ostringstream out, err;
  EXPECT_EQ(SheetMain({"-", "--grade", "third"}, in, out, err, nullptr, false), kExitOk) << err.str();
  EXPECT_THAT(out.str(), HasSubstr("设置：命令行的 --grade 三等 代替了记录簿第 1 行的等级 一级"));
}

// The heights' settings by the words of either front end; the mode rows stay
// height rows, the refraction's "none" is a value of its own.
TEST(Settings, HeightSettingsByEitherWord) {
  const struct {
    std::vector<std::string> args;
    std::string rows;
  } cases[] = {
      {{"--refraction", "none", "--height-grade", "mapping-levelling", "--reduce", "both", "--height-anomaly",
        "-12.5"},
       "refraction,none\nheight-grade,mapping-levelling\nreduce,both\nheight-anomaly,-12.5\n"},
      {{"--refraction", "不改正", "--height-grade", "图根水准", "--reduce", "两者", "--height-anomaly", "-12.5"},
       "折光系数,不改正\n高程等级,图根水准\n归算,两者\n高程异常,-12.5\n"},
      {{}, "# 折光系数：不改正\n# 高程等级：图根水准\n# 归算：两者\n# 高程异常（米）：-12.5\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rows);
    std::vector<std::string> args{"a.csv"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const SheetOptions fromLine = ParseCommandLine(args).options;
    const SheetOptions fromBook = OptionsWithBook({}, BookOf(c.rows + kStations).settings, nullptr);
    for (const SheetOptions& o : {c.args.empty() ? fromBook : fromLine, fromBook}) {
      ASSERT_TRUE(o.heights.refraction);
      EXPECT_FALSE(o.heights.refraction->corrected);
      EXPECT_EQ(o.heights.grade, HeightGrade::kMappingLevel);
      EXPECT_TRUE(o.reductions.to_ellipsoid && o.reductions.to_gauss_plane);
      EXPECT_EQ(o.height_anomaly_m, -12.5);
    }
  }
  // A later --reduce replaces an earlier one rather than adding to it.
  const SheetOptions o = ParseCommandLine({"a.csv", "--reduce", "both", "--reduce", "gauss"}).options;
  EXPECT_FALSE(o.reductions.to_ellipsoid);
  EXPECT_TRUE(o.reductions.to_gauss_plane);
}

TEST(Settings, OneRowPerSetting) {
  EXPECT_EQ(BookRefusal(std::string("grade,一级\n# 等级：二级\n") + kStations),
            "文件 book.csv 第 2 行第 1 列：第二个等级：已在第 1 行给出。");
  EXPECT_EQ(BookRefusal(std::string("grade,一级,二级\n") + kStations),
            "文件 book.csv 第 1 行第 3 列：多余的一列 “二级”：这一行只有 2 列。");
}

}  // namespace
}  // namespace traverse::test
