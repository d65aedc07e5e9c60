#pragma once
// The sheet as one document: an ordered list of blocks built once from the
// table, which every device renders (text, HTML, .xlsx here; PDF and the book
// window's tabs with Qt in pdf/). No writer composes the sheet itself, so all
// show the same sections in the same order under the same headings:
//
//   title, stamp (a failed sheet), meta line (A, B, N, grade),
//   计算表 (the table, its rounding note), 辅助计算 (with the verdict),
//   高程计算表 and 边长归算 (a book with heights or reductions),
//   说明, 粗差检查, 导线略图, 严密平差 (精度评定)
//
// the order a checker reads in: the sums of the table, whether it closes
// within the grade, what the book said, where a blunder lies, the picture,
// the cross-check. A device that cannot show a block (the sketch in text or a
// workbook) leaves it out; nothing else differs.

#include <array>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "book/sheet_table.h"
#include "sheet/height_block.h"
#include "sheet/palette.h"
#include "sheet/sheet_rows.h"

namespace traverse {

struct SketchDrawing;  // sheet/sketch_drawing.h

enum class BlockKind {
  kTitle,       // text
  kStamp,       // text: 超限：成果不能使用…, also due in every page's margin
  kMeta,        // text: 起始点 … 闭合点 … N … 等级
  kSection,     // section, heading, name
  kSubheading,  // text: 精度评定
  kTable,       // table
  kNote,        // text in small print: the rounding rule
  kLines,       // lines: label, value, mark
  kVerdict,     // text and verdict: the grade's overall verdict
  kItems,       // items: 说明
  kFailure,     // text: why the 严密平差 could not be made
  kFigure,      // the sketch, drawn from the document's table
  kPageBreak,   // the next section starts a page (PDF, printed HTML)
};

enum class SectionId { kClassical, kAuxiliary, kHeights, kReductions, kNotes, kBlunders, kSketch, kRigorous,
                       kControl };

// The rows of a printed table, made on demand: a million points are never
// held twice. fill(r, row) must only read shared data (two threads call it);
// a rigorous table leaves the 14th cell empty.
struct DocumentTable {
  const TableSchema* schema = nullptr;
  std::size_t rows = 0;
  std::function<SheetRowKind(std::size_t r, SheetRow& row)> fill;
  bool has_sum = false;  // the last row is Σ, ruled off in text
};

struct Block {
  BlockKind kind = BlockKind::kTitle;
  std::string text;
  // kSection: its id (HTML's class), its short name (a worksheet's) and
  // heading; a classical section's heading is the title's, never printed.
  SectionId section = SectionId::kClassical;
  const char* name = "";
  bool heading_shown = true;
  bool keep_together = false;  // a page break may not split it
  LineVerdict verdict = LineVerdict::kNone;
  std::vector<SheetLine> lines;
  std::vector<std::string> items;
  std::size_t table = 0;  // kTable: index into SheetDocument::tables
};

struct SheetDocument {
  const SheetTable* source = nullptr;  // for the figure; must outlive the document
  std::vector<Block> blocks;
  std::vector<DocumentTable> tables;
  std::string stamp;  // "" unless the sheet failed: then every page carries it
  std::shared_ptr<const SheetRows> classical;  // what the classical table's rows read
  std::shared_ptr<const HeightBlock> heights;  // likewise the 高程计算表's
  // A job's document holds several sheets, each with its own title, stamp (a
  // block: the document's `stamp` stays empty) and worksheet; it starts a
  // printed page at each title after a page break.
  bool several_sheets = false;
  std::string page_title;                       // the PDF's and page's title; "" for kSheetTitle
  std::shared_ptr<const SketchDrawing> figure;  // drawn at kFigure instead of the source's sketch
  std::shared_ptr<const std::vector<std::string>> names;  // what the sections' `name`s point into
};

// English, for HTML's class attributes: "classical", "auxiliary", …
const char* SectionKey(SectionId section);

// A name in the meta line is cut to this many characters ("…"): the table
// carries it whole.
constexpr std::size_t kMetaNameChars = 40;

extern const char* const kSheetTitle;  // 附合导线坐标计算表

// The document of `table`, which must outlive it. An empty table gives the
// title alone.
SheetDocument BuildSheetDocument(const SheetTable& table);

}  // namespace traverse
