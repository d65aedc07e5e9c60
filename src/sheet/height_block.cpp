#include "sheet/height_block.h"

#include <algorithm>
#include <cmath>

#include "base/number_text.h"
#include "base/utf8.h"
#include "sheet/markup_text.h"
#include "sheet/cell_text.h"
#include "sheet/printed_table.h"

namespace traverse {
namespace {

constexpr std::array<const char*, kHeightColumns> kHeading = {
    "点号",         "平距D(m)",     "往测高差(m)", "返测高差(m)", "往返较差(mm)", "较差限差(mm)",
    "平均高差(m)", "改正数(mm)",   "改正后高差(m)", "高程H(m)",   "中误差(mm)"};

std::string Mm(double metres) { return GeneralText(RoundHalfEven(metres * 1000, 0)); }
std::string M3(double metres) { return FixedText(metres, 3); }

double MeanH(const TrigSights& list) {
  double s = 0;
  for (const TrigHeight& t : list) s += t.h_m;
  return s / static_cast<double>(list.size());
}

std::string Signed(std::string text) {
  return text.empty() || text[0] == '-' || text == "0" ? text : "+" + text;
}

}  // namespace

const std::array<const char*, kHeightColumns>& HeightBlock::Heading() { return kHeading; }

HeightBlock::HeightBlock(const SheetTable& table) : table_(table) {
  if (!table.heights) {
    if (!table.heights_failure.empty()) lines_.push_back(table.heights_failure);
    return;
  }
  const HeightTable& h = *table.heights;
  if (h.closed) {
    // The printed closure, so that it is minus the printed corrections' sum.
    std::string line = "高程闭合差 fh = " + Signed(GeneralText(static_cast<double>(h.printed.closure))) +
                       " mm，路线长 ΣD = " +
                       FixedText(h.closure.length_m / 1000, 3) + " km";
    if (h.closure.limit_m) {
      line += "，限差 ±" + GeneralText(RoundHalfEven(*h.closure.limit_m * 1000, 1)) + " mm（" +
              InfoOf(*h.grade).name + (h.closure.hilly ? "，12√n" : "") + "）" +
              (h.closure.passed ? "：合格" : "：超限");
    } else {
      line += "（未给高程等级，不评定）";
    }
    lines_.push_back(line);
  }
  if (!h.reciprocal_exceeded.empty()) {
    std::string sides;
    for (std::size_t k : h.reciprocal_exceeded) {
      if (!sides.empty()) sides += "、";
      sides += table.points[k - 1].name + "—" + table.points[k].name;
    }
    lines_.push_back("往返较差超限：" + sides + "，请重测这些边的竖直角或量高");
  }
  if (h.least_squares) {
    const HeightAdjustmentResult& ls = *h.least_squares;
    std::string line = "严密平差：单位权中误差 σ0 = " +
                       (ls.redundancy > 0 ? FixedText(ls.sigma0, 2) : std::string("—")) +
                       "（多余观测 " + std::to_string(ls.redundancy) + "），最弱点 " +
                       table.points[ls.weakest_point].name + " ±" +
                       FixedText(ls.sigma_mm[ls.weakest_point], 2) + " mm";
    lines_.push_back(line);
    if (!h.suspect_sides.empty()) lines_.push_back("高差可疑的边见粗差检查");
  } else if (!h.least_squares_failure.empty()) {
    lines_.push_back(h.least_squares_failure);
  }
}

std::size_t HeightBlock::Rows() const {
  if (!table_.heights) return 0;
  return 2 * table_.heights->points.size();
}

HeightRowKind HeightBlock::Fill(std::size_t r, HeightRow& row) const {
  for (std::string& c : row) c.clear();
  const HeightTable& h = *table_.heights;
  const std::size_t n = h.sides.size();
  if (r == 2 * n + 1) {
    row[0] = "Σ";
    row[1] = M3(h.closure.length_m);
    if (h.closed) {
      row[6] = CountText(h.printed.sum.dh, 3);
      row[7] = GeneralText(static_cast<double>(h.printed.sum.correction));
      row[8] = CountText(h.printed.sum.adjusted, 3);
    }
    return HeightRowKind::kSum;
  }
  if (r % 2 == 0) {
    const std::size_t k = r / 2;
    row[0] = table_.points[k].name;
    std::replace(row[0].begin(), row[0].end(), '\t', ' ');  // a tab would break the columns
    row[9] = h.closed ? CountText(h.printed.height[k], 3) : M3(h.points[k].h_m);
    if (h.least_squares && h.points[k].sigma_mm > 0) row[10] = FixedText(h.points[k].sigma_mm, 1);
    return HeightRowKind::kPoint;
  }
  const std::size_t k = (r + 1) / 2;  // side k, 1..N
  const HeightTableSide& s = h.sides[k - 1];
  row[1] = M3(s.length_m);
  if (!s.levelled) {
    if (!s.forward.empty()) row[2] = M3(MeanH(s.forward));
    if (!s.backward.empty()) row[3] = M3(MeanH(s.backward));
    if (s.trig.reciprocal) {
      row[4] = Mm(s.trig.reciprocal_difference_m);
      if (s.trig.reciprocal_limit_m) {
        row[5] = "±" + GeneralText(RoundHalfEven(*s.trig.reciprocal_limit_m * 1000, 1));
      }
    }
  }
  if (h.closed) {
    const PrintedHeightSide& p = h.printed.sides[k - 1];
    row[6] = CountText(p.dh, 3);
    row[7] = GeneralText(static_cast<double>(p.correction));
    row[8] = CountText(p.adjusted, 3);
  } else {
    row[6] = M3(s.dh_m);
  }
  return HeightRowKind::kSide;
}

const TableSchema& HeightSchema() {
  static const TableSchema schema = [] {
    TableSchema t;
    for (const char* h : kHeading) {
      t.groups.push_back({h, 1});
      // Heights are short numbers; the name column takes what the page leaves.
      t.columns.push_back({h, "", h == kHeading[0] ? 60.0 : 48.0, h == kHeading[0] ? 12.0 : 11.0});
    }
    return t;
  }();
  return schema;
}

const TableSchema& ReductionSchema() {
  static const TableSchema schema = {
      {{"边", 1}, {"平距D(m)", 1}, {"改正(mm)", 2}, {"采用边长(m)", 1}},
      {{"边", "", 90, 20},
       {"平距D(m)", "", 60, 12},
       {"椭球面改正(mm)", "椭球面", 60, 12},
       {"高斯改正(mm)", "高斯平面", 60, 12},
       {"采用边长(m)", "", 60, 12}}};
  return schema;
}

SheetRowKind FillHeightRow(const HeightBlock& block, std::size_t r, SheetRow& row) {
  HeightRow h;
  const HeightRowKind kind = block.Fill(r, h);
  for (std::size_t c = 0; c < kSheetColumns; ++c) {
    if (c < kHeightColumns) {
      std::swap(row[c], h[c]);
    } else {
      row[c].clear();
    }
  }
  switch (kind) {
    case HeightRowKind::kPoint: return SheetRowKind::kPoint;
    case HeightRowKind::kSide: return SheetRowKind::kSide;
    case HeightRowKind::kSum: return SheetRowKind::kSum;
  }
  return SheetRowKind::kPoint;
}

SheetRowKind FillReductionRow(const SheetTable& table, std::size_t r, SheetRow& row) {
  for (std::string& c : row) c.clear();
  const ReducedSide& side = table.reductions[r];
  row[0] = IsolatedName(table.points[r].name) + "—" + IsolatedName(table.points[r + 1].name);
  row[1] = FixedText(side.horizontal_m, 4);
  row[2] = FixedText(side.ellipsoid_correction_m * 1000, 2);
  row[3] = FixedText(side.gauss_correction_m * 1000, 2);
  row[4] = FixedText(side.used_m, 4);
  return SheetRowKind::kSide;
}

std::string ReductionNote(const SheetTable& table) {
  if (table.reductions.empty()) return {};
  const ReductionSettings& r = table.reduction_settings;
  std::string settings = "边长已归算";
  if (r.to_ellipsoid) {
    settings += "到参考椭球面（各边平均高程加高程异常 ζ = " + GeneralText(r.height_anomaly_m) + " m）";
  }
  if (r.to_ellipsoid && r.to_gauss_plane) settings += "，再";
  if (r.to_gauss_plane) settings += "到高斯平面（Y 去掉带号和 500 km 假东）";
  return settings + "；CGCS2000 椭球，纬度由 X 推得";
}

std::vector<SheetLine> HeightBlunderLines(const SheetTable& table) {
  std::vector<SheetLine> lines;
  if (!table.heights || table.heights->suspect_sides.empty()) return lines;
  lines.push_back({"高差（高程最小二乘 |w| > 3.29）", "高程粗差：请检查或重测下列边的高差"});
  std::size_t i = 0;
  for (const std::size_t k : table.heights->suspect_sides) {
    lines.push_back({"  " + std::to_string(++i) + ". " + IsolatedName(table.points[k - 1].name) + "—" +
                         IsolatedName(table.points[k].name),
                     "高差可疑"});
  }
  return lines;
}

}  // namespace traverse
