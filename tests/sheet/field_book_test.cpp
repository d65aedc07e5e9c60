/*
 * Tests ReadFieldBook, which reads a field book from a stream into a FieldBook and throws
 * FieldBookError when the book cannot be read. The FieldBook keeps start, end and station values
 * as text. Read wraps a string in an istringstream named "book.csv", and ErrorOf returns the
 * thrown message or "(no error)". The tests cover equivalent spellings of one book, quoted names,
 * values kept as typed, one exact message per bad row, how standard input is named, and the limits
 * on line length, station rows and total size.
 */
#include "book/field_book.h"

#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "adjust/traverse_record.h"
#include "base/number_text.h"

namespace traverse {
namespace {

constexpr const char* kHead = "start,1000,2000,45.3000\nend,258.486,1644.722,186.4530\n";
// Three stations give N = 2 sides, so B, the last station, has no side cell.
constexpr const char* kStations = "station,A,150.2000,300\nstation,P1,200.1015,250.5\nstation,B,160.0010\n";

FieldBook Read(const std::string& text) {
  std::istringstream in(text);
  // Every expected message opens with "文件 book.csv" because of this name.
  return ReadFieldBook(in, "book.csv");
}

std::string ErrorOf(const std::string& text) {
  try {
    Read(text);
  } catch (const FieldBookError& e) {
    return e.what();
  }
  // A book that is wrongly accepted then shows up as a readable string mismatch rather than a
  // crash.
  return "(no error)";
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
  };
  for (const auto& form : forms) {
    SCOPED_TRACE(form.what);
    // Every form must produce the same FieldBook, whatever its encoding marks, separators,
    // row-kind language, comments or quoting.
    const FieldBook book = Read(form.text);
    EXPECT_EQ(book.ta, "45.3000");
    EXPECT_EQ(book.yb, "1644.722");
    ASSERT_EQ(book.stations.size(), 3u);
    EXPECT_EQ(book.stations[1].name, "P1");
    EXPECT_EQ(book.stations[1].side, "250.5");
    EXPECT_EQ(book.stations[2].name, "B");
    // A side that is absent and a trailing empty cell both read as an empty string.
    EXPECT_EQ(book.stations[2].side, "");
    // The FieldBook stores "1000" as text, and ReadNumber turns it into a number.
    EXPECT_EQ(ReadNumber(book.xa).value, 1000);
  }
}

TEST(FieldBook, QuotedNamesKeepSeparatorsQuotesAndBlanks) {
  const FieldBook book = Read(std::string(kHead) +
                              "station,\"A, \"\"old\"\"\",150.2000,300\n"
                              "station,\" P 1 \",200.1015,250.5\nstation,\"\",160.0010\n");
  // Inside quotes, a doubled quote reads as one quote and the comma stays part of the name.
  EXPECT_EQ(book.stations[0].name, "A, \"old\"");
  // Blanks inside quotes are kept, while blanks outside them are trimmed, as the " \"P1\" " form
  // above shows.
  EXPECT_EQ(book.stations[1].name, " P 1 ");
  EXPECT_EQ(book.stations[2].name, "");
}

TEST(FieldBook, ValuesStayAsWritten) {
  // The window's number rules: full-width digits, ".5", blanks.
  const FieldBook book =
      Read("start,１０００,.5,45.3000\nend, 258.486 ,1e3,186.4530\n"
           "station,A,150.2000,３００\nstation,B,160.0010\n");
  // Full-width digits are stored untouched; converting them is left to whoever reads the value.
  EXPECT_EQ(book.xa, "１０００");
  EXPECT_EQ(book.ya, ".5");
  // The blanks around the cell are dropped, but its content is not changed.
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
       "文件 book.csv 第 3 行第 1 列：行的种类应为 start、end 或 station（起始点、闭合点、测站），却是“stat”。"},
      {h + "start,1,2,3\n", "文件 book.csv 第 3 行第 1 列：第二个 start（起始点）行：起始点已在第 1 行给出。"},
      {h + kStations + "end,1,2,3\n",
       "文件 book.csv 第 6 行第 1 列：第二个 end（闭合点）行：闭合点已在第 2 行给出。"},
      {"end,1,2,3\n", "文件 book.csv：没有 start（起始点）行：应为 start,XA,YA,TA。"},
      {"start,1,2,3\nstation,A,1,2\n", "文件 book.csv：没有 end（闭合点）行：应为 end,XB,YB,TB。"},
      {"start,1000,x2000,45.3000\n", "文件 book.csv 第 1 行第 3 列：起始点 A 的横座标 YA应为数，却是“x2000”。"},
      {"start,1000,2000\n", "文件 book.csv 第 1 行第 4 列：缺少起始点 A 的外方位角 TA。"},
      {"start,1000,2000,45.3000,7\n", "文件 book.csv 第 1 行第 5 列：多余的一列 “7”：这一行只有 4 列。"},
      {"start,1e400,2000,45.3000\n",
       "文件 book.csv 第 1 行第 2 列：起始点 A 的纵座标 XA“1e400”超出了双精度数的范围。"},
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
      {h + "station,测,150.2000,300\nstation,\xB2\xE2,150.2000,300\n",
       "文件 book.csv 第 4 行：不是有效的 UTF-8 文本（前面的行是 UTF-8，这一行却不是；一个文件只能有一种编码）。"},
      {std::string("\xFF\xFE#\0\n\0\0\xD8", 8),
       "文件 book.csv 第 2 行：不是有效的 UTF-16LE 文本（文件以 UTF-16LE 的字节顺序标记开头）。"},
      {std::string("\xFF\xFEs\0", 4) + "x",
       "文件 book.csv 第 1 行：不是有效的 UTF-16LE 文本（文件以 UTF-16LE 的字节顺序标记开头）。"},
      {h + "station,A\x01,150.2000,300\n", "文件 book.csv 第 3 行：含有控制字符（代码 1）。"},
      {h + "station,A\xEF\xBF\xBE,150.2000,300\n", "文件 book.csv 第 3 行：含有非字符 U+FFFE。"},
      {"", "文件 book.csv：没有 start（起始点）行：应为 start,XA,YA,TA。"},
      {"start,1,2,3\n", "文件 book.csv：没有 end（闭合点）行：应为 end,XB,YB,TB。"},
      {h + "station,A,150.2000\n",
       "文件 book.csv：测站行只有 1 行：至少要有 A 和 B 两个测站（N 为测站行数减一，1 到 1000000）。"},
  };
  for (const auto& c : cases) EXPECT_EQ(ErrorOf(c.text), c.message) << c.text;
}

