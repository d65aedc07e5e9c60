// Writes the benchmarks' generated field book of N sides to standard output,
// for bench/book_open.sh and /usr/bin/time; "levelled" or "trig" after N adds
// the heights of heights_bench.cpp.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bench/height_book_text.h"

int main(int argc, char* argv[]) {
  const long n = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 0;
  const char* heights = argc > 2 ? argv[2] : "";
  const bool trig = std::strcmp(heights, "trig") == 0;
  if (n < 1 || argc > 3 || (argc > 2 && !trig && std::strcmp(heights, "levelled") != 0)) {
    std::fputs("usage: traverse-write-field-book SIDES [levelled|trig]\n", stderr);
    return 2;
  }
  const auto sides = static_cast<std::size_t>(n);
  const std::string text = argc > 2 ? traverse::bench::HeightBookText(sides, trig)
                                    : traverse::bench::FieldBookText(sides);
  return std::fwrite(text.data(), 1, text.size(), stdout) == text.size() ? 0 : 1;
}
