#pragma once
// The field book as the book window edits it: every cell the text as typed,
// the comments and remarks kept, edits as replacements of row ranges (so one
// undo step undoes any of them), and the round trip to a UTF-8 field book.
//
// Rows here are the station rows in the grid's order, 0-based; messages count
// them from 1 as the grid shows them ("第 3 行 边长：…"). A row whose cells
// are all empty is a gap the user left and is skipped, as a blank line is.

#include <array>
#include <cstddef>
#include <functional>
#include <initializer_list>
#include <istream>
#include <iterator>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "book/field_book.h"
#include "book/sheet_table.h"
#include "edit/edit_heights.h"

namespace traverse {

struct EditJob;  // edit/edit_job.h
struct Job;      // book/job.h

// The known points' six values, in the order of the start and end rows.
enum class KnownField { kXa, kYa, kTa, kXb, kYb, kTb };
constexpr std::size_t kKnownFields = 6;
// "起始点 A 的纵坐标 XA" …, as the reader names them.
const char* KnownFieldName(KnownField field);

enum class BookColumn { kName, kAngle, kSide, kRemark };
constexpr std::size_t kBookColumns = 4;
// The grid's headings: 点号, 角, 边长, 备注.
const char* BookColumnName(BookColumn column);

// The comment lines written after a row, without '#'. Most rows have none
// and hold one null pointer, not an empty vector: a million rows are 16 MB
// smaller.
class RowComments {
 public:
  using const_iterator = std::vector<std::string>::const_iterator;
  using iterator = const_iterator;
  using value_type = std::string;

  RowComments() = default;
  RowComments(std::initializer_list<std::string> lines)
      : lines_(lines.size() == 0 ? nullptr : std::make_unique<std::vector<std::string>>(lines)) {}
  RowComments(const RowComments& other)
      : lines_(other.lines_ ? std::make_unique<std::vector<std::string>>(*other.lines_) : nullptr) {}
  RowComments(RowComments&&) noexcept = default;
  RowComments& operator=(const RowComments& other) {
    if (this != &other) *this = RowComments(other);
    return *this;
  }
  RowComments& operator=(RowComments&&) noexcept = default;

  bool empty() const { return !lines_ || lines_->empty(); }
  std::size_t size() const { return lines_ ? lines_->size() : 0; }
  const_iterator begin() const { return Lines().begin(); }
  const_iterator end() const { return Lines().end(); }
  const std::string& operator[](std::size_t i) const { return (*lines_)[i]; }
  template <typename... Args>
  std::string& emplace_back(Args&&... args) {
    if (!lines_) lines_ = std::make_unique<std::vector<std::string>>();
    return lines_->emplace_back(std::forward<Args>(args)...);
  }
  void push_back(std::string line) { emplace_back(std::move(line)); }
  void clear() { lines_.reset(); }

  friend bool operator==(const RowComments& a, const std::vector<std::string>& b) { return a.Lines() == b; }
  friend bool operator==(const RowComments& a, const RowComments& b) { return a.Lines() == b.Lines(); }
  friend bool operator!=(const RowComments& a, const RowComments& b) { return !(a == b); }

 private:
  const std::vector<std::string>& Lines() const {
    static const std::vector<std::string> kNone;
    return lines_ ? *lines_ : kNone;
  }
  std::unique_ptr<std::vector<std::string>> lines_;
};

struct EditRow {
  std::array<std::string, kBookColumns> cells;  // 备注 is the field book's remark cell
  RowComments comments;
  bool Blank() const;
};

// The station rows in chunks shared between copies: copying the rows (the
// snapshot the window hands its worker after every edit) copies a pointer a
// chunk, and changing a row copies its chunk only when a copy still holds it.
// A chunk is never changed while shared, so a copy may be read on another
// thread while this one is edited.
class EditRows {
 public:
  static constexpr std::size_t kChunkRows = 512;

  EditRows() = default;
  explicit EditRows(std::vector<EditRow> rows);
  // `count` rows, row r made by fill(r, row) from an empty row straight in
  // its chunk (an opened book's rows are moved in, never copied).
  EditRows(std::size_t count, const std::function<void(std::size_t, EditRow&)>& fill);

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  const EditRow& operator[](std::size_t r) const;
  const EditRow& at(std::size_t r) const;
  // Copies the row's chunk first when a copy of the rows shares it.
  EditRow& operator[](std::size_t r);
  const EditRow& back() const { return (*this)[size_ - 1]; }
  EditRow& back() { return (*this)[size_ - 1]; }

  void push_back(EditRow row);
  void emplace_back() { push_back(EditRow()); }

