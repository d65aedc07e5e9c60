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
  return 6;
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
  block.sigma_distance = SigmaDistance(options);
  input.SigmaMm = block.sigma_distance.a_mm;
  input.SigmaPpm = block.sigma_distance.b_ppm;

  RigorousResult result = AdjustRigorously(input);
  input = RigorousInput();
  ReserveLarge(block.points, result.Points.size());
  for (const RigorousPoint& r : result.Points) {
    SheetRigorousPoint& p = block.points.emplace_back();
    p.x_m = r.X;
    p.y_m = r.Y;
    p.diff_x_mm = r.DiffXMm;
    p.diff_y_mm = r.DiffYMm;
    p.sx_mm = r.SxMm;
    p.sy_mm = r.SyMm;
    p.sp_mm = r.SpMm;
    p.ellipse_a_mm = r.EllipseAMm;
    p.ellipse_b_mm = r.EllipseBMm;
    p.ellipse_azimuth_deg = r.EllipseAzimuthDeg;
    p.angle_residual_sec = r.AngleResidualSec;
    p.side_residual_mm = r.SideResidualMm;
  }
  block.vtpv = result.Vtpv;
  block.sigma0 = result.Sigma0;
  block.degrees_of_freedom = 3;
  block.chi2 = result.Vtpv;
  block.chi2_lower = 0;
  block.chi2_upper = kChi2Critical95Df3;
  block.chi2_ok = result.Chi2Passed;
  block.weakest_point = result.WeakestPoint;
  block.largest_diff_point = result.LargestDiffPoint;
  block.largest_diff_mm = result.LargestDiffMm;
  block.iterations = result.Iterations;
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
