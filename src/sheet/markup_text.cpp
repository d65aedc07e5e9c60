#include "sheet/markup_text.h"

#include "base/utf8.h"

namespace traverse {

std::string MarkupText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const Utf8Char u = DecodeUtf8(text, i);
    // U+FFFE and U+FFFF are no XML characters either.
    const std::size_t len = u.code_point == 0xFFFE || u.code_point == 0xFFFF ? 0 : u.length;
    if (len == 0) {
      out += "\xEF\xBF\xBD";
      ++i;
      continue;
    }
    if (len == 1) {
      const char c = text[i];
      switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        default:
          out += (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) ? ' ' : c;
      }
    } else {
      out.append(text, i, len);
    }
    i += len;
  }
  return out;
}

std::string ShortText(std::string_view text, std::size_t max_chars) {
  std::size_t chars = 0;
  for (std::size_t i = 0; i < text.size(); i += Utf8Step(text, i)) {
    if (chars == max_chars) return std::string(text.substr(0, i)) + "…";
    ++chars;
  }
  return std::string(text);
}

}  // namespace traverse
