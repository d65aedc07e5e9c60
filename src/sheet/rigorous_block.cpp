#include "sheet/rigorous_block.h"

namespace traverse {

double SigmaAngleSec(const SheetOptions& options) {
  if (options.sigma_angle_sec) return *options.sigma_angle_sec;
  if (options.grade) return SpecOf(*options.grade).angle_sigma_sec;
  return 6;
}

DistanceSigma SigmaDistance(const SheetOptions& options) {
  return options.sigma_distance ? *options.sigma_distance : DistanceSigma{};
}

void AddRigorousBlock(SheetTable& table, const SheetOptions&) {
  table.rigorous.reset();
  table.rigorous_failure.clear();
}

}  // namespace traverse
