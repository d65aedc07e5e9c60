#pragma once
// What the grid's row operations do, as replacements of rows: pure, so that
// each can be tested without a window. The window applies a plan as one
// undoable step.

#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

#include "edit/edit_book.h"

namespace traverse {

// Rows [first, first + count) replaced by `rows`.
struct RowPlan {
  std::size_t first = 0, count = 0;
  std::vector<EditRow> rows;
};

// The cells (row, column) emptied; nothing when none held text. Cells below
// the book (the * row) are ignored.
std::optional<RowPlan> PlanClear(const EditBook& book, const std::vector<std::pair<std::size_t, std::size_t>>& cells);

// The rows [first, last] moved one row up (by < 0) or down; nothing at the
// book's edge.
std::optional<RowPlan> PlanMove(const EditBook& book, std::size_t first, std::size_t last, int by);

}  // namespace traverse
