#pragma once
// The table as aligned plain text, for a terminal or a printer.

#include <cstddef>
#include <functional>
#include <ostream>
#include <string_view>

#include "book/sheet_table.h"

namespace traverse {

// Called now and then while writing with the points written so far.
using WriteProgress = std::function<void(std::size_t done, std::size_t total)>;

// Columns of a UTF-8 text on a terminal: East Asian Wide and Fullwidth
// characters take two, combining marks none, others one.
std::size_t DisplayWidth(std::string_view utf8);

// Point names longer than this many columns are cut with "…" in the text table.
constexpr std::size_t kTextNameColumns = 24;

void WriteTextSheet(const SheetTable& table, std::ostream& out,
                    const WriteProgress& progress = nullptr);

}  // namespace traverse
