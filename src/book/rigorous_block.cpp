#include "book/rigorous_block.h"

#include <exception>
#include <new>

#include "book/large_arrays.h"
#include "book/messages.h"
#include "rigorous/rigorous_failure.h"

namespace traverse {
namespace {

RigorousBlock Adjust(const std::vector<SheetPoint>& points, const SheetSummary& s,
                     double sigmaAngleSec, const DistanceSigma& sigmaDistance) {
  const std::size_t n = points.size() - 1;
  RigorousInput input;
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
  for (const SheetPoint& p : points) {
    input.AngleDeg.push_back(p.angle_observed_deg);
    if (&p != &points.front()) input.SideM.push_back(p.side_m);
    input.X0.push_back(p.x_m);
    input.Y0.push_back(p.y_m);
  }
  RigorousBlock block;
  block.sigma_angle_sec = input.SigmaAngleSec = sigmaAngleSec;
  block.sigma_distance = input.SigmaDistance = sigmaDistance;
  block.result = AdjustRigorously(input);
  return block;
}

}  // namespace

RigorousOutcome AdjustTable(const std::vector<SheetPoint>& points, const SheetSummary& summary,
                            double sigma_angle_sec, const DistanceSigma& sigma_distance) {
  RigorousOutcome outcome;
  try {
    outcome.block = Adjust(points, summary, sigma_angle_sec, sigma_distance);
  } catch (const RigorousFailure& failure) {
    outcome.failure = Wording(failure.problem());
  } catch (const std::bad_alloc&) {
    outcome.failure = "内存不足，无法进行严密平差。";
  } catch (const std::exception&) {
    outcome.failure = "严密平差的计算出现内部错误，未能完成。";
  }
  return outcome;
}

}  // namespace traverse
