#include "survey/known_points.h"

#include <cmath>
#include <utility>

#include "adjust/azimuth.h"
#include "adjust/traverse_record.h"
#include "base/pi.h"
#include "libm/portable_math.h"

namespace traverse {

bool KnownPointTable::Add(KnownPoint point) {
  if (!index_.emplace(point.name, points_.size()).second) return false;
  points_.push_back(std::move(point));
  return true;
}

const KnownPoint* KnownPointTable::Find(std::string_view name) const {
  const auto it = index_.find(std::string(name));
  return it == index_.end() ? nullptr : &points_[it->second];
}

double WindowDegToRad() {
  static const double factor = [] {
    TraverseRecord record;
    SetConstants(record);
    return record.DegToRad;
  }();
  return factor;
}

std::optional<InverseResult> Inverse(double x_from, double y_from, double x_to, double y_to) {
  InverseResult r;
  r.dx = x_to - x_from;
  r.dy = y_to - y_from;
  if (r.dx == 0 && r.dy == 0) return std::nullopt;
  r.distance = portable::hypot(r.dx, r.dy);
  // atan2 gives (−180°, 180°]; a west azimuth comes up by one turn.
  r.azimuth_deg = NormalizeAzimuth(portable::atan2(r.dy, r.dx) / kRadPerDeg);
  return r;
}

}  // namespace traverse
