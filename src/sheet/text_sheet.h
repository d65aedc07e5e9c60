#pragma once
// The table as aligned plain text, for a terminal or a printer.

#include <cstddef>
#include <functional>
#include <ostream>
#include <string_view>

#include "base/utf8.h"  // DisplayWidth
#include "book/sheet_table.h"
#include "sheet/write_progress.h"

namespace traverse {



// The name column grows to this many columns; a longer name wraps onto the
// lines below its row, never cut.
constexpr std::size_t kTextNameColumns = 24;

void WriteTextSheet(const SheetTable& table, std::ostream& out,
                    const WriteProgress& progress = nullptr);

// The table's cells are measured in a first pass and laid out in a second;
// up to this many bytes of formatted cells are kept between the two, the rest
// is formatted again: at 10⁶ points half of the main table's, which keeps the
// text sheet's peak some 45 MiB lower for little more time.
constexpr std::size_t kTextKeptBytes = std::size_t{128} << 20;

// WriteTextSheet keeping at most `kept_bytes`; the text is the same whatever
// it is.
void WriteTextSheetKeeping(const SheetTable& table, std::ostream& out, std::size_t kept_bytes,
                           const WriteProgress& progress = nullptr);

// Any sheet document (a job's) as the text lays out one traverse's.
struct SheetDocument;  // sheet/sheet_document.h
void WriteTextDocument(const SheetDocument& document, std::ostream& out);

}  // namespace traverse
