#pragma once
// What the reader and the line source both need: the error of a book that
// cannot be read and the limits of what is read. Apart from field_book.h so
// that the line source does not include the reader that includes it.

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>

namespace traverse {

// A field book that cannot be read: the message names the file, the line and
// the column, and what was expected there.
class FieldBookError : public std::runtime_error {
 public:
  explicit FieldBookError(const std::string& message) : std::runtime_error(message) {}
};

// "文件 <source> 第 <line> 行第 <column> 列：<what>。", the line and the column
// left out where they are 0.
FieldBookError FieldBookErrorAt(std::string_view source, std::size_t line, std::size_t column,
                                const std::string& what);

// The longest line read; a longer one is an error, not a memory exhaustion.
constexpr std::size_t kMaxLineBytes = 1000000;
// The most bytes read: a field book of 10^6 stations takes some 40 MB, and
// endless input (comments without end) stops here instead of running forever.
constexpr std::size_t kMaxFieldBookBytes = std::size_t{256} << 20;

}  // namespace traverse
