#pragma once
// The sheet as a PDF: the sheet's document (sheet/sheet_document.h) painted
// on A4 landscape pages — the table with its heading on every page, 辅助计算,
// 说明, 粗差检查, the sketch on a page of its own, the 严密平差 block; a
// Chinese font embedded, every text searchable.

#include <cstddef>
#include <string>

#include "book/sheet_table.h"
#include "sheet/output_formats.h"
#include "sheet/sheet_document.h"  // kPdfMaxSides: a bigger traverse would take thousands of pages

#include <cstdint>

class QColor;
class QPagedPaintDevice;

namespace traverse {

// Writes `path`. Makes a Qt application on the offscreen platform when the
// process has none. Throws std::runtime_error with a Chinese message naming
// the file as `shown_as` (the output a temporary `path` becomes), or `path`.
void WritePdfSheet(const SheetTable& table, const std::string& path, const std::string& shown_as = {});
// Any sheet document (a job's) as WritePdfSheet writes one traverse's.
void WritePdfDocument(const SheetDocument& document, const std::string& path, const std::string& shown_as = {});

// The same pages on any paged device (a printer, the print preview). The
// pages are laid out in points at the PDF's resolution, so the device must
// have kPdfResolution dpi; it is set to A4 landscape. Needs a running
// QGuiApplication. Throws std::runtime_error with a Chinese message.
constexpr int kPdfResolution = 720;
void PaintSheet(const SheetTable& table, QPagedPaintDevice& device);

// The document's blocks on a paged device, as PaintSheet paints them: what a
// window's print preview (QPrintPreviewWidget's paintRequested) or a tab
// showing the printed sheet calls. The document's table must still live.
void PaintDocument(const SheetDocument& document, QPagedPaintDevice& device);

// A palette colour (sheet/palette.h: kPassRgb, VerdictRgb(mark)) for Qt, so a
// window paints a verdict as the sheet does.
QColor QtColour(std::uint32_t rgb);

}  // namespace traverse
