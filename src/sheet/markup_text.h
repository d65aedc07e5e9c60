#pragma once
// Texts from the field book inside HTML and SVG.

#include <cstddef>
#include <string>
#include <string_view>

namespace traverse {

// `text` as character data or an attribute value of HTML or XML: & < > " '
// escaped, a broken UTF-8 sequence as U+FFFD, control characters (which XML
// forbids even escaped) as a space. A name can never open a tag or a script.
std::string MarkupText(std::string_view text);

// `text`, or its first `max_chars` code points and "…" when it is longer.
std::string ShortText(std::string_view text, std::size_t max_chars);

}  // namespace traverse
