#pragma once
// The progress callback of every writer; apart so that the block writer and
// the text sheet need not include each other.

#include <cstddef>
#include <functional>

namespace traverse {

// Called now and then while writing with the points written so far.
using WriteProgress = std::function<void(std::size_t done, std::size_t total)>;

}  // namespace traverse
