#include "sheet/text_sheet.h"

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "base/number_text.h"

namespace traverse {
namespace {

constexpr std::size_t kColumns = 14;
using Row = std::array<std::string, kColumns>;

const Row kHeading = {"点号",        "观测角(左角)", "改正数(″)",   "改正后角值", "坐标方位角",
                      "边长(m)",     "Δx(m)",        "Δy(m)",       "vΔx(mm)",    "vΔy(mm)",
                      "改正后Δx(m)", "改正后Δy(m)",  "X(m)",        "Y(m)"};

struct Range {
  char32_t first, last;
};

// East Asian Wide (W) and Fullwidth (F) blocks.
constexpr Range kWide[] = {
    {0x1100, 0x115F},   {0x231A, 0x231B},   {0x2329, 0x232A},   {0x23E9, 0x23EC},
    {0x2E80, 0x303E},   {0x3041, 0x33FF},   {0x3400, 0x4DBF},   {0x4E00, 0x9FFF},
    {0xA000, 0xA4CF},   {0xA960, 0xA97F},   {0xAC00, 0xD7A3},   {0xF900, 0xFAFF},
    {0xFE10, 0xFE19},   {0xFE30, 0xFE6F},   {0xFF00, 0xFF60},   {0xFFE0, 0xFFE6},
    {0x1F300, 0x1F64F}, {0x1F900, 0x1F9FF}, {0x20000, 0x2FFFD}, {0x30000, 0x3FFFD},
};

constexpr Range kZero[] = {
    {0x0300, 0x036F}, {0x200B, 0x200F}, {0x20D0, 0x20FF}, {0xFE00, 0xFE0F}, {0xFEFF, 0xFEFF},
};

bool In(const Range* begin, const Range* end, char32_t c) {
  for (const Range* r = begin; r != end; ++r) {
    if (c >= r->first && c <= r->last) return true;
  }
  return false;
}

// The next code point at s[i]; a broken sequence counts as one byte.
char32_t Next(std::string_view s, std::size_t& i) {
  const unsigned char c = static_cast<unsigned char>(s[i]);
  std::size_t extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
  if (c >= 0x80 && c < 0xC0) extra = 0;
  if (i + extra >= s.size()) extra = 0;
  char32_t cp = extra == 0 ? c : c & (0x3F >> extra);
  for (std::size_t j = 1; j <= extra; ++j) cp = (cp << 6) | (s[i + j] & 0x3F);
  i += extra + 1;
  return cp;
}

std::size_t Width(char32_t c) {
  if (In(std::begin(kZero), std::end(kZero), c)) return 0;
  return In(std::begin(kWide), std::end(kWide), c) ? 2 : 1;
}

// The name as one table cell: no tab, at most kTextNameColumns columns.
std::string NameCell(const std::string& name) {
  std::string out;
  std::size_t width = 0;
  for (std::size_t i = 0; i < name.size();) {
    const std::size_t start = i;
    const char32_t c = Next(name, i);
    const std::size_t w = Width(c);
    if (width + w > kTextNameColumns - 1 && i < name.size()) {
      // Room for "…" only if what is left does not fit.
      std::size_t rest = w;
      for (std::size_t j = i; j < name.size();) rest += Width(Next(name, j));
      if (width + rest > kTextNameColumns) return out + "…";
    }
    if (c == '\t') {
      out += ' ';
    } else {
      out.append(name, start, i - start);
    }
    width += w;
  }
  return out;
}

class Table {
 public:
  explicit Table(const SheetTable& t) : t_(t) {
    for (const SheetPoint& p : t.points) {
      if (!p.has_side) continue;
      sumVx_ += p.vx_mm;
      sumVy_ += p.vy_mm;
    }
  }

  std::size_t RowCount() const { return 2 * t_.points.size() + 2; }

  // Row 0: the known direction into A; then point, side, point, …, point B;
  // then the known direction out of B and the Σ row.
  void Fill(std::size_t r, Row& row) const {
    for (std::string& cell : row) cell.clear();
    const std::size_t n = t_.points.size() - 1;
    if (r == 0) {
      row[4] = DmsText(t_.summary.azimuth_into_a_deg);
    } else if (r == 2 * n + 2) {
      row[4] = DmsText(t_.summary.tb_deg);
    } else if (r == 2 * n + 3) {
      Sums(row);
    } else if (r % 2 == 1) {
      const SheetPoint& p = t_.points[(r - 1) / 2];
      row[0] = NameCell(p.name);
      row[1] = DmsText(p.angle_observed_deg);
      row[2] = SecondsText(p.angle_correction_sec, 2);
      row[3] = DmsText(p.angle_adjusted_deg);
      row[12] = CoordinateText(p.x_m);
      row[13] = CoordinateText(p.y_m);
    } else {
      const SheetPoint& p = t_.points[r / 2];
      row[4] = DmsText(p.azimuth_deg);
      row[5] = MetresText(p.side_m);
      row[6] = MetresText(p.dx_m);
      row[7] = MetresText(p.dy_m);
      row[8] = MillimetresText(p.vx_mm, 1);
      row[9] = MillimetresText(p.vy_mm, 1);
      row[10] = MetresText(p.dx_adjusted_m);
      row[11] = MetresText(p.dy_adjusted_m);
    }
  }

