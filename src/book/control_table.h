#pragma once
// The 控制点成果表 of a job: the known points, then every point the
// traverses computed, each once, in the order the book gives them.

#include <optional>
#include <string>
#include <vector>

#include "survey/known_points.h"

namespace traverse {

struct ControlPointRow {
  std::string name;
  double x = 0, y = 0;
  std::optional<double> h;
  std::string grade;     // "图根" …; empty where the book names none
  std::string traverse;  // the traverse that computed it; empty for a known point
  std::string remark;    // "已知点" for a known point
};

// One computed traverse as the table needs it: points 0..N by name with
// their coordinates.
struct ComputedPoints {
  std::string title;  // how the table names the traverse ("导线 1 闭合")
  std::string grade;
  std::vector<std::string> names;
  std::vector<double> x, y;
  std::vector<std::optional<double>> h;  // empty, or one a point: unset where unknown
};

// A computed point that is also known (A, B, a closed traverse's last A) or
// that an earlier traverse computed keeps its first row.
std::vector<ControlPointRow> BuildControlTable(const KnownPointTable& known,
                                               const std::vector<ComputedPoints>& traverses);

extern const char* const kKnownPointRemark;

}  // namespace traverse
