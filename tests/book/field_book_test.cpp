#include "book/field_book.h"

#include <iconv.h>

#include <sstream>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "adjust/traverse_record.h"
#include "base/number_text.h"
#include "book/sheet_table.h"

namespace traverse {
namespace {

using ::testing::Eq;
using ::testing::HasSubstr;
using ::testing::StartsWith;
using ::testing::ThrowsMessage;

constexpr const char* kHead = "start,1000,2000,45.3000\nend,258.486,1644.722,186.4530\n";
constexpr const char* kStations = "station,A,150.2000,300\nstation,P1,200.1015,250.5\nstation,B,160.0010\n";

FieldBook Read(const std::string& text) {
  std::istringstream in(text);
  return ReadFieldBook(in, "book.csv");
}

// Reading `text` fails with exactly `message`.
void ExpectError(const std::string& text, const std::string& message) {
  EXPECT_THAT([&text] { (void)Read(text); }, ThrowsMessage<FieldBookError>(Eq(message)));
}

// Every way of writing the same field book reads as the same values.
TEST(FieldBook, FormsOfTheSameBook) {
  const struct {
    const char* what;
    std::string text;
  } forms[] = {
      {"plain", std::string(kHead) + kStations},
      {"BOM and CRLF", "\xEF\xBB\xBFstart,1000,2000,45.3000\r\nend,258.486,1644.722,186.4530\r\n"
                       "station,A,150.2000,300\r\nstation,P1,200.1015,250.5\r\nstation,B,160.0010\r\n"},
      {"tabs, Chinese row kinds, comments, blank lines, no final newline",
       "# 外业记录簿\n\n起始点\t1000\t2000\t45.3000\n  # 闭合点\n闭合点\t258.486\t1644.722\t186.4530\n"
       "测站\tA\t150.2000\t300\n\n测站\tP1\t200.1015\t250.5\n测站\tB\t160.0010"},
      {"quotes, blanks around cells, trailing empty cells",
       "start, 1000 ,2000,45.3000,\nend,258.486,1644.722,186.4530,,\n"
       "station,\"A\",150.2000,300\nstation, \"P1\" ,200.1015,250.5\nstation,B,160.0010,,\n"},
      {"full-width commas, as a Chinese input method types them",
       "起始点，1000，2000，45.3000\n闭合点，258.486，1644.722，186.4530\n"
       "测站，A，150.2000，300\n测站，P1，200.1015，250.5\n测站，B，160.0010\n"},
      {"semicolons, a spreadsheet's other list separator",
       "start;1000;2000;45.3000\nend;258.486;1644.722;186.4530\n"
       "station;A;150.2000;300\nstation;P1;200.1015;250.5\nstation;B;160.0010;\n"},
      {"columns aligned with blanks in a text editor",
       "start     1000      2000       45.3000\nend       258.486   1644.722   186.4530  \n"
       "station   A         150.2000   300\n  station P1        200.1015   250.5\nstation   B  160.0010\n"},
      {"spreadsheet export: quoted comment header, empty rows, remarks",
       "\"#类型\",\"点号\",\"转角\",\"边长\",\"备注\"\n,,,,\nstart,1000,2000,45.3000,\n,,,,\n"
       "end,258.486,1644.722,186.4530,\nstation,A,150.2000,300,后视K0\n"
       "station,P1,200.1015,250.5,\nstation,B,160.0010,,前视K9\n,,,,\n"},
      {"end and start after the stations, as a paper field book has them",
       "station,A,150.2000,300\nstation,P1,200.1015,250.5\nstation,B,160.0010\n"
       "end,258.486,1644.722,186.4530\nstart,1000,2000,45.3000\n"},
      {"a trailing tab on a comma row sets no tab separator",
       "start,1000,2000,45.3000\t\nend,258.486,1644.722,186.4530\n"
       "station,A,150.2000,300\nstation,P1,200.1015,250.5\nstation,B,160.0010\n"},
  };
  for (const auto& form : forms) {
    SCOPED_TRACE(form.what);
    const FieldBook book = Read(form.text);
    EXPECT_EQ(book.ta, "45.3000");
    EXPECT_EQ(book.yb, "1644.722");
    ASSERT_EQ(book.stations.size(), 3u);
    EXPECT_EQ(book.stations[1].name, "P1");
    EXPECT_EQ(book.stations[1].side, "250.5");
    EXPECT_EQ(book.stations[2].name, "B");
    EXPECT_EQ(book.stations[2].side, "");
    EXPECT_EQ(ReadNumber(book.xa).value, 1000);
  }
}

TEST(FieldBook, RemarksAndWhereTheyComeFrom) {
  const FieldBook book = Read("start,1000,2000,45.3000\nstation,A,150.2000,300,后视K0，阴\n"
                              "station,P1,200.1015,250.5\nstation,B,160.0010,,前视K9\n"
                              "end,258.486,1644.722,186.4530\n");
  EXPECT_EQ(book.stations[0].remark, "后视K0，阴");  // a remark is free text
  EXPECT_EQ(book.stations[1].remark, "");
  EXPECT_EQ(book.stations[2].remark, "前视K9");
  EXPECT_EQ(book.stations[2].side, "");
  EXPECT_EQ(book.stations[2].line, 4u);
  EXPECT_EQ(book.start_line, 1u);
  EXPECT_EQ(book.end_line, 5u);
  EXPECT_EQ(book.source, "文件 book.csv");
  EXPECT_EQ(book.encoding, "UTF-8");
}

// The UTF-8 text in another encoding, by glibc's iconv.
std::string Encoded(const std::string& utf8, const char* encoding) {
  iconv_t cd = iconv_open(encoding, "UTF-8");
  EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1)) << encoding;
  std::string out(utf8.size() * 4 + 8, '\0');
  char* in = const_cast<char*>(utf8.data());
  std::size_t inLeft = utf8.size();
  char* to = out.data();
  std::size_t outLeft = out.size();
  EXPECT_NE(iconv(cd, &in, &inLeft, &to, &outLeft), static_cast<std::size_t>(-1)) << encoding;
  iconv_close(cd);
  out.resize(out.size() - outLeft);
  return out;
}

