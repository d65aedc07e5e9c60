#pragma once
// The sheet as an .xlsx workbook (libxlsxwriter), the sheet's document with a
// worksheet per section: 计算表 as printed (the two heading rows merged as on
// the paper form, numbers as numbers with the printed decimals, angles as
// 度分秒 text, the Σ row), 辅助计算 with the verdict, 说明, 粗差检查 when they
// are shown, 严密平差; no sketch.

#include <cstddef>
#include <string>

#include "book/sheet_table.h"
#include "sheet/output_formats.h"  // kXlsxMaxSides

namespace traverse {

// Writes the workbook to `path`; throws std::runtime_error with a Chinese
// message when it cannot (the command line writes to a temporary file and
// renames it, like every output).
void WriteXlsxSheet(const SheetTable& table, const std::string& path);

// Any sheet document (a job's: a worksheet per traverse and one for the
// 控制点成果表), as WriteXlsxSheet writes one traverse's.
struct SheetDocument;  // sheet/sheet_document.h
void WriteXlsxDocument(const SheetDocument& document, const std::string& path);

}  // namespace traverse
