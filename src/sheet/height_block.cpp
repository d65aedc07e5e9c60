#include "sheet/height_block.h"

#include <algorithm>
#include <cmath>

#include "base/number_text.h"
#include "base/utf8.h"
#include "sheet/markup_text.h"
#include "sheet/printed_table.h"

namespace traverse {
namespace {

constexpr std::array<const char*, kHeightColumns> kHeading = {
    "点号",         "平距D(m)",     "往测高差(m)", "返测高差(m)", "往返较差(mm)", "较差限差(mm)",
    "平均高差(m)", "改正数(mm)",   "改正后高差(m)", "高程H(m)",   "中误差(mm)"};

std::string Mm(double metres) { return GeneralText(RoundHalfEven(metres * 1000, 0)); }
std::string M3(double metres) { return FixedText(metres, 3); }

double MeanH(const std::vector<TrigHeight>& list) {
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
    if (!h.suspect_sides.empty()) {
      std::string names;
      for (std::size_t k : h.suspect_sides) {
        if (!names.empty()) names += "、";
        names += table.points[k - 1].name + "—" + table.points[k].name;
      }
      lines_.push_back("高程粗差：" + names + " 的高差可疑（|w| > 3.29），请检查或重测");
    }
  } else if (!h.least_squares_failure.empty()) {
    lines_.push_back(h.least_squares_failure);
  }
  for (const std::string& note : h.notes) lines_.push_back(note);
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

std::vector<std::string> ReductionTextLines(const SheetTable& table) {
  std::vector<std::string> out;
  if (table.reductions.empty()) return out;
  out.push_back("边长归算");
  const std::array<const char*, 5> heading = {"边", "平距D(m)", "椭球面改正(mm)", "高斯改正(mm)", "采用边长(m)"};
  std::vector<std::array<std::string, 5>> rows;
  rows.reserve(table.reductions.size());
  std::array<std::size_t, 5> width{};
  for (std::size_t c = 0; c < 5; ++c) width[c] = DisplayWidth(heading[c]);
  for (std::size_t k = 1; k <= table.reductions.size(); ++k) {
    const ReducedSide& r = table.reductions[k - 1];
    std::string side = table.points[k - 1].name + "—" + table.points[k].name;
    std::replace(side.begin(), side.end(), '\t', ' ');
    rows.push_back({side, FixedText(r.horizontal_m, 4), FixedText(r.ellipsoid_correction_m * 1000, 2),
                    FixedText(r.gauss_correction_m * 1000, 2), FixedText(r.used_m, 4)});
    for (std::size_t c = 0; c < 5; ++c) width[c] = std::max(width[c], DisplayWidth(rows.back()[c]));
  }
  const auto line = [&](const auto& cells) {
    std::string text;
    for (std::size_t c = 0; c < 5; ++c) {
      const std::string cell = cells[c];
      const std::string fill(width[c] - DisplayWidth(cell), ' ');
      text += c == 0 ? cell + fill : "  " + fill + cell;
    }
    return text;
  };
  out.push_back(line(heading));
  for (const auto& row : rows) out.push_back(line(row));
  const ReductionSettings& r = table.reduction_settings;
  std::string settings = "  边长已归算";
  if (r.to_ellipsoid) {
    settings += "到参考椭球面（各边平均高程加高程异常 ζ = " + GeneralText(r.height_anomaly_m) + " m）";
  }
  if (r.to_ellipsoid && r.to_gauss_plane) settings += "，再";
  if (r.to_gauss_plane) settings += "到高斯平面（Y 去掉带号和 500 km 假东）";
  settings += "；CGCS2000 椭球，纬度由 X 推得";
  out.push_back(settings);
  return out;
}

void WriteHeightHtml(const SheetTable& table, std::ostream& out) {
  const HeightBlock block(table);
  if (block.empty()) return;
  out << "<section class=\"heights\">\n<h2>高程计算表</h2>\n";
  if (block.Rows() > 0) {
    out << "<table class=\"sheet heights\">\n<thead><tr>";
    for (const char* h : kHeading) out << "<th>" << h << "</th>";
    out << "</tr></thead>\n<tbody>\n";
    HeightRow row;
    for (std::size_t r = 0; r < block.Rows(); ++r) {
      const HeightRowKind kind = block.Fill(r, row);
      out << "<tr class=\"" << (kind == HeightRowKind::kPoint ? "point" : kind == HeightRowKind::kSide ? "side" : "sum")
          << "\">";
      for (std::size_t c = 0; c < kHeightColumns; ++c) {
        out << (c == 0 ? "<th>" : "<td>") << MarkupText(row[c]) << (c == 0 ? "</th>" : "</td>");
      }
      out << "</tr>\n";
    }
    out << "</tbody>\n</table>\n";
  }
  for (const std::string& line : block.Lines()) out << "<p>" << MarkupText(line) << "</p>\n";
  out << "</section>\n";
}

std::vector<std::string> HeightTextLines(const SheetTable& table) {
  const HeightBlock block(table);
  std::vector<std::string> out;
  if (block.empty()) return out;
  out.push_back("高程计算表");
  const std::size_t rows = block.Rows();
  if (rows > 0) {
    std::array<std::size_t, kHeightColumns> width{};
    HeightRow row;
    for (std::size_t c = 0; c < kHeightColumns; ++c) width[c] = DisplayWidth(kHeading[c]);
    for (std::size_t r = 0; r < rows; ++r) {
      block.Fill(r, row);
      for (std::size_t c = 0; c < kHeightColumns; ++c) width[c] = std::max(width[c], DisplayWidth(row[c]));
    }
    const auto line = [&](const auto& cells) {
      std::string text;
      for (std::size_t c = 0; c < kHeightColumns; ++c) {
        const std::string cell = cells[c];
        const std::size_t fill = width[c] - DisplayWidth(cell);
        if (c > 0) text += "  ";
        if (c == 0) {
          text += cell + std::string(fill, ' ');
        } else {
          text += std::string(fill, ' ') + cell;
        }
      }
      while (!text.empty() && text.back() == ' ') text.pop_back();
      return text;
    };
    out.push_back(line(kHeading));
    for (std::size_t r = 0; r < rows; ++r) {
      block.Fill(r, row);
      out.push_back(line(row));
    }
  }
  for (const std::string& l : block.Lines()) out.push_back("  " + l);
  return out;
}

}  // namespace traverse