  // The rows that are not blank (the stations). Each chunk is counted once
  // and again only after it changed, so that counting after an edit does not
  // go through every row; the counts are kept here, so two threads must not
  // ask the same rows at once.
  std::size_t Filled() const;

  // Rows [first, first + count) replaced by `rows`, the rows taken out
  // returned; the arguments must lie in the rows. Touches the chunks of the
  // range and renumbers the chunks after it.
  std::vector<EditRow> Replace(std::size_t first, std::size_t count, std::vector<EditRow> rows);
  std::vector<EditRow> Copy(std::size_t first, std::size_t last) const;  // [first, last)

  class const_iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = EditRow;
    using difference_type = std::ptrdiff_t;
    using pointer = const EditRow*;
    using reference = const EditRow&;
    const_iterator(const EditRows* rows, std::size_t chunk, std::size_t row)
        : rows_(rows), chunk_(chunk), row_(row) {}
    const EditRow& operator*() const { return (*rows_->chunks_[chunk_])[row_]; }
    const EditRow* operator->() const { return &**this; }
    const_iterator& operator++() {
      if (++row_ == rows_->chunks_[chunk_]->size()) ++chunk_, row_ = 0;
      return *this;
    }
    bool operator==(const const_iterator& o) const { return chunk_ == o.chunk_ && row_ == o.row_; }
    bool operator!=(const const_iterator& o) const { return !(*this == o); }

   private:
    const EditRows* rows_;
    std::size_t chunk_, row_;
  };
  const_iterator begin() const { return {this, 0, 0}; }
  const_iterator end() const { return {this, chunks_.size(), 0}; }

 private:
  using Chunk = std::vector<EditRow>;
  // The chunk holding row r and r's place in it.
  std::pair<std::size_t, std::size_t> Find(std::size_t r) const;
  void Renumber(std::size_t from_chunk);

  std::vector<std::shared_ptr<Chunk>> chunks_;  // none empty
  std::vector<std::size_t> starts_;             // the first row of each chunk
  static constexpr std::size_t kUncounted = static_cast<std::size_t>(-1);
  mutable std::vector<std::size_t> filled_;     // each chunk's Filled(), or kUncounted
  std::size_t size_ = 0;
};

struct EditBook {
  std::array<std::string, kKnownFields> known;
  // The settings as typed, by their key in the settings table ("grade",
  // "sigma-angle" …); an empty or absent one is unset.
  std::map<std::string, std::string, std::less<>> settings;
  const std::string& SettingOf(std::string_view key) const;
  AngleKind angle_kind = AngleKind::kLeft;  // what the 角 column holds
  // How the file was written, kept when it is saved again: its row keywords
  // (起始点/闭合点/测站 or start/end/station) and its line ends.
  bool chinese_keywords = false;
  bool crlf = false;
  std::vector<std::string> head_comments;  // comment lines before the start row
  // The reader's note on a file that read both as UTF-8 and GB18030; the
  // sheet says it as traverse-sheet does until the book is saved (as UTF-8).
  std::string encoding_note;
  EditRows rows;
  // A job's known points and its other traverses (edit/edit_job.h); null for
  // a book of one traverse. Shared: a copy of the book copies a pointer, and
  // every change of the job makes a new one.
  std::shared_ptr<const EditJob> job;
  EditHeights heights;  // the height rows and the H of A and B (edit/edit_heights.h)
};

// ---- Edits ------------------------------------------------------------------

// Replaces rows [first, first + count) with `rows` and returns the rows taken
// out: every edit of the grid is one of these, and so is its undo. `first` and
// `count` are clamped to the book.
std::vector<EditRow> ReplaceRows(EditBook& book, std::size_t first, std::size_t count,
                                 std::vector<EditRow> rows);

// A rectangular block as a spreadsheet puts it on the clipboard: rows by line
// end (CRLF too), cells by tab, a cell in double quotes may hold tabs, line
// ends and doubled quotes. The final line end adds no row.
std::vector<std::vector<std::string>> SplitPastedBlock(std::string_view text);

// Whether a pasted text is a whole field book (it has a start row), which
// replaces the book instead of going into cells.
bool LooksLikeFieldBook(std::string_view text);

// What pasting `block` at (row, column) does, as a replacement of rows:
// cells right of 备注 are dropped (`clipped`), rows are added at the end.
struct PastePlan {
  std::size_t first = 0, count = 0;
  std::vector<EditRow> rows;
  bool clipped = false;
};
PastePlan PlanPaste(const EditBook& book, std::size_t row, std::size_t column,
                    const std::vector<std::vector<std::string>>& block);

// ---- Files ------------------------------------------------------------------

