#include "edit/row_plans.h"

#include <algorithm>
#include <iterator>

namespace traverse {

std::optional<RowPlan> PlanClear(const EditBook& book, const std::vector<std::pair<std::size_t, std::size_t>>& cells) {
  const std::size_t size = book.rows.size();
  std::size_t top = size, bottom = 0;
  for (const auto& [r, c] : cells) {
    if (r >= size || c >= kBookColumns) continue;
    top = std::min(top, r), bottom = std::max(bottom, r);
  }
  if (top > bottom || top >= size) return std::nullopt;
  std::vector<EditRow> rows = book.rows.Copy(top, bottom + 1);
  bool any = false;
  for (const auto& [r, c] : cells) {
    if (r >= size || c >= kBookColumns) continue;
    std::string& cell = rows[r - top].cells[c];
    any = any || !cell.empty();
    cell.clear();
  }
  if (!any) return std::nullopt;
  const std::size_t count = rows.size();
  return RowPlan{top, count, std::move(rows)};
}

std::optional<RowPlan> PlanMove(const EditBook& book, std::size_t first, std::size_t last, int by) {
  const std::size_t size = book.rows.size();
  if (first > last || last >= size || by == 0) return std::nullopt;
  if ((by < 0 && first == 0) || (by > 0 && last + 1 >= size)) return std::nullopt;
  const auto& rows = book.rows;
  RowPlan plan;
  if (by < 0) {
    plan.first = first - 1;
    plan.rows = rows.Copy(first, last + 1);
    plan.rows.push_back(rows[first - 1]);
  } else {
    plan.first = first;
    plan.rows.push_back(rows[last + 1]);
    std::vector<EditRow> block = rows.Copy(first, last + 1);
    plan.rows.insert(plan.rows.end(), std::make_move_iterator(block.begin()), std::make_move_iterator(block.end()));
  }
  plan.count = plan.rows.size();
  return plan;
}

}  // namespace traverse
