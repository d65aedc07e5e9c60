#pragma once
// The classical table as it is printed (text, HTML, PDF, .xlsx): every number
// a whole count of its printed unit, chosen so that a checker's arithmetic on
// the printed digits holds.
//
// Azimuths and coordinates are the computed values rounded. The values
// between them are differences of those rounded values: an adjusted angle is
// the difference of two printed azimuths (± 180°), an adjusted increment the
// difference of two printed coordinates, and a correction the adjusted value
// minus the printed observed one. So each column adds up to its Σ, the
// corrections to minus the printed closure, and every chain ends on the known
// Tb and X, Y of B. The CSV and JSON keep the exact doubles instead.

#include <cstddef>

#include "book/sheet_table.h"

namespace traverse {

// Units: angles and angle corrections in tenths of a second; lengths,
// increments, their corrections and coordinates in millimetres.
struct PrintedPoint {
  long long angle_observed = 0;
  long long angle_correction = 0;
  long long angle_adjusted = 0;
  // The side leading to this point; 0 at A.
  long long azimuth = 0;
  long long side = 0;
  long long dx = 0, dy = 0;
  long long vx = 0, vy = 0;
  long long dx_adjusted = 0, dy_adjusted = 0;
  long long x = 0, y = 0;
};

// Tenths of a second a printed angle shows; the rounding of DmsText(deg, 1)
// (RoundedCount: 四舍六入五成双 after the binary noise is removed).
long long AngleTenths(double degrees);

// Texts of printed counts: "200°10′08.7″" (unreduced), "-6.2", "-288.619".
std::string DmsOfTenths(long long tenths);
std::string CountText(long long count, int decimals);

class PrintedTable {
 public:
  explicit PrintedTable(const SheetTable& table);

  // False when a value lies beyond what whole counts hold exactly (more than
  // 10⁹ m or about 2.7·10⁷ degrees, or no number at all): the sheet then
  // prints each value rounded on its own.
  bool whole() const { return whole_; }

  // Point k, 0..N; O(1), so that a million points are never held twice.
  PrintedPoint Point(std::size_t k) const;
  long long AzimuthIntoA() const { return azimuth_into_a_; }
  long long Tb() const { return tb_; }
  // Each column's sum; the azimuth and coordinate fields stay 0.
  const PrintedPoint& Sum() const { return sum_; }

 private:
  long long Azimuth(std::size_t k) const;  // 0: into A, N + 1: Tb

  const SheetTable& table_;
  bool whole_ = true;
  long long azimuth_into_a_ = 0, tb_ = 0;
  PrintedPoint sum_;
};

}  // namespace traverse
