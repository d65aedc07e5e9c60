// Writes the benchmarks' generated field book of N sides to standard output,
// for bench/book_open.sh.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/field_book_text.h"

int main(int argc, char* argv[]) {
  const long n = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 0;
  if (n < 1) {
    std::fputs("usage: traverse-write-field-book SIDES\n", stderr);
    return 2;
  }
  const std::string text = traverse::bench::FieldBookText(static_cast<std::size_t>(n));
  return std::fwrite(text.data(), 1, text.size(), stdout) == text.size() ? 0 : 1;
}
