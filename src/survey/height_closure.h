#pragma once
// The height closure of a route and its distribution (高程误差配赋表).
//
// Points 0..N along the route, side k (1..N) from point k-1 to point k with
// its height difference h̄ₖ (m) and length Dₖ (m). 附合: from a known H at
// point 0 to a known H at point N, f_h = Σh̄ − (H_N − H_0); 闭合: point N is
// point 0 again, f_h = Σh̄. Each side gets vₖ = −f_h·Dₖ/ΣD and the adjusted
// heights are H_0 + Σ(h̄ + v). Limits: 四等 20√ΣD, 五等 30√ΣD, 图根 40√ΣD mm
// (ΣD in km); 图根水准 40√L mm, or 12√n mm where the route has more than 16
// set-ups per km (山地) and every side says its set-ups.

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "survey/trig_heights.h"

namespace traverse {

struct HeightSideInput {
  double dh_m = 0;       // h̄, the side's height difference in the route's direction
  double length_m = 0;   // D, the distribution's weight; >= 0
  std::size_t setups = 0;  // levelling set-ups (测站数); 0: not known
};

struct HeightRoute {
  double start_height_m = 0;
  std::optional<double> end_height_m;  // none: a loop back to the start (闭合)
  std::vector<HeightSideInput> sides;  // at least one
};

struct HeightClosure {
  double closure_m = 0;    // f_h
  double length_m = 0;     // ΣD
  std::size_t setups = 0;  // Σn when every side says it, else 0
  std::optional<double> limit_m;  // with a grade
  bool passed = true;             // |f_h| <= limit; true without a grade
  bool hilly = false;             // 图根水准 judged by 12√n
  std::vector<double> correction_m;  // N, side k at k-1
  std::vector<double> height_m;      // N + 1, point 0 the start
};

// Throws RunFailure (Chinese) naming `where` for no sides, a value that is
// not finite, a negative length, or ΣD = 0.
HeightClosure CloseHeights(const HeightRoute& route, std::optional<HeightGrade> grade,
                           std::string_view where);

// The limit of |f_h| for a route of ΣD metres and Σn set-ups (0: unknown);
// `hilly` says whether 12√n was used.
double HeightClosureLimitM(HeightGrade grade, double length_m, std::size_t setups, bool& hilly);

// The distribution as printed, in whole millimetres, as a 高程误差配赋表
// does it by hand: h̄ rounded, the printed closure F = Σh̄ − (H_N − H_0) on
// those digits, −F shared in proportion to the sides with the units the
// rounding leaves over going to the largest remainders (the longer side, then
// the earlier, on a tie), and every height the previous one plus h̄ + v. So the
// corrections add up to −F and the chain ends on the known height, as the
// plane table's columns do. A printed height may differ by a millimetre from
// the exact one rounded (the CSV and JSON keep the exact ones).
struct PrintedHeightSide {
  long long dh = 0, correction = 0, adjusted = 0;
};
struct PrintedHeights {
  std::vector<PrintedHeightSide> sides;  // N
  std::vector<long long> height;         // N + 1
  PrintedHeightSide sum;
  long long closure = 0;  // Σ printed h̄ − (printed H_N − printed H_0)
};

PrintedHeights PrintHeights(const HeightRoute& route, const HeightClosure& closure);

}  // namespace traverse
