#pragma once
// UTF-8 to GB18030 for the CASS file. Emscripten's C library (musl) reads
// GB18030 but cannot write it; the table here is its reading turned round,
// so what the page writes is what it reads back.

#include <string>
#include <string_view>

namespace traverse {

// Throws std::runtime_error (traverse-sheet's words) for a text that is not
// UTF-8.
std::string Gb18030OfUtf8(std::string_view utf8);

}  // namespace traverse
