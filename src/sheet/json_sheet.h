#pragma once
// Everything in one JSON document {"summary": {...}, "points": [...]}. The
// points are written one object at a time, so a million of them never stand
// in memory as one document.

#include <ostream>

#include "book/sheet_table.h"
#include "sheet/text_sheet.h"

namespace traverse {

void WriteJsonSheet(const SheetTable& table, std::ostream& out,
                    const WriteProgress& progress = nullptr);

}  // namespace traverse
