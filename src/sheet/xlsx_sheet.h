#pragma once
// The sheet as an .xlsx workbook (libxlsxwriter): 计算表 as printed (the two
// heading rows merged as on the paper form, numbers as numbers with the
// printed decimals, angles as 度分秒 text, the Σ row), then 辅助计算 with the
// verdict, 粗差检查 when it is shown, then 严密平差.

#include <cstddef>
#include <string>

#include "book/sheet_table.h"

namespace traverse {

// Beyond this many sides the workbook would outgrow memory (every cell is
// held until the file is closed); CSV and text take any size.
constexpr std::size_t kXlsxMaxSides = 50000;

// Writes the workbook to `path`; throws std::runtime_error with a Chinese
// message when it cannot (the command line writes to a temporary file and
// renames it, like every output).
void WriteXlsxSheet(const SheetTable& table, const std::string& path);

}  // namespace traverse
