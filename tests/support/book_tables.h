#pragma once
// The computed table of a field book given as text, for every test that
// starts from one (link traverse_book). Header-only: the support library
// itself stays below the book layer.

#include <sstream>
#include <string>

#include "book/field_book.h"
#include "book/sheet_table.h"

namespace traverse::test {

inline FieldBook BookOf(const std::string& text, const std::string& name = "book.csv") {
  std::istringstream in(text);
  return ReadFieldBook(in, name);
}

inline SheetTable TableOf(const std::string& text, const SheetOptions& options = {}) {
  return ComputeSheet(BookOf(text), options);
}

}  // namespace traverse::test