// The files a spreadsheet or an editor saves for the same book: the same
// values, and the encoding named for the sheet's notes.
TEST(FieldBook, EncodingsReadAsTheSameBook) {
  const std::string book =
      "# 外业记录簿\n起始点,1000,2000,45.3000\n闭合点,258.486,1644.722,186.4530\n"
      "测站,甲,150.2000,300,后视K0\n测站,导１,200.1015,250.5\n测站,乙,160.0010\n";
  std::string tabbed, crlf;
  for (const char c : book) {
    tabbed += c == ',' ? std::string("\t") : c == '\n' ? std::string("\r\n") : std::string(1, c);
    crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  }
  const struct {
    const char* what;
    std::string bytes;
    const char* encoding;
  } cases[] = {
      {"UTF-8", book, "UTF-8"},
      {"UTF-8 with BOM, CRLF", "\xEF\xBB\xBF" + crlf, "UTF-8"},
      {"CSV of a Chinese desktop: GB18030", Encoded(book, "GB18030"), "GB18030"},
      {"GBK is GB18030", Encoded(book, "GBK"), "GB18030"},
      {"Unicode text: UTF-16LE with BOM, tabs", "\xFF\xFE" + Encoded(tabbed, "UTF-16LE"), "UTF-16LE"},
      {"UTF-16BE with BOM", "\xFE\xFF" + Encoded(book, "UTF-16BE"), "UTF-16BE"},
  };
  const FieldBook expected = Read(book);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const FieldBook read = Read(c.bytes);
    EXPECT_EQ(read.encoding, c.encoding);
    EXPECT_EQ(read.xa, expected.xa);
    EXPECT_EQ(read.tb, expected.tb);
    ASSERT_EQ(read.stations.size(), 3u);
    for (std::size_t k = 0; k < 3; ++k) {
      EXPECT_EQ(read.stations[k].name, expected.stations[k].name);
      EXPECT_EQ(read.stations[k].angle, expected.stations[k].angle);
      EXPECT_EQ(read.stations[k].side, expected.stations[k].side);
      EXPECT_EQ(read.stations[k].remark, expected.stations[k].remark);
      EXPECT_EQ(read.stations[k].line, k + 4);
    }
  }
}

