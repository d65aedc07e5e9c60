#include "sheet/sheet_document.h"

#include <algorithm>
#include <utility>

#include "sheet/cell_text.h"
#include "sheet/height_block.h"
#include "sheet/markup_text.h"

namespace traverse {
namespace {

Block Text(BlockKind kind, std::string text) {
  Block b;
  b.kind = kind;
  b.text = std::move(text);
  return b;
}

Block Section(SectionId id, const char* name, std::string heading, bool keep_together = false) {
  Block b = Text(BlockKind::kSection, std::move(heading));
  b.section = id;
  b.name = name;
  b.keep_together = keep_together;
  return b;
}

Block TableBlock(std::size_t table) {
  Block b;
  b.kind = BlockKind::kTable;
  b.table = table;
  return b;
}

Block Items(std::vector<std::string> items) {
  Block b;
  b.kind = BlockKind::kItems;
  b.items = std::move(items);
  return b;
}

Block Lines(std::vector<SheetLine> lines) {
  Block b;
  b.kind = BlockKind::kLines;
  b.lines = std::move(lines);
  return b;
}

std::string MetaLine(const SheetTable& table) {
  const auto name = [](const std::string& n) { return IsolatedName(ShortText(n, kMetaNameChars)); };
  std::string meta = "起始点 " + name(table.points.front().name) + "　闭合点 " +
                     name(table.points.back().name) + "　导线边数 N = " + std::to_string(table.summary.n);
  if (table.verdict) meta += std::string("　等级：") + LimitsOf(table.verdict->grade).name + "导线";
  return meta;
}

}  // namespace

const char* const kSheetTitle = "附合导线坐标计算表";

const char* SectionKey(SectionId section) {
  switch (section) {
    case SectionId::kClassical: return "classical";
    case SectionId::kAuxiliary: return "auxiliary";
    case SectionId::kHeights: return "heights";
    case SectionId::kReductions: return "reductions";
    case SectionId::kNotes: return "notes";
    case SectionId::kBlunders: return "blunders";
    case SectionId::kSketch: return "sketch";
    case SectionId::kRigorous: return "rigorous";
    case SectionId::kControl: return "control";
  }
  return "classical";
}

SheetDocument BuildSheetDocument(const SheetTable& table) {
  SheetDocument doc;
  doc.source = &table;
  std::vector<Block>& blocks = doc.blocks;
  blocks.push_back(Text(BlockKind::kTitle, kSheetTitle));
  if (Unusable(table)) {
    doc.stamp = kUnusableStamp;
    blocks.push_back(Text(BlockKind::kStamp, kUnusableStamp));
  }
  if (table.points.size() < 2) return doc;
  blocks.push_back(Text(BlockKind::kMeta, MetaLine(table)));

  Block classical = Section(SectionId::kClassical, "计算表", "计算表");
  classical.heading_shown = false;
  blocks.push_back(std::move(classical));
  doc.classical = std::make_shared<const SheetRows>(table);
  const SheetRows& rows = *doc.classical;
  doc.tables.push_back({&rows.Schema(), rows.size(),
                        [&rows](std::size_t r, SheetRow& row) { return rows.Fill(r, row); }, true});
  Block tableBlock;
  tableBlock.kind = BlockKind::kTable;
  tableBlock.table = 0;
  blocks.push_back(std::move(tableBlock));
  if (rows.Printed()) blocks.push_back(Text(BlockKind::kNote, kRoundingNote));

  blocks.push_back(Section(SectionId::kAuxiliary, "辅助计算", "辅助计算", true));
  blocks.push_back(Lines(AuxiliaryLines(table)));
  if (OverallMark(table) != LineVerdict::kNone) {
    Block verdict = Text(BlockKind::kVerdict, OverallVerdict(table));
    verdict.verdict = OverallMark(table);
    blocks.push_back(std::move(verdict));
  }

  // The heights hang on the plane table: its sides weigh the distribution.
  if (table.heights || !table.heights_failure.empty()) {
    blocks.push_back(Section(SectionId::kHeights, "高程计算表", "高程计算表"));
    doc.heights = std::make_shared<const HeightBlock>(table);
    const HeightBlock& heights = *doc.heights;
    if (heights.Rows() > 0) {
      doc.tables.push_back({&HeightSchema(), heights.Rows(),
                            [&heights](std::size_t r, SheetRow& row) { return FillHeightRow(heights, r, row); },
                            true});
      blocks.push_back(TableBlock(doc.tables.size() - 1));
    }
    if (!table.heights) {
      blocks.push_back(Text(BlockKind::kFailure, table.heights_failure));
    } else if (!heights.Lines().empty()) {
      blocks.push_back(Items(heights.Lines()));
    }
    if (table.heights && table.heights->closed && table.heights->closure.limit_m) {
      Block verdict = Text(BlockKind::kVerdict, table.heights->ok() ? "高程合格" : "高程超限：成果不能使用");
      verdict.verdict = table.heights->ok() ? LineVerdict::kPass : LineVerdict::kFail;
      blocks.push_back(std::move(verdict));
    }
  }
  if (!table.reductions.empty()) {
    blocks.push_back(Section(SectionId::kReductions, "边长归算", "边长归算"));
    doc.tables.push_back({&ReductionSchema(), std::min(table.reductions.size(), table.points.size() - 1),
                          [&table](std::size_t r, SheetRow& row) { return FillReductionRow(table, r, row); },
                          false});
    blocks.push_back(TableBlock(doc.tables.size() - 1));
  }

  std::vector<std::string> notes = NoteLines(table);
  if (table.heights) notes.insert(notes.end(), table.heights->notes.begin(), table.heights->notes.end());
  if (!table.reductions.empty()) notes.push_back(ReductionNote(table));
  if (!notes.empty()) {
    blocks.push_back(Section(SectionId::kNotes, "说明", "说明"));
    blocks.push_back(Items(std::move(notes)));
  }

  std::vector<SheetLine> heightBlunders = HeightBlunderLines(table);
  if (table.blunders.shown || !heightBlunders.empty()) {
    blocks.push_back(Section(SectionId::kBlunders, "粗差检查", "粗差检查"));
    if (table.blunders.shown) blocks.push_back(Lines(BlunderLines(table)));
    if (!heightBlunders.empty()) blocks.push_back(Lines(std::move(heightBlunders)));
  }

  blocks.push_back(Text(BlockKind::kPageBreak, ""));
  blocks.push_back(Section(SectionId::kSketch, "导线略图", "导线略图", true));
  blocks.push_back(Text(BlockKind::kFigure, ""));

  if (!table.rigorous && table.rigorous_failure.empty()) return doc;
  blocks.push_back(Text(BlockKind::kPageBreak, ""));
  blocks.push_back(Section(SectionId::kRigorous, "严密平差", "严密平差（最小二乘，与上表近似平差对照）"));
  if (!table.rigorous) {
    blocks.push_back(Text(BlockKind::kFailure, table.rigorous_failure));
    return doc;
  }
  blocks.push_back(Text(BlockKind::kNote, "ΔX、ΔY 为严密减近似，a、b 为误差椭圆半轴"));
  const std::size_t points = std::min(table.rigorous->result.Points.size(), table.points.size());
  doc.tables.push_back({&RigorousSchema(), points,
                        [&table](std::size_t k, SheetRow& row) {
                          RigorousRow r;
                          FillRigorousRow(table, k, r);
                          for (std::size_t c = 0; c < kRigorousColumns; ++c) std::swap(row[c], r[c]);
                          row[kRigorousColumns].clear();
                          return SheetRowKind::kPoint;
                        },
                        false});
  blocks.push_back(TableBlock(doc.tables.size() - 1));
  blocks.push_back(Text(BlockKind::kSubheading, "精度评定"));
  blocks.push_back(Lines(RigorousLines(table)));
  return doc;
}

}  // namespace traverse