// Reads a field book with the sheet's reader (its encodings, its errors as
// they are), and keeps its comments: those before the first station row go to
// the head, the others to the station row above them. The settings rows
// (`grade,一级`, `等级,一级` …) are the settings, and so are the comment
// lines earlier versions wrote for them ("# 等级：一级"). Throws FieldBookError.
//
// With `refused`, a book the reader refuses for its values (a mistyped angle,
// a missing side) is still read, by the shape of its rows with every cell as
// written, and `refused` gets the reader's message; what is no field book at
// all still throws. So a book saved with a mistake in it opens again.
EditBook ReadEditBook(std::istream& in, std::string_view file_name, std::string* refused = nullptr);
// The same from the file's bytes, read already (the window reads the file
// itself): the text is not copied again.
EditBook ReadEditBookText(std::string text, std::string_view file_name, std::string* refused = nullptr);

// A UTF-8 field book with a BOM (so a spreadsheet on a Chinese desktop reads
// it), comma-separated, cells quoted where needed, remarks in their cell, an
// angle row for right angles; ReadEditBook of it gives the same book, blank
// rows aside.
void WriteEditBook(const EditBook& book, std::ostream& out);
// One cell as the reader takes it back: quoted when it holds a separator the
// reader knows, a quote or a line end, or blanks at its ends.
void WriteEditCell(std::ostream& out, const std::string& text);

// ---- Checking and computing --------------------------------------------------

// kKnownHeight (row 0 HA, 1 HB), kTrigCell and kLevelCell: the heights'.
enum class IssuePlace { kKnown, kSetting, kCell, kBook, kKnownPoint, kKnownHeight, kTrigCell, kLevelCell };

struct CellIssue {
  IssuePlace place = IssuePlace::kBook;
  // kKnown: the KnownField; kSetting: the setting's place in Settings();
  // kCell: the grid row; kKnownPoint: the row of the known-point table
  std::size_t row = 0;
  std::size_t column = 0;  // kCell: the BookColumn; kKnownPoint: the KnownColumn
  std::string message;     // whole, with its place: "第 3 行 边长：…。"
  // fβ near 180° or 360°: TA or TB reversed, whichever was typed last.
  bool reversed_azimuth = false;
};

// A height cell's issue in the grid's places.
CellIssue IssueOfHeight(HeightIssue h);

// No more issues than this are listed: a book pasted wrong in every one of
// a million rows still answers at once.
constexpr std::size_t kMaxIssues = 1000;

// Every cell checked with the reader's own functions, then the book as a
// whole (at least A and B, a side after every station but the last).
std::vector<CellIssue> CheckBook(const EditBook& book);

// The field book and options the cells stand for; only for a book without
// issues.
FieldBook FieldBookOf(const EditBook& book);
SheetOptions OptionsOf(const EditBook& book);

// A grid row holding an observation the 粗差检查 block offers to correct:
// the angle's station row, or the row whose 边长 is the side.
struct SuspectRow {
  std::size_t row = 0;     // the grid row
  std::size_t column = 0;  // the BookColumn of the observation
  std::string message;     // what is suspected, the estimated error, the closures after
};

// What the result views show for one state of the book: the issues, or the
// table, or why the computation failed.
struct BookResult {
  std::vector<CellIssue> issues;
  // The reader's warnings (minutes of 60, a name used twice …): the book is
  // computed all the same, as traverse-sheet computes it.
  std::vector<CellIssue> warnings;
  std::string failure;  // the computation's own message
  SheetTable table;     // meaningful when issues and failure are empty
  // When the table shows its 粗差检查 block; in the block's order.
  std::vector<SuspectRow> suspects;
  // A job's computation (its traverses and 控制点成果表) in place of `table`.
  std::shared_ptr<const Job> job;
  // Height rows the 高程计算表 cannot take (off the traverse): red, but the
  // plane table stands, as the sheet's does.
  std::vector<CellIssue> height_failures;
  bool Ok() const { return issues.empty() && failure.empty(); }
};
BookResult EvaluateBook(const EditBook& book);
// The same from a copy of its own (the window's worker has one): the texts are
// moved into the computation instead of copied once more.
BookResult EvaluateBook(EditBook&& book);

// A job's reading, writing and checking, which the functions above hand a
// job to; defined with the job model in edit/edit_job.cpp.
EditBook EditBookOfJob(FieldBook book);
// A job the reader refuses for its values, read by the shape of its rows
// with every cell as written (ReadEditBook's `refused`); throws `refusal`
// for what is no job.
EditBook EditJobByShape(const std::string& text, std::string_view file_name, const FieldBookError& refusal);
void WriteJobBook(const EditBook& book, std::ostream& out);
BookResult EvaluateJobBook(const EditBook& book);

}  // namespace traverse
