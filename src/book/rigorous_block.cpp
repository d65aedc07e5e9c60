#include "book/rigorous_block.h"

#include <exception>
#include <new>

#include "book/large_arrays.h"
#include "rigorous/least_squares.h"
#include "rigorous/rigorous_failure.h"

namespace traverse {

double SigmaAngleSec(const SheetOptions& options) {
  if (options.sigma_angle_sec) return *options.sigma_angle_sec;
  if (options.grade) return LimitsOf(*options.grade).angle_sigma_sec;
  return kDefaultSigmaAngleSec;
}

DistanceSigma SigmaDistance(const SheetOptions& options) {
  return options.sigma_distance ? *options.sigma_distance : DistanceSigma{};
}

namespace {

RigorousBlock Adjust(const SheetTable& table, const SheetOptions& options) {
  const std::size_t n = table.points.size() - 1;
  RigorousInput input;
  const SheetSummary& s = table.summary;
  input.Xa = s.xa_m;
  input.Ya = s.ya_m;
  input.Xb = s.xb_m;
  input.Yb = s.yb_m;
  input.TaDeg = s.ta_deg;
  input.TbDeg = s.tb_deg;
  ReserveLarge(input.AngleDeg, n + 1);
  ReserveLarge(input.SideM, n);
  ReserveLarge(input.X0, n + 1);
  ReserveLarge(input.Y0, n + 1);
  for (const SheetPoint& p : table.points) {
    input.AngleDeg.push_back(p.angle_observed_deg);
    if (p.has_side) input.SideM.push_back(p.side_m);
    input.X0.push_back(p.x_m);
    input.Y0.push_back(p.y_m);
  }
  RigorousBlock block;
  block.sigma_angle_sec = input.SigmaAngleSec = SigmaAngleSec(options);
  block.sigma_distance = input.SigmaDistance = SigmaDistance(options);
  block.result = AdjustRigorously(input);
  return block;
}

}  // namespace

void AddRigorousBlock(SheetTable& table, const SheetOptions& options) {
  table.rigorous.reset();
  table.rigorous_failure.clear();
  // The classical sheet stands whatever happens here.
  try {
    table.rigorous = Adjust(table, options);
  } catch (const RigorousFailure& failure) {
    table.rigorous_failure = failure.what();
  } catch (const std::bad_alloc&) {
    table.rigorous_failure = "内存不足，无法进行严密平差。";
  } catch (const std::exception&) {
    table.rigorous_failure = "严密平差的计算出现内部错误，未能完成。";
  }
}

}  // namespace traverse