// "位" in GBK (CE BB) is also valid UTF-8 (λ): the line alone cannot tell.
TEST(FieldBook, GbkThatLooksLikeUtf8IsReadAsGb18030) {
  const FieldBook book = Read(Encoded("start,1,2,3\nend,4,5,6\nstation,位,1,2\nstation,测,3\n", "GBK"));
  EXPECT_EQ(book.encoding, "GB18030");
  EXPECT_EQ(book.stations[0].name, "位");
  EXPECT_EQ(book.stations[1].name, "测");
}

TEST(FieldBook, QuotedNamesKeepSeparatorsQuotesAndBlanks) {
  const FieldBook book = Read(std::string(kHead) +
                              "station,\"A, \"\"old\"\"\",150.2000,300\n"
                              "station,\" P 1 \",200.1015,250.5\nstation,\"\",160.0010\n");
  EXPECT_EQ(book.stations[0].name, "A, \"old\"");
  EXPECT_EQ(book.stations[1].name, " P 1 ");
  EXPECT_EQ(book.stations[2].name, "");
}

TEST(FieldBook, ValuesStayAsWritten) {
  // The window's number rules: full-width digits, ".5", blanks.
  const FieldBook book =
      Read("start,１０００,.5,45.3000\nend, 258.486 ,1e3,186.4530\n"
           "station,A,150.2000,３００\nstation,B,160.0010\n");
  EXPECT_EQ(book.xa, "１０００");
  EXPECT_EQ(book.ya, ".5");
  EXPECT_EQ(book.xb, "258.486");
  EXPECT_EQ(book.stations[0].side, "３００");
}

