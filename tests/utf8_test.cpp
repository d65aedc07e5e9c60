#include "base/utf8.h"

#include <string>

#include <gtest/gtest.h>

#include "base/run_failure.h"

namespace traverse {
namespace {

// Byte sequences at the edges of RFC 3629, each decoded at offset 0.
TEST(Utf8, DecodesWellFormedAndRefusesBroken) {
  const struct {
    const char* what;
    std::string bytes;
    char32_t code_point;  // U+FFFD for a broken sequence
    std::size_t length;   // 0 for a broken sequence
  } cases[] = {
      {"ASCII", "A", U'A', 1},
      {"NUL", std::string(1, '\0'), 0, 1},
      {"two bytes, lowest", "\xC2\x80", 0x80, 2},
      {"three bytes: 测", "\xE6\xB5\x8B", 0x6D4B, 3},
      {"four bytes, highest", "\xF4\x8F\xBF\xBF", 0x10FFFF, 4},
      {"U+FFFE decodes (the caller refuses it)", "\xEF\xBF\xBE", 0xFFFE, 3},
      {"U+FFFF decodes", "\xEF\xBF\xBF", 0xFFFF, 3},
      {"right-to-left override", "\xE2\x80\xAE", 0x202E, 3},
      {"overlong '/' in two bytes", "\xC0\xAF", 0xFFFD, 0},
      {"overlong in three bytes", "\xE0\x80\xAF", 0xFFFD, 0},
      {"overlong in four bytes", "\xF0\x80\x80\xAF", 0xFFFD, 0},
      {"surrogate U+D800", "\xED\xA0\x80", 0xFFFD, 0},
      {"surrogate U+DFFF", "\xED\xBF\xBF", 0xFFFD, 0},
      {"above U+10FFFF", "\xF4\x90\x80\x80", 0xFFFD, 0},
      {"lead byte F5", "\xF5\x80\x80\x80", 0xFFFD, 0},
      {"stray continuation byte", "\x80", 0xFFFD, 0},
      {"truncated at the end", "\xE6\xB5", 0xFFFD, 0},
      {"truncated by an ASCII byte", "\xE6\xB5" "A", 0xFFFD, 0},
      {"lead byte FF", "\xFF", 0xFFFD, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Utf8Char u = DecodeUtf8(c.bytes, 0);
    EXPECT_EQ(u.code_point, c.code_point);
    EXPECT_EQ(u.length, c.length);
    EXPECT_EQ(ValidUtf8(c.bytes), c.length == c.bytes.size());
  }
}

TEST(Utf8, FirstInvalidNamesTheOffset) {
  EXPECT_EQ(FirstInvalidUtf8("点号A"), std::string("点号A").size());
  EXPECT_EQ(FirstInvalidUtf8("点\xC3\x28"), 3u);
  EXPECT_EQ(FirstInvalidUtf8("ab\xE6\xB5"), 2u);
}

TEST(Utf8, NoncharactersAndBidiControls) {
  for (const char32_t c : {0xFFFEu, 0xFFFFu, 0xFDD0u, 0xFDEFu, 0x1FFFEu, 0x10FFFFu}) {
    EXPECT_TRUE(IsNoncharacter(c)) << std::hex << c;
  }
  for (const char32_t c : {0xFFFDu, 0xFDCFu, 0xFDF0u, 0x4E00u, 0x10FFFDu}) {
    EXPECT_FALSE(IsNoncharacter(c)) << std::hex << c;
  }
  for (const char32_t c : {0x200Eu, 0x200Fu, 0x202Au, 0x202Eu, 0x2066u, 0x2069u}) {
    EXPECT_TRUE(IsBidiControl(c)) << std::hex << c;
    EXPECT_EQ(DisplayWidth(c), 0u) << std::hex << c;
  }
  for (const char32_t c : {0x200Du, 0x2029u, 0x202Fu, 0x2065u, 0x206Au}) {
    EXPECT_FALSE(IsBidiControl(c)) << std::hex << c;
  }
}

TEST(Utf8, AppendIsTheInverseOfDecode) {
  for (const char32_t c : {0x41u, 0x7FFu, 0x800u, 0xFFFDu, 0x10000u, 0x10FFFFu}) {
    std::string bytes;
    AppendUtf8(c, bytes);
    const Utf8Char u = DecodeUtf8(bytes, 0);
    EXPECT_EQ(u.code_point, c);
    EXPECT_EQ(u.length, bytes.size());
  }
}

// A quote counts characters, not bytes, and never cuts a sequence in two.
TEST(Utf8, QuoteOfTypedTextCutsAtCharacters) {
  std::string long_name;
  for (int k = 0; k < 41; ++k) long_name += "测";
  EXPECT_EQ(QuoteTyped(long_name), "“" + long_name.substr(0, 40 * 3) + "…”");
  EXPECT_EQ(QuoteTyped("\xC3\x28"), "“\xC3\x28”");
}

}  // namespace
}  // namespace traverse
