#include "gb18030_out.h"

#include <iconv.h>

#include <cstdint>
#include <stdexcept>
#include <vector>

namespace traverse {
namespace {

// A GB18030 sequence of one, two or four bytes read by iconv; the code point
// or -1.
long CodePointOf(iconv_t cd, const unsigned char* bytes, std::size_t n) {
  char in[4];
  for (std::size_t i = 0; i < n; ++i) in[i] = static_cast<char>(bytes[i]);
  unsigned char out[8];
  char* from = in;
  char* to = reinterpret_cast<char*>(out);
  std::size_t from_left = n, to_left = sizeof out;
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  if (iconv(cd, &from, &from_left, &to, &to_left) == static_cast<std::size_t>(-1) || from_left != 0 ||
      sizeof out - to_left != 4)
    return -1;
  const std::uint32_t cp = std::uint32_t{out[0]} | std::uint32_t{out[1]} << 8 | std::uint32_t{out[2]} << 16 |
                          std::uint32_t{out[3]} << 24;
  return static_cast<long>(cp);
}

// For each BMP code point its two- or four-byte sequence (0: none), packed
// big-endian, with the length in a high bit of its own: two-byte ones are
// below 0x10000, four-byte ones above.
const std::vector<std::uint32_t>& BmpTable() {
  static const std::vector<std::uint32_t> table = [] {
    std::vector<std::uint32_t> t(0x10000, 0);
    iconv_t cd = iconv_open("UTF-32LE", "GB18030");
    if (cd == reinterpret_cast<iconv_t>(-1)) return t;
    for (unsigned lead = 0x81; lead <= 0xFE; ++lead) {
      for (unsigned trail = 0x40; trail <= 0xFE; ++trail) {
        if (trail == 0x7F) continue;
        const unsigned char b[2] = {static_cast<unsigned char>(lead), static_cast<unsigned char>(trail)};
        const long cp = CodePointOf(cd, b, 2);
        if (cp >= 0x80 && cp < 0x10000 && t[static_cast<std::size_t>(cp)] == 0)
          t[static_cast<std::size_t>(cp)] = lead << 8 | trail;
      }
    }
    for (unsigned b1 = 0x81; b1 <= 0x84; ++b1)
      for (unsigned b2 = 0x30; b2 <= 0x39; ++b2)
        for (unsigned b3 = 0x81; b3 <= 0xFE; ++b3)
          for (unsigned b4 = 0x30; b4 <= 0x39; ++b4) {
            const unsigned char b[4] = {static_cast<unsigned char>(b1), static_cast<unsigned char>(b2),
                                        static_cast<unsigned char>(b3), static_cast<unsigned char>(b4)};
            const long cp = CodePointOf(cd, b, 4);
            if (cp >= 0x80 && cp < 0x10000 && t[static_cast<std::size_t>(cp)] == 0)
              t[static_cast<std::size_t>(cp)] = b1 << 24 | b2 << 16 | b3 << 8 | b4;
          }
    iconv_close(cd);
    return t;
  }();
  return table;
}

[[noreturn]] void NotUtf8() {
  throw std::runtime_error("点名不是有效的 UTF-8 文本，无法写成 GB18030 的 CASS 坐标文件。");
}

}  // namespace

std::string Gb18030OfUtf8(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size();) {
    const auto c = static_cast<unsigned char>(utf8[i]);
    if (c < 0x80) {
      out += static_cast<char>(c);
      ++i;
      continue;
    }
    const std::size_t n = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 ? 2 : 0;
    if (n == 0 || c > 0xF4 || i + n > utf8.size()) NotUtf8();
    std::uint32_t cp = c & (0x7Fu >> n);
    for (std::size_t k = 1; k < n; ++k) {
      const auto d = static_cast<unsigned char>(utf8[i + k]);
      if ((d & 0xC0) != 0x80) NotUtf8();
      cp = cp << 6 | (d & 0x3Fu);
    }
    const std::uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < least[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) NotUtf8();
    i += n;
    if (cp >= 0x10000) {
      // The supplementary planes follow one another from 0x90308130.
      std::uint32_t index = cp - 0x10000;
      out += static_cast<char>(0x90 + index / 12600);
      index %= 12600;
      out += static_cast<char>(0x30 + index / 1260);
      index %= 1260;
      out += static_cast<char>(0x81 + index / 10);
      out += static_cast<char>(0x30 + index % 10);
      continue;
    }
    const std::uint32_t bytes = BmpTable()[cp];
    if (bytes == 0) throw std::runtime_error("点名中的字符无法写成 GB18030 的 CASS 坐标文件。");
    if (bytes > 0xFFFF) out += static_cast<char>(bytes >> 24), out += static_cast<char>(bytes >> 16 & 0xFF);
    out += static_cast<char>(bytes >> 8 & 0xFF);
    out += static_cast<char>(bytes & 0xFF);
  }
  return out;
}

}  // namespace traverse
