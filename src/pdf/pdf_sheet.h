#pragma once
// The sheet as a PDF: the sheet's document (sheet/sheet_document.h) painted
// on A4 landscape pages — the table with its heading on every page, 辅助计算,
// 说明, 粗差检查, the sketch on a page of its own, the 严密平差 block; a
// Chinese font embedded, every text searchable.

#include <cstddef>
#include <string>

#include "book/sheet_table.h"
#include "sheet/output_formats.h"  // kPdfMaxSides: a bigger traverse would take thousands of pages

class QPagedPaintDevice;

namespace traverse {

// Writes `path`. Makes a Qt application on the offscreen platform when the
// process has none. Throws std::runtime_error with a Chinese message.
void WritePdfSheet(const SheetTable& table, const std::string& path);

// The same pages on any paged device (a printer, the print preview). The
// pages are laid out in points at the PDF's resolution, so the device must
// have kPdfResolution dpi; it is set to A4 landscape. Needs a running
// QGuiApplication. Throws std::runtime_error with a Chinese message.
constexpr int kPdfResolution = 720;
void PaintSheet(const SheetTable& table, QPagedPaintDevice& device);

}  // namespace traverse
