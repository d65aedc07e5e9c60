#include "sheet/sheet_document.h"

#include <utility>

#include "sheet/cell_text.h"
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
    case SectionId::kNotes: return "notes";
    case SectionId::kBlunders: return "blunders";
    case SectionId::kSketch: return "sketch";
    case SectionId::kRigorous: return "rigorous";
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

  std::vector<std::string> notes = NoteLines(table);
  if (!notes.empty()) {
    blocks.push_back(Section(SectionId::kNotes, "说明", "说明"));
    Block items;
    items.kind = BlockKind::kItems;
    items.items = std::move(notes);
    blocks.push_back(std::move(items));
  }

  if (table.blunders.shown) {
    blocks.push_back(Section(SectionId::kBlunders, "粗差检查", "粗差检查"));
    blocks.push_back(Lines(BlunderLines(table)));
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
  tableBlock = Block();
  tableBlock.kind = BlockKind::kTable;
  tableBlock.table = 1;
  blocks.push_back(std::move(tableBlock));
  blocks.push_back(Text(BlockKind::kSubheading, "精度评定"));
  blocks.push_back(Lines(RigorousLines(table)));
  return doc;
}

}  // namespace traverse
