#pragma once
// The table as aligned plain text, for a terminal or a printer.

#include <cstddef>
#include <functional>
#include <ostream>
#include <string_view>

#include "base/utf8.h"  // DisplayWidth
#include "book/sheet_table.h"

namespace traverse {

// Called now and then while writing with the points written so far.
using WriteProgress = std::function<void(std::size_t done, std::size_t total)>;


// Point names longer than this many columns are cut with "…" in the text table.
constexpr std::size_t kTextNameColumns = 24;

void WriteTextSheet(const SheetTable& table, std::ostream& out,
                    const WriteProgress& progress = nullptr);

}  // namespace traverse
