#pragma once
// The 高程计算表 of a traverse: per side its trigonometric sights or levelled
// difference, the closure and its distribution along the traverse from A to
// B, the adjusted heights, and the heights' least squares beside them.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "survey/height_closure.h"
#include "book/height_rows.h"
#include "survey/trig_heights.h"
#include "rigorous/height_least_squares.h"

namespace traverse {

struct HeightSettings {
  std::optional<Refraction> refraction;     // unset: k = 0.14
  std::optional<HeightGrade> grade;         // unset: computed, not judged
};

// A side's trig sights one way: a view of HeightTable::sights, which holds
// a book's sights side by side (two small allocations a side cost a
// million-side book more than the sights themselves).
class TrigSights {
 public:
  TrigSights() = default;
  TrigSights(const TrigHeight* first, std::size_t count) : first_(first), count_(count) {}
  bool empty() const { return count_ == 0; }
  std::size_t size() const { return count_; }
  const TrigHeight& operator[](std::size_t i) const { return first_[i]; }
  const TrigHeight* begin() const { return first_; }
  const TrigHeight* end() const { return first_ + count_; }

 private:
  const TrigHeight* first_ = nullptr;
  std::size_t count_ = 0;
};

// Side k (1..N), from point k-1 to point k.
struct HeightTableSide {
  TrigSights forward, backward;   // the trig sights, each way
  SideHeight trig;                // their combination; empty when levelled
  double length_m = 0;            // the distribution's weight: the plane side
  double dh_m = 0;                // h̄
  double correction_m = 0;
  double adjusted_m = 0;          // h̄ + v
  bool levelled = false;          // from dh rows (their mean), else trig
};

struct HeightTablePoint {
  double h_m = 0;         // adjusted; the known heights at A and B
  double sigma_mm = 0;    // from the least squares; 0 without them
};

struct HeightTable {
  Refraction refraction;
  std::optional<HeightGrade> grade;
  bool closed = false;    // both ends known: the closure is judged and distributed
  std::vector<HeightTableSide> sides;    // N
  // Every side's sights, forward then backward, side after side; shared by
  // copies of the table, so that the sides' views stay good.
  std::shared_ptr<const std::vector<TrigHeight>> sights;
  std::vector<HeightTablePoint> points;  // N + 1
  HeightClosure closure;  // without an end height: the sums, no distribution
  PrintedHeights printed;
  // The least squares; empty when they could not be made (least_squares_failure).
  std::optional<HeightAdjustmentResult> least_squares;
  std::string least_squares_failure;
  std::vector<std::size_t> reciprocal_exceeded;  // sides 1..N
  std::vector<std::size_t> suspect_sides;  // of the least squares' suspects, 1..N, in order
  std::vector<std::string> notes;  // for 说明
  bool ok() const {
    return closure.passed && reciprocal_exceeded.empty();
  }
};

// Point k's height as the 高程计算表 prints it (the printed whole millimetres
// of a closed route, whose sums check), for the tables that list it again.
double PrintedHeightM(const HeightTable& table, std::size_t k);

// Each side's σ per √km for the least squares by grade (每千米高差全中误差):
// 四等 10, 五等 15, 图根 20 mm; 20 mm without a grade.
double HeightSigmaPerKmMm(std::optional<HeightGrade> grade);

// nullopt when the book has no height rows. `names` are the points A..B and
// `sides_m` the N plane sides used. Throws RunFailure (Chinese, naming the
// line) for a height row off the traverse, a side without any height, a
// missing start height or a sight that cannot be computed.
std::optional<HeightTable> ComputeHeightTable(const HeightRows& rows,
                                              const std::vector<std::string>& names,
                                              const std::vector<double>& sides_m,
                                              const HeightSettings& settings);

}  // namespace traverse
