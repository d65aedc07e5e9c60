#pragma once
// The generated field book with heights: the book of field_book_text.h with a
// known height at A and B and one levelled difference, or a trigonometric
// sight each way, per side.

#include <cstddef>
#include <cstdio>
#include <string>

#include "bench/field_book_text.h"

namespace traverse::bench {

inline std::string GeneratedPointName(std::size_t k, std::size_t n) {
  return k == n ? std::string("B") : "P" + std::to_string(k);
}

// `trig`: both directions of each side as a vertical angle over a horizontal
// distance; else one dh row.
inline std::string HeightBookText(std::size_t n, bool trig) {
  std::string book = FieldBookText(n);
  std::string rows = trig ? "distance,horizontal\n" : "";
  double sum = 0;
  char line[128];
  for (std::size_t k = 1; k <= n; ++k) {
    const double dh = static_cast<double>(static_cast<long long>((k * 7919) % 2001) - 1000) / 1000;
    sum += dh;
    const std::string from = GeneratedPointName(k - 1, n), to = GeneratedPointName(k, n);
    if (trig) {
      std::snprintf(line, sizeof line, "trig,%s,%s,0.%02d00,250,1.500,1.500\ntrig,%s,%s,-0.%02d00,250,1.500,1.500\n",
                    from.c_str(), to.c_str(), static_cast<int>(k % 30), to.c_str(), from.c_str(),
                    static_cast<int>(k % 30));
    } else {
      std::snprintf(line, sizeof line, "dh,%s,%s,%.3f\n", from.c_str(), to.c_str(), dh);
    }
    rows += line;
  }
  const std::size_t start_end = book.find("\nend,");
  const std::size_t end_end = book.find('\n', start_end + 1);
  std::snprintf(line, sizeof line, ",%.3f", 100 + sum + 0.01);
  book.insert(end_end, line);
  book.insert(start_end, ",100.000");
  return book + rows;
}

}  // namespace traverse::bench