 private:
  void Sums(Row& row) const {
    const SheetSummary& s = t_.summary;
    const double count = static_cast<double>(t_.points.size());
    row[0] = "Σ";
    row[1] = DmsText(s.sum_angles_observed_deg);
    row[2] = SecondsText(t_.points[0].angle_correction_sec * count, 2);
    row[3] = DmsText(s.sum_angles_adjusted_deg);
    row[5] = MetresText(s.total_length_m);
    row[6] = MetresText(s.sum_dx_m);
    row[7] = MetresText(s.sum_dy_m);
    row[8] = MillimetresText(sumVx_, 1);
    row[9] = MillimetresText(sumVy_, 1);
    row[10] = MetresText(s.sum_dx_adjusted_m);
    row[11] = MetresText(s.sum_dy_adjusted_m);
  }

  const SheetTable& t_;
  double sumVx_ = 0, sumVy_ = 0;
};

void Pad(std::string& line, const std::string& cell, std::size_t width, bool right) {
  const std::size_t fill = width - DisplayWidth(cell);
  if (right) line.append(fill, ' ');
  line += cell;
  if (!right) line.append(fill, ' ');
}

std::string Trimmed(const std::string& text) {
  const std::size_t first = text.find_first_not_of(' ');
  return first == std::string::npos ? std::string() : text.substr(first);
}

void Summary(const SheetTable& t, std::string& out) {
  const SheetSummary& s = t.summary;
  out += "\n辅助计算\n";
  out += "  fβ = " + Trimmed(s.fb_text) + "\n";
  out += "  角度改正前  fx = " + s.fx_before_text + "    fy = " + s.fy_before_text + "\n";
  out += "  角度改正后  fx = " + s.fx_after_text + "    fy = " + s.fy_after_text + "\n";
  out += "  f = √(fx² + fy²) = " + MillimetresText(s.f_mm, 2) + "毫米\n";
  out += "  [S] = " + s.total_length_text + "\n";
  out += "  K = f/[S] = " + s.relative_text + "\n";
  if (t.verdict) {
    const SheetVerdict& v = *t.verdict;
    const GradeSpec& spec = SpecOf(v.grade);
    out += std::string("\n限差（") + spec.name + "导线）\n";
    out += "  fβ容 = ±" + GeneralText(spec.angle_closure_sec) + "″√n = ±" +
           SecondsText(v.fb_limit_sec, 1) + "″（n = " +
           GeneralText(static_cast<double>(s.n) + 1) + "）    " + VerdictText(v.fb_ok) + "\n";
    out += "  K容 = " + RelativeText(v.relative_limit) + "    " + VerdictText(v.relative_ok) + "\n";
    out += "  测角中误差 " + GeneralText(spec.angle_sigma_sec) + "″\n";
    out += std::string("  结论：") + VerdictText(v.ok()) + "\n";
  }
}

}  // namespace

std::size_t DisplayWidth(std::string_view utf8) {
  std::size_t width = 0;
  for (std::size_t i = 0; i < utf8.size();) width += Width(Next(utf8, i));
  return width;
}

void WriteTextSheet(const SheetTable& table, std::ostream& out, const WriteProgress& progress) {
  if (table.points.empty()) return;
  const Table rows(table);
  std::array<std::size_t, kColumns> widths{};
  for (std::size_t c = 0; c < kColumns; ++c) widths[c] = DisplayWidth(kHeading[c]);
  Row row;
  const std::size_t count = rows.RowCount();
  for (std::size_t r = 0; r < count; ++r) {
    rows.Fill(r, row);
    for (std::size_t c = 0; c < kColumns; ++c) {
      const std::size_t w = DisplayWidth(row[c]);
      if (w > widths[c]) widths[c] = w;
    }
  }
  std::size_t lineWidth = 0;
  for (const std::size_t w : widths) lineWidth += w + 2;

  std::string text = "附合导线坐标计算表\n\n";
  const auto line = [&](const Row& cells) {
    std::string l;
    for (std::size_t c = 0; c < kColumns; ++c) {
      if (c > 0) l += "  ";
      Pad(l, cells[c], widths[c], c != 0);
    }
    while (!l.empty() && l.back() == ' ') l.pop_back();
    text += l + "\n";
  };
  line(kHeading);
  text += std::string(lineWidth - 2, '-') + "\n";
  for (std::size_t r = 0; r < count; ++r) {
    if (r == count - 1) text += std::string(lineWidth - 2, '-') + "\n";
    rows.Fill(r, row);
    line(row);
    if (text.size() >= (1u << 16)) {
      out.write(text.data(), static_cast<std::streamsize>(text.size()));
      text.clear();
      if (progress) progress(r / 2, table.points.size());
    }
  }
  Summary(table, text);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  if (progress) progress(table.points.size(), table.points.size());
}

}  // namespace traverse
