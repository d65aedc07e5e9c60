#pragma once
// The observations of one connecting traverse as the least-squares adjustment
// takes them, with their a-priori standard errors.
//
// Points: 0 is A, 1..N-1 the turning points, N is B (N >= 1). X is north, Y
// east, metres. Azimuths and angles are decimal degrees, X toward Y. The
// conventions are the classical computation's (adjust/azimuth.h): Ta is the
// azimuth from A of the known direction behind it, Tb the azimuth from B of
// the known direction ahead, and the left angle at station i is the forward
// direction's azimuth minus the backward one's, so that side 1 has azimuth
// Ta + angle 0 and side k + 1 the azimuth of side k + angle k - 180. Angles
// and azimuths of any size are taken modulo 360.

#include <vector>

#include "rigorous/observation_sigma.h"

namespace traverse {

// Which conditions the traverse's ends give (redundancy 3, 3, 2, 1):
//   kConnecting     as above.
//   kClosed         B is A again (Xb, Yb, TbDeg are not read); angle 0 is the
//                   connection angle from Ta to side 1, which orients the
//                   loop and is not checked; angle N the polygon's at A.
//   kStartOriented  no angle at B (AngleDeg[N] and TbDeg are not read): the
//                   two coordinate conditions only.
//   kUnoriented     no angle at A or B, no Ta or Tb: the traverse turned
//                   about A onto the known chord A→B, its length checked.
enum class RigorousForm { kConnecting, kClosed, kStartOriented, kUnoriented };

struct RigorousInput {
  RigorousForm Form = RigorousForm::kConnecting;
  double Xa = 0, Ya = 0, Xb = 0, Yb = 0;
  double TaDeg = 0, TbDeg = 0;
  std::vector<double> AngleDeg;  // N + 1 observed left angles, station 0..N
  std::vector<double> SideM;     // N observed sides; SideM[k - 1] runs from point k - 1 to k
  // N + 1 coordinates to compare with, the classical adjusted ones; they do
  // not steer the adjustment.
  std::vector<double> X0, Y0;

  double SigmaAngleSec = kDefaultSigmaAngleSec;  // > 0
  DistanceSigma SigmaDistance;  // must give every side a σ > 0
};

}  // namespace traverse
