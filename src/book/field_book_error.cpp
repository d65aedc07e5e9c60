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
  return FieldBookError(where + "：" + what + "。");
}

}  // namespace traverse
