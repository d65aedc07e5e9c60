#pragma once
// The one reading of UTF-8 in the program: the field book, the quotes of
// typed texts, the markup writers and the widths of the text sheet step
// through a text with DecodeUtf8 and nothing else.
//
// Well-formed means RFC 3629: the shortest form, no surrogate halves
// (U+D800..U+DFFF), nothing above U+10FFFF. Noncharacters such as U+FFFE and
// U+FFFF are well-formed UTF-8 and decode as such; whether they may stand in a
// text is the caller's rule (IsNoncharacter), not the decoder's.

#include <cstddef>
#include <string>
#include <string_view>

namespace traverse {

struct Utf8Char {
  char32_t code_point = 0;  // U+FFFD when the sequence is broken
  std::size_t length = 0;   // bytes taken; 0 for a broken sequence (skip one byte)
};

// The code point that starts at text[i] (i < text.size()). A broken sequence
// (a stray continuation byte, an overlong form, a surrogate, a value above
// U+10FFFF, a sequence cut short) gives length 0.
Utf8Char DecodeUtf8(std::string_view text, std::size_t i);

// Bytes to step over at text[i]: the sequence's length, or 1 when broken.
inline std::size_t Utf8Step(std::string_view text, std::size_t i) {
  const std::size_t length = DecodeUtf8(text, i).length;
  return length == 0 ? 1 : length;
}

// The offset of the first broken sequence, or text.size() when there is none.
std::size_t FirstInvalidUtf8(std::string_view text);
inline bool ValidUtf8(std::string_view text) { return FirstInvalidUtf8(text) == text.size(); }

// U+FDD0..U+FDEF and the last two code points of every plane (U+FFFE, U+FFFF,
// U+1FFFE, …): never characters of a text. A name may not hold them: XML,
// and so the HTML and SVG outputs, cannot carry U+FFFE/U+FFFF, and U+FFFE is
// what a byte-swapped UTF-16 byte-order mark looks like.
bool IsNoncharacter(char32_t c);

// Marks that reorder the text around them (U+202A..U+202E, U+2066..U+2069,
// U+200E, U+200F): a name holding one is isolated in every output.
bool IsBidiControl(char32_t c);

// Columns of a UTF-8 text on a terminal: East Asian Wide and Fullwidth
// characters take two; combining marks, zero-width and bidirectional marks
// none; others one, and so does each byte of a broken sequence.
std::size_t DisplayWidth(std::string_view utf8);
std::size_t DisplayWidth(char32_t c);

// The code point as UTF-8 (c ≤ U+10FFFF, not a surrogate).
void AppendUtf8(char32_t c, std::string& out);

}  // namespace traverse
