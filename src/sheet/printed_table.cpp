#include "sheet/printed_table.h"

#include <cmath>
#include <string>

#include "sheet/cell_text.h"

namespace traverse {
namespace {

constexpr long long kHalfCircle = 180LL * 36000;  // tenths of a second
constexpr long long kFullCircle = 2 * kHalfCircle;

// Beyond these a sum of a million counts would leave a long long, and a count
// a double's whole numbers.
constexpr double kLargestMetres = 1e9;
constexpr double kLargestDegrees = 2.7e7;

// Millimetres a printed length shows; the rounding of CoordinateText.
long long Millimetres(double metres) { return RoundedCount(metres, 1000); }

bool Fits(double x, double largest) { return std::isfinite(x) && std::fabs(x) < largest; }

void Add(PrintedPoint& sum, const PrintedPoint& p) {
  sum.angle_observed += p.angle_observed;
  sum.angle_correction += p.angle_correction;
  sum.angle_adjusted += p.angle_adjusted;
  sum.side += p.side;
  sum.dx += p.dx;
  sum.dy += p.dy;
  sum.vx += p.vx;
  sum.vy += p.vy;
  sum.dx_adjusted += p.dx_adjusted;
  sum.dy_adjusted += p.dy_adjusted;
}

}  // namespace

long long AngleTenths(double degrees) { return RoundedCount(degrees, 3600 * 10); }

std::string CountText(long long count, int decimals) {
  const bool negative = count < 0;
  std::string digits = std::to_string(negative ? -count : count);
  const std::size_t d = static_cast<std::size_t>(decimals);
  if (d > 0) {
    if (digits.size() <= d) digits.insert(0, d + 1 - digits.size(), '0');
    digits.insert(digits.size() - d, ".");
  }
  return negative ? "-" + digits : digits;
}

std::string DmsOfTenths(long long tenths) {
  const bool negative = tenths < 0;
  const long long t = negative ? -tenths : tenths;
  const long long seconds = t / 10;
  const auto two = [](long long v) { return std::string(1, static_cast<char>('0' + v / 10)) + static_cast<char>('0' + v % 10); };
  return std::string(negative ? "-" : "") + std::to_string(seconds / 3600) + "°" +
         two(seconds / 60 % 60) + "′" + two(seconds % 60) + "." +
         static_cast<char>('0' + t % 10) + "″";
}

PrintedTable::PrintedTable(const SheetTable& table) : table_(table) {
  const SheetSummary& s = table.summary;
  whole_ = !table.points.empty() && Fits(s.azimuth_into_a_deg, kLargestDegrees) &&
           Fits(s.tb_deg, kLargestDegrees);
  for (const SheetPoint& p : table.points) {
    if (!whole_) break;
    for (const double deg : {p.angle_observed_deg, p.azimuth_deg, table.summary.angle_correction_sec / 3600}) {
      whole_ = whole_ && Fits(deg, kLargestDegrees);
    }
    for (const double m : {p.side_m, p.dx_m, p.dy_m, p.x_m, p.y_m}) {
      whole_ = whole_ && Fits(m, kLargestMetres);
    }
  }
  if (!whole_) return;
  azimuth_into_a_ = AngleTenths(s.azimuth_into_a_deg);
  tb_ = AngleTenths(s.tb_deg);
  for (std::size_t k = 0; k < table.points.size(); ++k) Add(sum_, Point(k));
}

long long PrintedTable::Azimuth(std::size_t k) const {
  if (k == 0) return azimuth_into_a_;
  if (k == table_.points.size()) return tb_;
  return AngleTenths(table_.points[k].azimuth_deg);
}

PrintedPoint PrintedTable::Point(std::size_t k) const {
  const SheetPoint& p = table_.points[k];
  PrintedPoint q;
  q.angle_observed = AngleTenths(p.angle_observed_deg);
  // The angle that turns one printed azimuth into the next, as near the
  // computed correction as whole turns allow.
  const long long raw = Azimuth(k + 1) - Azimuth(k) + kHalfCircle - q.angle_observed;
  const long long computed = std::llround(table_.summary.angle_correction_sec * 10);
  const long long turns = std::llround(static_cast<double>(raw - computed) / kFullCircle);
  q.angle_correction = raw - turns * kFullCircle;
  q.angle_adjusted = q.angle_observed + q.angle_correction;
  q.x = Millimetres(p.x_m);
  q.y = Millimetres(p.y_m);
  if (k == 0) return q;
  const SheetPoint& before = table_.points[k - 1];
  q.azimuth = Azimuth(k);
  q.side = Millimetres(p.side_m);
  q.dx = Millimetres(p.dx_m);
  q.dy = Millimetres(p.dy_m);
  q.dx_adjusted = q.x - Millimetres(before.x_m);
  q.dy_adjusted = q.y - Millimetres(before.y_m);
  q.vx = q.dx_adjusted - q.dx;
  q.vy = q.dy_adjusted - q.dy;
  return q;
}

}  // namespace traverse
