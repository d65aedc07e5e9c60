#pragma once
// What the sheet tests share beyond tests/support: field books from window
// answers and answers from field books.

#include <string>
#include <vector>

#include "base/number_text.h"
#include "book/field_book.h"
#include "support/data_files.h"

namespace traverse::test {

// The values a window run takes from its answers: every value is the last one
// typed before a confirmation that does not read as zero.
inline FieldBook FieldBookOfAnswers(const std::vector<std::string>& answers) {
  std::size_t next = 0;
  const auto take = [&]() { return next < answers.size() ? answers[next++] : std::string(); };
  const auto isZero = [](const std::string& a) {
    const NumberReading r = ReadNumber(a);
    return r.kind == TextKind::kNumber && r.value == 0;
  };
  const auto confirmed = [&]() {
    std::string value = take();
    while (isZero(take())) value = take();
    return value;
  };
  FieldBook book;
  const std::size_t n = static_cast<std::size_t>(ReadNumber(take()).value);
  book.xa = confirmed();
  book.ya = confirmed();
  book.xb = confirmed();
  book.yb = confirmed();
  book.ta = confirmed();
  book.tb = confirmed();
  for (std::size_t k = 0; k <= n; ++k) {
    FieldBookStation s;
    s.name = take();
    s.angle = confirmed();
    if (k < n) s.side = confirmed();
    book.stations.push_back(s);
  }
  return book;
}

// Answers that type `book` into the window, each value confirmed at once and
// every point listed.
inline std::vector<std::string> AnswersOfFieldBook(const FieldBook& book) {
  const std::size_t n = book.stations.size() - 1;
  std::vector<std::string> a = {GeneralText(static_cast<double>(n))};
  for (const std::string* v : {&book.xa, &book.ya, &book.xb, &book.yb, &book.ta, &book.tb}) {
    a.push_back(*v);
    a.push_back("");
  }
  for (std::size_t k = 0; k <= n; ++k) {
    const FieldBookStation& s = book.stations[k];
    a.insert(a.end(), {s.name, s.angle, ""});
    if (k < n) a.insert(a.end(), {s.side, ""});
  }
  for (std::size_t k = 0; k <= n; ++k) a.push_back("");
  return a;
}

}  // namespace traverse::test