// Row -> message: each names the file, the line and the column.
TEST(FieldBook, ErrorsNameLineColumnAndWhatWasExpected) {
  const std::string h = kHead;
  const struct {
    std::string text;
    std::string message;
  } cases[] = {
      {h + "stat,A,150.2000,300\n",
       "文件 book.csv 第 3 行第 1 列：行的种类应为 known、traverse、start、end、station、angle（已知点、导线、起始点、"
       "闭合点、测站、角），表头行 project、date、instrument、observer、recorder、calculator、checker，设置行 "
       "grade、sigma-angle、sigma-distance、scale、alpha、concealed、blunders、refraction、height-grade、reduce、"
       "height-anomaly，或高程行 dh、trig、vertical、distance，却是“stat”。"},
      {h + "start,1,2,3\n", "文件 book.csv 第 3 行第 1 列：第二个 start（起始点）行：起始点已在第 1 行给出。"},
      {h + kStations + "end,1,2,3\n",
       "文件 book.csv 第 6 行第 1 列：第二个 end（闭合点）行：闭合点已在第 2 行给出。"},
      {"end,1,2,3\n", "文件 book.csv：没有 start（起始点）行：应为 start,XA,YA,TA。"},
      {"start,1,2,3\nstation,A,1,2\n", "文件 book.csv：没有 end（闭合点）行：应为 end,XB,YB,TB。"},
      {"start,1000,x2000,45.3000\n", "文件 book.csv 第 1 行第 3 列：起始点 A 的横坐标 YA 应为数，却是“x2000”。"},
      {"start,1000,2000\n", "文件 book.csv 第 1 行第 4 列：缺少起始点 A 的外方位角 TA。"},
      // The fifth cell is A's height.
      {"start,1000,2000,45.3000,7,8\n", "文件 book.csv 第 1 行第 6 列：多余的一列 “8”：这一行只有 5 列。"},
      {"start,1000,2000,45.3000,seven\n", "文件 book.csv 第 1 行第 5 列：起始点 A 的高程 HA 应为数，却是“seven”。"},
      {"start,1e400,2000,45.3000\n",
       "文件 book.csv 第 1 行第 2 列：起始点 A 的纵坐标 XA“1e400”超出了双精度数的范围。"},
      {h + "station,A,150.2000\nstation,B,160.0010\n",
       "文件 book.csv 第 3 行第 4 列：缺少边长：测站 “A” 之后还有测站，应给出到下一测站的边长（米）。"},
      {h + "station,A,150.2000,300\nstation,B,160.0010,20\n",
       "文件 book.csv 第 4 行第 4 列：最后一个测站（闭合点 B）“B” 之后没有边，边长应为空，却是“20”。"},
      {h + "station,A,abc,300\n", "文件 book.csv 第 3 行第 3 列：转角应为数，却是“abc”。"},
      {h + "station,A,1e307,300\n",
       "文件 book.csv 第 3 行第 3 列：转角“1e307”换算为度时超出了双精度数的范围（应为 DDD.MMSS 形式的角度）。"},
      {h + "station,A,150.2000,三百\n", "文件 book.csv 第 3 行第 4 列：边长应为数，却是“三百”。"},
      {h + "station\n",
       "文件 book.csv 第 3 行第 2 列：缺少点号：这一行只有种类“station”，其余都是空白（电子表格里种类一列是否向下填充过了头？）。"},
      // A kind column filled down past B: the fault is the empty row, not B's side.
      {h + kStations + "测站,,,\n",
       "文件 book.csv 第 6 行第 2 列：缺少点号：这一行只有种类“测站”，其余都是空白（电子表格里种类一列是否向下填充过了头？）。"},
      {h + "station,P1，200.1015,250.5\n",
       "文件 book.csv 第 3 行第 2 列：“P1，200.1015”中有全角逗号“，”，而这个记录簿的分隔符是逗号（由第 1 行定下）："
       "分隔符请统一；若它属于点号，请给这一格加上英文双引号。"},
      {h + "station,A,150.2000,300;5\n",
       "文件 book.csv 第 3 行第 4 列：“300;5”中有分号，而这个记录簿的分隔符是逗号（由第 1 行定下）："
       "分隔符请统一；若它属于点号，请给这一格加上英文双引号。"},
      {h + "station,A,150.2000,300,后视K0,7\n", "文件 book.csv 第 3 行第 6 列：多余的一列 “7”：这一行只有 5 列。"},
      {h + "angle,up\n", "文件 book.csv 第 3 行第 2 列：观测角的种类应为 left 或 right（左角或右角），却是“up”。"},
      {h + "angle\n", "文件 book.csv 第 3 行第 2 列：缺少观测角的种类（left 或 right，左角或右角）。"},
      {"角,右角\n" + h + "角,左角\n", "文件 book.csv 第 4 行第 1 列：第二个 angle（角）行：观测角的种类已在第 1 行给出。"},
      {h + kStations + "angle,right\n",
       "文件 book.csv 第 6 行第 1 列：angle（角）行应在测站行之前：第 3 行起的测站已按左角读入。"},
      {"angle,right\n" + h + "station,A,1e13,300\n",
       "文件 book.csv 第 4 行第 3 列：转角（右角）“1e13”太大，无法由右角换算为左角。"},
      {h + "station,\"A,150.2000,300\n", "文件 book.csv 第 3 行第 2 列：引号没有闭合（引号内的名字不能换行）。"},
      {h + "station,\"A\"x,150.2000,300\n", "文件 book.csv 第 3 行第 2 列：右引号之后应为分隔符或行尾。"},
      {h + "station,\xC3\x28,150.2000,300\n",
       "文件 book.csv 第 3 行：既不是有效的 UTF-8 文本，也不是有效的 GB18030 文本（试过的编码：UTF-8、GB18030；"
       "UTF-16 的文件应以字节顺序标记开头）。"},
      // The whole file decides its encoding: the line that breaks it is named.
      {h + "station,测,150.2000,300\nstation,\xB2\xE2,150.2000,300\n",
       "文件 book.csv 第 4 行：不是有效的 UTF-8 文本（第 3 行不是 GB18030，这个文件只能是 UTF-8，这一行却不是；"
       "一个文件只能有一种编码）。"},
      {h + "station,测,150.2000,300\n#" + std::string(70000, '-') + "\nstation,\xB2\xE2,150.2000,300\n",
       "文件 book.csv 第 5 行：不是有效的 UTF-8 文本（第 3 行不是 GB18030，这个文件只能是 UTF-8，这一行却不是；"
       "一个文件只能有一种编码）。"},
      {"\xEF\xBB\xBF" + h + "station,\xB2\xE2,150.2000,300\n",
       "文件 book.csv 第 3 行：不是有效的 UTF-8 文本（文件以 UTF-8 的字节顺序标记开头）。"},
      {std::string("\xFF\xFE#\0\n\0\0\xD8", 8),
       "文件 book.csv 第 2 行：不是有效的 UTF-16LE 文本（文件以 UTF-16LE 的字节顺序标记开头）。"},
      {std::string("\xFF\xFEs\0", 4) + "x",
       "文件 book.csv 第 1 行：不是有效的 UTF-16LE 文本（文件以 UTF-16LE 的字节顺序标记开头）。"},
      {h + "station,A\x01,150.2000,300\n", "文件 book.csv 第 3 行第 2 列：含有控制字符（代码 1）。"},
      {h + "station,A\xEF\xBF\xBE,150.2000,300\n", "文件 book.csv 第 3 行第 2 列：含有非字符 U+FFFE。"},
      {"", "文件 book.csv：没有 start（起始点）行：应为 start,XA,YA,TA。"},
      {"start,1,2,3\n", "文件 book.csv：没有 end（闭合点）行：应为 end,XB,YB,TB。"},
      {h + "station,A,150.2000\n",
       "文件 book.csv：测站行只有 1 行：至少要有 A 和 B 两个测站（N 为测站行数减一，1 到 1000000）。"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    ExpectError(c.text, c.message);
  }
}

// Hand-computed: 360° − D°M′S.F″, carried by digits, minutes and seconds
// brought below 60, as many decimals of the second as written.
TEST(FieldBook, LeftAngleFormedOnTheRightAnglesDigits) {
  const struct {
    const char* right;
    const char* left;
  } cases[] = {
      {"150.2000", "209.4000"},   {"150.2015", "209.3945"},  {"150.20155", "209.39445"},
      {"150.2", "209.4000"},      {"90", "270.0000"},        {"0", "360.0000"},
      {"360", "0.0000"},          {"360.0001", "-0.0001"},   {"400.3", "-40.3000"},
      {"-10.3", "370.3000"},      {"0.00001", "359.59599"},  {"179.5959999", "180.0000001"},
      {"150.7500", "208.4500"},   {"150.2075", "209.3845"},  {"+150.2", "209.4000"},
      // Other ways the window reads a number: its shortest decimal first.
      {"１５０.２", "209.4000"},  {"1.502e2", "209.4000"},   {" 150.2 ", "209.4000"},
      // No number: left for the window's own message.
      {"abc", "abc"},             {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(LeftAngleOfRight(c.right), c.left) << c.right;
  EXPECT_THAT([] { (void)LeftAngleOfRight("1e13"); },
              ThrowsMessage<FieldBookError>(Eq("右角“1e13”太大，无法换算为左角。")));
}

TEST(FieldBook, RightAnglesGiveTheSameTableAsTheirLeftAngles) {
  const std::string left = std::string(kHead) + kStations;
  const std::string right = "角,右角\n" + std::string(kHead) +
                            "station,A,209.4000,300\nstation,P1,159.4945,250.5\nstation,B,199.5950\n";
  const SheetTable l = ComputeSheet(Read(left), SheetOptions{});
  const SheetTable r = ComputeSheet(Read(right), SheetOptions{});
  EXPECT_FALSE(l.notes.right_angles);
  EXPECT_TRUE(r.notes.right_angles);
  ASSERT_EQ(r.points.size(), 3u);
  for (std::size_t k = 0; k < 3; ++k) {
    EXPECT_EQ(r.points[k].angle_observed_deg, l.points[k].angle_observed_deg);
    EXPECT_EQ(r.points[k].x_m, l.points[k].x_m);
    EXPECT_EQ(r.points[k].y_m, l.points[k].y_m);
  }
  EXPECT_EQ(RightAngleTypedOf(r, 1), "159.4945");
  EXPECT_EQ(RightAngleTypedOf(l, 1), "");
}

// Names repeated many times over: each repeat names the first station of its
// name, however the names' lookup crowds.
TEST(FieldBook, EveryRepeatedNameNamesItsFirstStation) {
  constexpr std::size_t kCount = 300, kNames = 7;
  std::string text = "start,0,0,0.0000\nend,10,10,0.0000\n";
  for (std::size_t k = 0; k < kCount; ++k) {
    text += "station,P" + std::to_string(k % kNames) + ",180.0000" + (k + 1 < kCount ? ",10\n" : "\n");
  }
  const std::vector<FieldBookWarning> w = CheckFieldBook(Read(text));
  ASSERT_EQ(w.size(), kCount - kNames);
  for (std::size_t i = 0; i < w.size(); ++i) {
    const std::size_t k = i + kNames;
    EXPECT_EQ(w[i].station, k);
    EXPECT_EQ(w[i].cell, FieldBookCell::kName);
    // Station k is on line 3 + k.
    EXPECT_NE(w[i].message.find("第一次在第 " + std::to_string(3 + k % kNames) + " 行"), std::string::npos)
        << w[i].message;
  }
}

// Book -> the warnings of its sheet, each at its place; the numbers computed
// are those of the book as written.
TEST(FieldBook, WarningsNameTheirPlaceAndChangeNothing) {
  // The hand-checked 二级 book of tests/data/sheet-small.csv: fβ = -10″.
  const auto book = [](const std::string& a, const std::string& s1, const std::string& s2,
                       const std::string& tb = "180.0010", const std::string& p1 = "导1",
                       const std::string& a_name = "A") {
    return "start,1000,1000,0.0000\nend,950.010,1099.980," + tb + "\nstation," + a_name + "," + a + "," + s1 +
           "\nstation," + p1 + ",270.0000," + s2 + "\nstation,B,180.0000\n";
  };
  const struct {
    std::string text;
    std::vector<std::string> warnings;
  } cases[] = {
      {book("90.0000", "100", "50"), {}},
      {book("89.6000", "100", "50"), {"文件 book.csv 第 3 行第 3 列：转角“89.6000”的分是 60，分应小于 60（DDD.MMSS：度、两位分、两位秒）。"}},
      {book("89.5960", "100", "50"), {"文件 book.csv 第 3 行第 3 列：转角“89.5960”的秒是 60，秒应小于 60（DDD.MMSS：度、两位分、两位秒）。"}},
      {book("450.0000", "100", "50"), {"文件 book.csv 第 3 行第 3 列：转角“450.0000”不小于 360°。"}},
      {book("90", "0", "50"), {"文件 book.csv 第 3 行第 4 列：边长“0”为零。"}},
      {book("90", "-100", "50"), {"文件 book.csv 第 3 行第 4 列：边长“-100”是负数。"}},
      {book("90", "100", "50000"), {"文件 book.csv 第 4 行第 4 列：边长“50000”超过 10 千米：是否多打了一位，或把毫米当成了米。"}},
      {book("90", "100", "50", "180.0010", "A"), {"文件 book.csv 第 4 行第 2 列：点号“A”用了两次，第一次在第 3 行。"}},
      // A name used twice that turns text around stays inside its own isolate,
      // and a line control in it is a space, so the place after it reads as written.
      {book("90", "100", "50", "180.0010", "A\u202Egnp", "A\u202Egnp"),
       {"文件 book.csv 第 4 行第 2 列：点号“\u2068A\u202Egnp\u2069”用了两次，第一次在第 3 行。"}},
      {book("90", "100", "50", "180.0010", "P\u00851", "P\u00851"),
       {"文件 book.csv 第 4 行第 2 列：点号“P 1”用了两次，第一次在第 3 行。"}},
      {book("90", "100", "50", "180.0070"), {"文件 book.csv 第 2 行第 4 列：闭合点 B 的外方位角 TB“180.0070”的秒是 70，秒应小于 60（DDD.MMSS：度、两位分、两位秒）。"}},
      // TB taken from B back toward its last station.
      {book("90", "100", "50", "0.0010"),
       {"文件 book.csv 第 2 行第 4 列：角度闭合差 fβ 的大小接近 180°：TA 或 TB 多半取了反方向（TA 是 A 指向其后视点的方位角，TB 是 B 指向其前视点的方位角）。"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const SheetTable table = ComputeSheet(Read(c.text), SheetOptions{});
    EXPECT_EQ(table.notes.warnings, c.warnings);
  }
  // The plain-data form the book window takes, station by station.
  const std::vector<FieldBookWarning> w = CheckFieldBook(Read(book("89.6000", "100", "0")));
  ASSERT_EQ(w.size(), 2u);
  EXPECT_EQ(w[0].row, FieldBookRow::kStation);
  EXPECT_EQ(w[0].station, 0u);
  EXPECT_EQ(w[0].cell, FieldBookCell::kAngle);
  EXPECT_EQ(w[1].station, 1u);
  EXPECT_EQ(w[1].cell, FieldBookCell::kSide);
  FieldBook typed = Read(book("90", "100", "50"));
  typed.source.clear();
  EXPECT_EQ(PlacedWarning(typed, w[1]), "测站 2 的边长：边长“0”为零。");
  for (const double fb : {180 * 3600.0, -180.5 * 3600, 359.5 * 3600, -360 * 3600.0}) {
    EXPECT_EQ(CheckAngleClosure(fb).size(), 1u) << fb;
  }
  for (const double fb : {-10.0, 178.9 * 3600, 90 * 3600.0}) EXPECT_TRUE(CheckAngleClosure(fb).empty()) << fb;
}

TEST(FieldBook, StandardInputIsNamedSo) {
  std::istringstream in("bogus\n");
  EXPECT_THAT([&in] { (void)ReadFieldBook(in, "-"); },
              ThrowsMessage<FieldBookError>(StartsWith("标准输入 第 1 行第 1 列：")));
}

// Hostile input ends with a message, not with the memory exhausted.
TEST(FieldBook, BoundedInput) {
  // The CR of a CRLF is not the line's: a line of the largest size is read.
  const std::string longest = "#" + std::string(kMaxLineBytes - 1, 'x') + "\r\n";
  EXPECT_EQ(Read(longest + kHead + kStations).stations.size(), 3u);
  ExpectError(std::string(kMaxLineBytes + 10, 'x'),
              "文件 book.csv 第 1 行：这一行超过 1000000 字节，不是外业记录簿的一行。");
  ExpectError(std::string(kHead) + "station,A,150.2000," + std::string(kMaxLineBytes, '9'),
              "文件 book.csv 第 3 行：这一行超过 1000000 字节，不是外业记录簿的一行。");
  // One station row beyond N = 1,000,000 stops the reading at that row.
  std::string many = kHead;
  for (std::size_t k = 0; k <= kMaxPointCount + 1; ++k) many += "station,P,180,1\n";
  ExpectError(many,
              "文件 book.csv 第 1000004 行第 1 列：测站行超过 1000001 行：N 为测站行数减一，最多 1000000。");
}

// Comment lines without end, made as they are read: the reading stops.
TEST(FieldBook, EndlessInputStops) {
  class Endless : public std::streambuf {
   public:
    Endless() : line_(60, '#') {
      line_.back() = '\n';
      setg(line_.data(), line_.data(), line_.data() + line_.size());
    }

   protected:
    int_type underflow() override {
      setg(line_.data(), line_.data(), line_.data() + line_.size());
      return traits_type::to_int_type(line_[0]);
    }

   private:
    std::string line_;
  } endless;
  std::istream in(&endless);
  EXPECT_THAT([&in] { (void)ReadFieldBook(in, "-"); },
              ThrowsMessage<FieldBookError>(HasSubstr("外业记录簿超过 256 MB")));
}

}  // namespace
}  // namespace traverse
