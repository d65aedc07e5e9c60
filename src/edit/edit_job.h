#pragma once
// A control job as the book window edits it: the known points (点名, X, Y, H
// from the 控制点成果表) and the traverses, each with its form, its ends by
// known point names or by numbers, and its station rows. The grid shows one
// traverse at a time: its rows and numbers are the EditBook's own `rows` and
// `known`, the others wait here. Every change makes a new book, which the
// window pushes as one undo step.

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "book/field_book.h"
#include "edit/edit_book.h"
#include "survey/traverse_forms.h"

namespace traverse {

enum class KnownColumn { kName, kX, kY, kH };
constexpr std::size_t kKnownColumns = 4;
// The known-point table's headings: 点名, X (m), Y (m), H (m).
const char* KnownColumnName(KnownColumn column);

struct EditKnownRow {
  std::array<std::string, kKnownColumns> cells;  // as typed
  bool Blank() const;
};

// An end of a traverse by a known point and the point it sights (A's
// backsight, B's foresight); with no name, the numbers in the book's
// `known` fields (X, Y, T) stand for it, as in a book of one traverse.
struct EditEnd {
  std::string name, sighted;
  std::string h;  // the numbers' height cell, kept as read
};

struct EditTraverse {
  TraverseForm form = TraverseForm::kConnecting;
  std::string title;
  EditEnd start, end;
  // Parked while another traverse is in the grid.
  std::array<std::string, kKnownFields> numbers{};
  std::vector<EditRow> rows;
};

struct EditJob {
  std::vector<EditKnownRow> known;
  std::vector<EditTraverse> traverses;  // never empty
  std::size_t current = 0;              // the one in the grid
  std::vector<FieldBookHeader> header;  // 工程名称 … as read, written back as read
};

// The job of a book; null for a book of one traverse.
inline const EditJob* JobOf(const EditBook& book) { return book.job.get(); }

// "导线 2（闭合）" or the traverse's own title, for lists and messages.
std::string TraverseLabel(const EditJob& job, std::size_t k);

// ---- Edits: each returns the new book --------------------------------------

// Today's book as a job of one connecting traverse; a job as it is.
EditBook AsJob(const EditBook& book);
EditBook WithKnownRows(const EditBook& book, std::vector<EditKnownRow> rows);
// The grid shows traverse k (k < the number of traverses).
EditBook SelectTraverse(const EditBook& book, std::size_t k);
// A new empty traverse after the current one, shown in the grid; it takes
// the place of a job's only traverse while that one is still empty.
EditBook AddTraverse(const EditBook& book, TraverseForm form, const std::string& title);
// Nothing when k is the only traverse or out of range.
std::optional<EditBook> RemoveTraverse(const EditBook& book, std::size_t k);
// The current traverse's form, title and ends.
EditBook WithTraverseHead(const EditBook& book, TraverseForm form, const std::string& title,
                          const EditEnd& start, const EditEnd& end);

// A block pasted from a 成果表 (tab-separated, as Excel and WPS copy it) at
// (row, column) of the known-point table: a first row whose X and Y cells
// are no numbers is a heading and skipped; cells right of H are dropped
// (`clipped`); rows are added at the end. The whole table after the paste.
std::vector<EditKnownRow> PasteKnownRows(const std::vector<EditKnownRow>& table, std::size_t row,
                                         std::size_t column,
                                         const std::vector<std::vector<std::string>>& block,
                                         bool* clipped = nullptr);

// 坐标反算 between two known points of the table as a packed DDD.MMSS text
// (hundredths of a second), the azimuth from `from` toward `to`; nullopt and
// `why` (Chinese) when a name is missing, a coordinate unreadable or the two
// points coincide.
std::optional<std::string> InverseAzimuthText(const EditJob& job, std::string_view from, std::string_view to,
                                              std::string* why);
// The packed text of an azimuth in degrees, to hundredths of a second.
std::string PackedAzimuthText(double degrees);

// The field book of a job as traverse-sheet reads it.
FieldBook JobFieldBookOf(const EditBook& book);

}  // namespace traverse
