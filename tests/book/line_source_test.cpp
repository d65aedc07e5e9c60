// The field book's bytes as a spreadsheet, an editor or a clipboard leave
// them: the encoding decided on the whole file, the line ends Excel for Mac
// writes, UTF-16 without its mark, and the refusals naming the real cause.
#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "book/field_book.h"

namespace traverse::test {
namespace {

using ::testing::HasSubstr;
using ::testing::ThrowsMessage;

FieldBook Read(const std::string& bytes, std::string_view encoding = {}) {
  std::istringstream in(bytes);
  return ReadFieldBook(in, "book.csv", nullptr, 0, encoding);
}

// GB18030 by hand (checked against iconv): each of these is valid UTF-8 too.
constexpr const char* kPingTai = "\xC6\xBD\xCC\xA8";   // 平台, as UTF-8 "ƽ̨"
constexpr const char* kQianShan = "\xC7\xB0\xC9\xBD";  // 前山, "ǰɽ"
constexpr const char* kShui = "\xCB\xAE";              // 水, "ˮ"
constexpr const char* kShi = "\xCA\xAF";               // 石, "ʯ"
constexpr const char* kCe = "\xB2\xE2";                // 测: not UTF-8

std::string Book(const std::vector<std::string>& names, const std::string& end = "\n") {
  std::string book = "start,1000,2000,45.3000" + end + "end,258.486,1644.722,186.4530" + end;
  for (std::size_t k = 0; k < names.size(); ++k) {
    book += "station," + names[k] + ",150.2000" + (k + 1 < names.size() ? ",300" : "") + end;
  }
  return book;
}

std::string Utf16(const std::string& ascii, bool little) {
  std::string out;
  for (const char c : ascii) {
    out += little ? std::string{c, '\0'} : std::string{'\0', c};
  }
  return out;
}

std::vector<std::string> Names(const FieldBook& book) {
  std::vector<std::string> names;
  for (const FieldBookStation& s : book.stations) names.push_back(s.name);
  return names;
}

// A file read both as UTF-8 and as GB18030 is read the way that gives hanzi,
// and says so; one broken either way is what the other says it is, however
// late in the file the breaking line stands.
TEST(LineSource, EncodingDecidedOnTheWholeFile) {
  const struct {
    const char* what;
    std::string bytes;
    const char* told;
    const char* encoding;
    std::vector<std::string> names;
    bool noted;
  } cases[] = {
      {"GB18030 that is valid UTF-8 throughout", Book({kPingTai, kQianShan, kShui, kShi}), "", "GB18030",
       {"平台", "前山", "水", "石"}, true},
      {"the same, told UTF-8", Book({kPingTai, kQianShan, kShui, kShi}), "utf-8", "UTF-8",
       {"ƽ̨", "ǰɽ", "ˮ", "ʯ"}, false},
      {"the same, told GB18030", Book({kPingTai, kShui}), "GB18030", "GB18030", {"平台", "水"}, false},
      {"GB18030 whose first hanzi line is valid UTF-8, a later one not",
       Book({kPingTai, std::string("#") + std::string(100000, '-'), kCe}), "", "GB18030",
       {"平台", "#" + std::string(100000, '-'), "测"}, false},
      {"UTF-8 hanzi that are valid GB18030 too", Book({"测站", "导线"}), "", "UTF-8", {"测站", "导线"}, false},
      {"ASCII", Book({"A", "B"}), "", "UTF-8", {"A", "B"}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const FieldBook book = Read(c.bytes, c.told);
    EXPECT_EQ(book.encoding, c.encoding);
    EXPECT_EQ(Names(book), c.names);
    EXPECT_EQ(!book.encoding_note.empty(), c.noted) << book.encoding_note;
    if (c.noted) {
      EXPECT_THAT(book.encoding_note, HasSubstr("读作 GB18030：“平台”，读作 UTF-8 则是“ƽ̨”"));
      EXPECT_THAT(book.encoding_note, HasSubstr("--encoding utf-8"));
    }
  }
}

// The same book whatever the line ends and the UTF-16 mark.
TEST(LineSource, LineEndsAndUtf16WithoutMark) {
  const std::string book = Book({"A", "P1", "B"});
  const struct {
    const char* what;
    std::string bytes;
    const char* encoding;
  } cases[] = {
      {"CR only (Excel for Mac)", Book({"A", "P1", "B"}, "\r"), "UTF-8"},
      {"CR only, GB18030", Book({kPingTai, "P1", kShui}, "\r"), "GB18030"},
      {"UTF-16LE without a mark", Utf16(book, true), "UTF-16LE"},
      {"UTF-16BE without a mark, CRLF", Utf16(Book({"A", "P1", "B"}, "\r\n"), false), "UTF-16BE"},
      {"UTF-16LE with a mark, CR only", "\xFF\xFE" + Utf16(Book({"A", "P1", "B"}, "\r"), true), "UTF-16LE"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const FieldBook read = Read(c.bytes);
    EXPECT_EQ(read.encoding, c.encoding);
    ASSERT_EQ(read.stations.size(), 3u);
    EXPECT_EQ(read.stations[1].name, "P1");
    EXPECT_EQ(read.stations[2].line, 5u);
    EXPECT_EQ(read.tb, "186.4530");
  }
}

// Each refusal names what the file really holds.
TEST(LineSource, RefusalsNameTheCause) {
  const std::string h = "start,1,2,3\nend,4,5,6\n";
  const struct {
    const char* what;
    std::string bytes;
    const char* told;
    const char* message;
  } cases[] = {
      {"an .xlsx given as the book", std::string("PK\x03\x04\x14\0\x06\0", 8) + "[Content_Types].xml", "",
       "文件 book.csv：这是 Excel 文件，请另存为 CSV"},
      {"an old .xls", std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1\0\0", 10), "", "这是 Excel 文件，请另存为 CSV"},
      {"a CR inside a line of an LF book", h + "station,A\rB,1,2\nstation,B,1\n", "",
       "第 3 行第 2 列：含有回车符 CR（代码 13；单元格内的换行？）"},
      {"a vertical tab pasted from a word processor", h + "station,A\vB,1,2\nstation,B,1\n", "",
       "第 3 行第 2 列：含有垂直制表符 VT（代码 11"},
      {"a terminal's colour code", h + "station,\x1B[31mA,1,2\nstation,B,1\n", "", "含有转义符 ESC（代码 27"},
      {"a NUL among ASCII", h + "station,A" + '\0' + ",1,2\nstation,B,1\n", "", "含有空字符 NUL（代码 0"},
      {"GB18030 with one UTF-8 line late in it",
       h + "station," + kCe + ",1,2\n#" + std::string(70000, '-') + "\nstation,测,1\n", "",
       "第 5 行：不是有效的 GB18030 文本（第 3 行不是 UTF-8，这个文件只能是 GB18030，这一行却不是；一个文件只能有一种编码）"},
      {"told UTF-8, the book is GB18030", h + "station," + kCe + ",1,2\nstation,B,1\n", "utf-8",
       "第 3 行：不是有效的 UTF-8 文本（按指定的编码 UTF-8 读）"},
      {"told GB18030, the book is UTF-8", h + "station,测,1,2\nstation,B,1\n", "gb18030",
       "第 3 行：不是有效的 GB18030 文本（按指定的编码 GB18030 读）"},
      {"an encoding no book is read in", h, "latin1", "不认识的编码 latin1"},
      {"UTF-16 without a mark, broken", Utf16("start,1", true) + "x", "",
       "不是有效的 UTF-16LE 文本（文件中一半是零字节，看来是没有字节顺序标记的 UTF-16LE）"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_THAT([&] { Read(c.bytes, c.told); }, ThrowsMessage<FieldBookError>(HasSubstr(c.message)));
  }
}

// Endless input stops at the line cap, at once, not at the file cap.
TEST(LineSource, EndlessLineStopsAtTheLineCap) {
  EXPECT_THAT([] { Read(std::string(3 * kMaxLineBytes, 'x')); },
              ThrowsMessage<FieldBookError>(HasSubstr("第 1 行：这一行超过 1000000 字节")));
  EXPECT_THAT([] { Read(std::string(3 * kMaxLineBytes, '\0')); },
              ThrowsMessage<FieldBookError>(HasSubstr("第 1 行：这一行超过 1000000 字节")));
}

// A pipe: no seeking, and bytes handed over a few at a time.
class TrickleBuffer : public std::streambuf {
 public:
  explicit TrickleBuffer(std::string bytes) : bytes_(std::move(bytes)) {}

 protected:
  int_type underflow() override {
    if (at_ >= bytes_.size()) return traits_type::eof();
    char* begin = bytes_.data() + at_;
    at_ = std::min(bytes_.size(), at_ + 1000);
    setg(begin, begin, bytes_.data() + at_);
    return traits_type::to_int_type(*begin);
  }

 private:
  std::string bytes_;
  std::size_t at_ = 0;
};

// The book is what is left of the input, whether the input can tell its
// size (read ahead in one piece) or not (grown as it comes), beyond a chunk.
TEST(LineSource, ReadsWhatIsLeftOfSeekableAndPipedInput) {
  std::vector<std::string> names;
  for (int k = 0; k < 6000; ++k) names.push_back("P" + std::to_string(k));
  const std::string book = Book(names);
  ASSERT_GT(book.size(), std::size_t{1} << 17);

  const std::string before = "leading bytes a caller took\n";
  std::istringstream seekable(before + book);
  seekable.ignore(static_cast<std::streamsize>(before.size()));
  TrickleBuffer trickle(book);
  std::istream piped(&trickle);
  for (std::istream* in : {static_cast<std::istream*>(&seekable), &piped}) {
    const FieldBook read = ReadFieldBook(*in, "book.csv", nullptr, 0);
    ASSERT_EQ(read.stations.size(), names.size());
    EXPECT_EQ(read.stations.front().name, "P0");
    EXPECT_EQ(read.stations.back().name, "P5999");
  }
}

}  // namespace
}  // namespace traverse::test