TEST(FieldBook, StandardInputIsNamedSo) {
  std::istringstream in("bogus\n");
  try {
    ReadFieldBook(in, "-");
    FAIL();
  } catch (const FieldBookError& e) {
    // The name "-" is reported as 标准输入. The rfind(…, 0) == 0 call checks only that the message
    // starts with this text.
    EXPECT_EQ(std::string(e.what()).rfind("标准输入 第 1 行第 1 列：", 0), 0u) << e.what();
  }
}

// Hostile input ends with a message, not with the memory exhausted.
TEST(FieldBook, BoundedInput) {
  // This single line, with no newline, exceeds kMaxLineBytes. It must fail at that limit instead
  // of being buffered whole.
  EXPECT_EQ(ErrorOf(std::string(kMaxLineBytes + 10, 'x')),
            "文件 book.csv 第 1 行：这一行超过 1000000 字节，不是外业记录簿的一行。");
  // The limit also applies to later lines: here the third line's side cell alone is kMaxLineBytes
  // long.
  EXPECT_EQ(ErrorOf(std::string(kHead) + "station,A,150.2000," + std::string(kMaxLineBytes, '9')),
            "文件 book.csv 第 3 行：这一行超过 1000000 字节，不是外业记录簿的一行。");
  // One station row beyond N = 1,000,000 stops the reading at that row.
  std::string many = kHead;
  for (std::size_t k = 0; k <= kMaxPointCount + 1; ++k) many += "station,P,180,1\n";
  EXPECT_EQ(ErrorOf(many),
            "文件 book.csv 第 1000004 行第 1 列：测站行超过 1000001 行：N 为测站行数减一，最多 1000000。");
}

// Comment lines without end, made as they are read: the reading stops.
TEST(FieldBook, EndlessInputStops) {
  class Endless : public std::streambuf {
   public:
    // The buffer holds 59 '#' and a newline, which makes one comment line.
    Endless() : line_(60, '#') {
      line_.back() = '\n';
      setg(line_.data(), line_.data(), line_.data() + line_.size());
    }

   protected:
    int_type underflow() override {
      // Resetting the get area to the same buffer on every underflow makes the stream never reach
      // its end. Only the reader's total-size limit can stop the read.
      setg(line_.data(), line_.data(), line_.data() + line_.size());
      // underflow returns the next character without consuming it, so the reader sees '#' again at
      // the start of each repeated line.
      return traits_type::to_int_type(line_[0]);
    }

   private:
    std::string line_;
  } endless;
  std::istream in(&endless);
  try {
    ReadFieldBook(in, "-");
    FAIL();
  } catch (const FieldBookError& e) {
    // Only the size phrase is checked, not the rest of the message.
    EXPECT_NE(std::string(e.what()).find("外业记录簿超过 256 MB"), std::string::npos) << e.what();
  }
}

}  // namespace
}  // namespace traverse
