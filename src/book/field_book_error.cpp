#include "book/field_book_error.h"

#include "base/number_text.h"

namespace traverse {
namespace {

std::string Count(std::size_t k) { return GeneralText(static_cast<double>(k)); }

}  // namespace

FieldBookError FieldBookErrorAt(std::string_view source, std::size_t line, std::size_t column,
                                const std::string& what) {
  std::string where(source);
  if (line > 0) where += " 第 " + Count(line) + " 行";
  if (column > 0) where += "第 " + Count(column) + " 列";
  // A what that quotes a whole sentence (the σ reader's) keeps its one stop.
  const std::string stop = "。";
  const bool stopped = what.size() >= stop.size() && what.compare(what.size() - stop.size(), stop.size(), stop) == 0;
  return FieldBookError(where + "：" + what + (stopped ? "" : stop));
}

}  // namespace traverse
