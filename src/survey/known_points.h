#pragma once
// The known points of a job (from the 控制点成果表) and the 坐标反算 between
// two of them. Coordinates in metres, X north, Y east; azimuths in decimal
// degrees from north toward east, in [0, 360).

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace traverse {

struct KnownPoint {
  std::string name;
  double x = 0, y = 0;
  std::optional<double> h;
  std::size_t line = 0;  // of the field book; 0 when not read from one
};

// Points by name, in the order added; names are unique.
class KnownPointTable {
 public:
  // False (and nothing added) when the name is already taken.
  bool Add(KnownPoint point);
  const KnownPoint* Find(std::string_view name) const;
  const std::vector<KnownPoint>& Points() const { return points_; }

 private:
  std::vector<KnownPoint> points_;
  std::unordered_map<std::string, std::size_t> index_;  // name → position: a job may hold many
};

// 坐标反算 from one point toward another.
struct InverseResult {
  double dx = 0, dy = 0;  // to − from
  double azimuth_deg = 0;
  double distance = 0;
};

// The azimuth comes from the signs of both increments (the quadrant), never
// from atan(dy/dx) alone, which is 180° off in the second and third
// quadrants. True degrees (full-precision π): the azimuth a surveyor would
// type from a hand computation, read by the window's steps like a typed one.
// Nullopt for two points at one place (no direction).
std::optional<InverseResult> Inverse(double x_from, double y_from, double x_to, double y_to);

// The window's radians per degree (its ten-decimal π over 180), for steps
// written as the window writes them.
double WindowDegToRad();

}  // namespace traverse
