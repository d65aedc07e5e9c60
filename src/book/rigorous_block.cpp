#include "book/rigorous_block.h"

#include <cstddef>
#include <exception>
#include <new>

#include "book/large_arrays.h"
#include "book/messages.h"
#include "rigorous/rigorous_failure.h"

namespace traverse {
namespace {

// The a-priori σ the block shows are the ones the solver takes.
RigorousBlock Solved(RigorousInput& input, double sigmaAngleSec, const DistanceSigma& sigmaDistance) {
  RigorousBlock block;
  block.sigma_angle_sec = input.SigmaAngleSec = sigmaAngleSec;
  block.sigma_distance = input.SigmaDistance = sigmaDistance;
  block.result = AdjustRigorously(input);
  return block;
}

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
  return Solved(input, sigmaAngleSec, sigmaDistance);
}

RigorousForm RigorousFormOf(TraverseForm form) {
  switch (form) {
    case TraverseForm::kClosed: return RigorousForm::kClosed;
    case TraverseForm::kStartOriented: return RigorousForm::kStartOriented;
    case TraverseForm::kUnoriented: return RigorousForm::kUnoriented;
    case TraverseForm::kConnecting:
    case TraverseForm::kOpen: break;
  }
  return RigorousForm::kConnecting;
}

RigorousBlock AdjustOfForm(const FormObservations& obs, const FormResult& r, double sigmaAngleSec,
                           const DistanceSigma& sigmaDistance) {
  const std::size_t n = r.sides;
  RigorousInput input;
  input.Form = RigorousFormOf(obs.form);
  input.Xa = obs.xa;
  input.Ya = obs.ya;
  input.Xb = obs.xb;
  input.Yb = obs.yb;
  input.TaDeg = obs.ta_deg;
  input.TbDeg = obs.tb_deg;
  input.AngleDeg.assign(obs.angle_deg.begin(), obs.angle_deg.begin() + static_cast<std::ptrdiff_t>(n + 1));
  input.SideM.assign(obs.side_m.begin() + 1, obs.side_m.begin() + static_cast<std::ptrdiff_t>(n + 1));
  input.X0 = r.x;
  input.Y0 = r.y;
  return Solved(input, sigmaAngleSec, sigmaDistance);
}

// The block or its failure in words; the classical sheet stands either way.
template <typename Compute>
RigorousOutcome OutcomeOf(Compute compute) {
  RigorousOutcome outcome;
  try {
    outcome.block = compute();
  } catch (const RigorousFailure& failure) {
    outcome.failure = Wording(failure.problem());
  } catch (const std::bad_alloc&) {
    outcome.failure = "内存不足，无法进行严密平差。";
  } catch (const std::exception&) {
    outcome.failure = "严密平差的计算出现内部错误，未能完成。";
  }
  return outcome;
}

}  // namespace

RigorousOutcome AdjustTable(const std::vector<SheetPoint>& points, const SheetSummary& summary,
                            double sigma_angle_sec, const DistanceSigma& sigma_distance) {
  return OutcomeOf([&] { return Adjust(points, summary, sigma_angle_sec, sigma_distance); });
}

RigorousOutcome AdjustForm(const FormObservations& observations, const FormResult& classical,
                           double sigma_angle_sec, const DistanceSigma& sigma_distance) {
  if (observations.form == TraverseForm::kOpen) {
    RigorousOutcome outcome;
    outcome.failure = "支导线没有多余观测（r = 0），既不能平差，也不能发现粗差。";
    return outcome;
  }
  return OutcomeOf([&] { return AdjustOfForm(observations, classical, sigma_angle_sec, sigma_distance); });
}

}  // namespace traverse
