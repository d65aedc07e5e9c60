#include "book/control_table.h"

#include <cstddef>
#include <unordered_set>

namespace traverse {

const char* const kKnownPointRemark = "已知点";

std::vector<ControlPointRow> BuildControlTable(const KnownPointTable& known,
                                               const std::vector<ComputedPoints>& traverses) {
  std::vector<ControlPointRow> rows;
  std::unordered_set<std::string> listed;
  for (const KnownPoint& p : known.Points()) {
    rows.push_back({p.name, p.x, p.y, p.h, "", "", kKnownPointRemark});
  }
  for (const ControlPointRow& row : rows) listed.insert(row.name);
  for (const ComputedPoints& t : traverses) {
    for (std::size_t i = 0; i < t.names.size() && i < t.x.size() && i < t.y.size(); ++i) {
      if (!listed.insert(t.names[i]).second) continue;
      rows.push_back({t.names[i], t.x[i], t.y[i], i < t.h.size() ? t.h[i] : std::nullopt, t.grade, t.title, ""});
    }
  }
  return rows;
}

}  // namespace traverse
