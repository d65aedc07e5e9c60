#pragma once
// The sheet as one self-contained HTML page for A4 printing: inline CSS and
// the inline SVG sketch, no script, nothing fetched. The table is printed in
// landscape (fourteen columns do not fit a portrait page), its heading
// repeated on every page.

#include <ostream>

#include "book/sheet_table.h"

namespace traverse {

// Written as it goes: a million stations make a page of some hundred
// megabytes, never a second copy of it in memory.
void WriteHtmlSheet(const SheetTable& table, std::ostream& out);

// Any sheet document (a job's) as one page, as WriteHtmlSheet writes one
// traverse's.
struct SheetDocument;  // sheet/sheet_document.h
void WriteHtmlDocument(const SheetDocument& document, std::ostream& out);

}  // namespace traverse
