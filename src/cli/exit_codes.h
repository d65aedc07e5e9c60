#pragma once
// What traverse-sheet's --help states and its main returns; apart so that
// the command line and the main need not include each other.

#include <cstddef>

namespace traverse {

constexpr int kExitOk = 0;
constexpr int kExitFailure = 2;  // field book, computation or output
constexpr int kExitUsage = 64;

// The progress line appears from this many stations on, on a terminal only.
constexpr std::size_t kProgressStations = 100000;

}  // namespace traverse
