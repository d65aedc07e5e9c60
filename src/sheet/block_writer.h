#pragma once
// Points formatted in blocks on two threads and written in their order: the
// numbers' texts are most of an output's cost at a million points.

#include <algorithm>
#include <cstddef>
#include <future>
#include <ostream>
#include <string>

#include "sheet/text_sheet.h"

namespace traverse {

// Points a thread formats at a time; a table of one block stays on one thread.
constexpr std::size_t kWriteBlock = 4096;

// format(begin, end, text) appends the points [begin, end) to text; it runs on
// two threads at once and must only read shared data. `text` arrives holding
// what is to come first (a header) and is written out block by block; `begin`
// is always a multiple of kWriteBlock.
template <typename Format>
void WriteInBlocks(std::size_t total, const Format& format, std::string& text, std::ostream& out,
                   const WriteProgress& progress) {
  constexpr std::size_t kBlock = kWriteBlock;
  std::string second;
  for (std::size_t begin = 0; begin < total; begin += 2 * kBlock) {
    const std::size_t middle = std::min(begin + kBlock, total);
    const std::size_t end = std::min(begin + 2 * kBlock, total);
    second.clear();
    // A small table stays on one thread; a failure on the other one (memory)
    // comes back through the future.
    std::future<void> other;
    if (middle < end) {
      other = std::async(std::launch::async, [&] { format(middle, end, second); });
    }
    format(begin, middle, text);
    if (other.valid()) other.get();
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    out.write(second.data(), static_cast<std::streamsize>(second.size()));
    text.clear();
    if (progress) progress(end, total);
  }
}

}  // namespace traverse
