#pragma once
// One row per point, for spreadsheets and scripts: numbers in the shortest
// form that reads back as the same double, empty where a value does not exist.

#include <ostream>
#include <string_view>

#include "book/sheet_table.h"
#include "sheet/text_sheet.h"

namespace traverse {

// The file begins with the UTF-8 byte-order mark: a spreadsheet opened by a
// double click on a Chinese desktop takes a CSV without it for GB18030 and
// garbles every Chinese name. The column names stay the machine ones.
constexpr std::string_view kCsvBom = "\xEF\xBB\xBF";

// The columns are sheet/point_schema.h's: the classical ones, then the
// 严密平差 ones when the table has that block (or its failure).
void WriteCsvSheet(const SheetTable& table, std::ostream& out,
                   const WriteProgress& progress = nullptr);

}  // namespace traverse
