/*
 * Keeps a multi-traverse job for the book window as immutable EditBook values: each edit copies
 * the shared EditJob, changes the copy and wraps it in a new shared pointer. The traverse shown in
 * the grid lives in the EditBook's own `rows` and `known`, not in the job. Parked copies the grid
 * back into `traverses[current]`, and Loaded moves a chosen traverse out into the grid, so every
 * change of the current traverse is a Parked followed by a Loaded. Files come in through
 * EditBookOfJob (from a FieldBook) or EditJobByShape (by each line's first cell), and WriteJob
 * writes the whole job as one keyword line after another. EvaluateJobBook first checks cells one
 * by one, then writes the book, reads it back with ReadFieldBook and computes it, mapping reader
 * errors back to window places through the LinePlace list that WriteJob records.
 */
#include "edit/edit_job.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <set>
#include <sstream>
#include <utility>

#include "base/number_text.h"
#include "base/run_failure.h"
#include "book/cell_splitter.h"
#include "book/grades.h"
#include "book/job.h"
#include "book/job_checks.h"
#include "book/line_source.h"
#include "book/settings.h"
#include "sheet/cell_text.h"
#include "survey/angle_text.h"
#include "survey/known_points.h"

namespace traverse {
namespace {

// Indexed by KnownColumn; these are the table headings, while kKnownColumnWords below are the
// longer words used inside messages.
constexpr const char* kKnownColumnNames[kKnownColumns] = {"点名", "X (m)", "Y (m)", "H (m)"};
constexpr const char* kKnownColumnWords[kKnownColumns] = {"点名", "纵坐标 X", "横坐标 Y", "高程 H"};

std::string Count(std::size_t k) { return std::to_string(k); }

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Strips spaces and tabs from both ends, but '\r' only from the end, so a leading '\r' or any
// newline stays.
std::string Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && (IsBlank(s.back()) || s.back() == '\r')) s.remove_suffix(1);
  return std::string(s);
}

// A value holding a line break would split one written line into two and shift every later
// LinePlace, so breaks become spaces.
std::string OneLine(std::string_view s) {
  std::string out(s);
  std::replace_if(
      out.begin(), out.end(), [](char c) { return c == '\n' || c == '\r'; }, ' ');
  return out;
}

// The job with the grid's traverse parked in it, so that every traverse is
// in `traverses`.
EditJob Parked(const EditBook& book) {
  // Dereferences `book.job`, so the book must already be a job and `current` must index an
  // existing traverse.
  EditJob job = *book.job;
  EditTraverse& t = job.traverses[job.current];
  t.numbers = book.known;
  // The grid rows are copied rather than moved because `book` is const and keeps its own grid.
  t.rows = book.rows.Copy(0, book.rows.size());
  return job;
}

// `job` (all parked) with traverse k taken into the grid.
EditBook Loaded(const EditBook& book, EditJob job, std::size_t k) {
  EditBook out = book;
  // Clamps k to the last traverse, e.g. k = 5 with 3 traverses loads traverse 2; the job needs at
  // least one traverse.
  k = std::min(k, job.traverses.size() - 1);
  EditTraverse& t = job.traverses[k];
  out.known = t.numbers;
  out.rows = EditRows(std::move(t.rows));
  // The parked copy is emptied so the shown traverse exists only in the grid; the next Parked
  // writes it back.
  t.rows.clear();
  t.numbers = {};
  job.current = k;
  out.job = std::make_shared<const EditJob>(std::move(job));
  return out;
}

// What a line of the written book is, for the reader's messages.
struct LinePlace {
  // Records what each written line is, so that a reader message naming a line number can be turned
  // back into a window place.
  enum Kind { kOther, kKnown, kTraverse, kStart, kEnd, kStation } kind = kOther;
  // kTraverse, kStart and kEnd use only `traverse`; kKnown uses only `row`.
  std::size_t traverse = 0, row = 0;  // kKnown: the table row; kStation: the grid row
};

// `end` is the only place a line break is written, and it pushes exactly one LinePlace per line,
// so `places[n - 1]` describes line n of the text. Lines of kind kOther (comments, header,
// settings, heights) get a default place.
void WriteJob(const EditBook& book, std::ostream& out, std::vector<LinePlace>* places) {
  const EditJob& job = *book.job;
  const bool zh = book.chinese_keywords;
  const char* eol = book.crlf ? "\r\n" : "\n";
  auto end = [&](LinePlace place) {
    out << eol;
    if (places) places->push_back(place);
  };
  // These bytes go before the first line without a line break, so they add no LinePlace and line
  // numbering is unchanged.
  out << "\xEF\xBB\xBF";
  for (const std::string& c : book.head_comments) out << '#' << OneLine(c), end({});
  for (const FieldBookHeader& h : job.header) {
    out << h.key << ',';
    WriteEditCell(out, OneLine(h.value));
    end({});
  }
  // Only right angles get a line; for left angles nothing is written.
  if (book.angle_kind == AngleKind::kRight) out << (zh ? "角,右角" : "angle,right"), end({});
  for (const Setting& setting : Settings()) {
    const std::string& text = book.SettingOf(setting.key);
    // Empty settings write no line.
    if (text.empty()) continue;
    out << (zh ? setting.key_zh : setting.key) << ',';
    WriteEditCell(out, OneLine(text));
    end({});
  }
  for (std::size_t r = 0; r < job.known.size(); ++r) {
    const EditKnownRow& k = job.known[r];
    if (k.Blank()) continue;
    out << (zh ? "已知点" : "known");
    // The H cell is left off when it is empty, e.g. "known,A,100,200" instead of a trailing comma.
    const std::size_t cells = k.cells[3].empty() ? 3 : 4;
    for (std::size_t c = 0; c < cells; ++c) out << ',', WriteEditCell(out, k.cells[c]);
    end({LinePlace::kKnown, 0, r});
  }
  for (std::size_t t = 0; t < job.traverses.size(); ++t) {
    const EditTraverse& tr = job.traverses[t];
    const bool shown = t == job.current;
    // The shown traverse's end numbers are the book's `known` fields; every other traverse has
    // them parked in `numbers`.
    const std::array<std::string, kKnownFields>& numbers = shown ? book.known : tr.numbers;
    const FormName& form = NameOf(tr.form);
    out << (zh ? "导线," : "traverse,") << (zh ? form.chinese : form.keyword);
    if (!tr.title.empty()) out << ',', WriteEditCell(out, tr.title);
    end({LinePlace::kTraverse, t, 0});
    // Each end is written either by name (plus the sighted point when one is given) or by its
    // three numbers, X, Y and the azimuth at fields 0–2 for the start and 3–5 for the end, plus an
    // optional height. An end with neither is skipped through `continue`, so it gets no LinePlace
    // either.
    for (const bool start : {true, false}) {
      const EditEnd& e = start ? tr.start : tr.end;
      const std::size_t first = start ? 0 : 3;
      const char* keyword = start ? (zh ? "起始点" : "start") : (zh ? "闭合点" : "end");
      if (!e.name.empty()) {
        out << keyword << ',';
        WriteEditCell(out, e.name);
        if (!e.sighted.empty()) out << ',', WriteEditCell(out, e.sighted);
      } else if (!numbers[first].empty() || !numbers[first + 1].empty() || !numbers[first + 2].empty() ||
                 !e.h.empty()) {
        out << keyword;
        for (std::size_t c = 0; c < 3; ++c) out << ',', WriteEditCell(out, numbers[first + c]);
        if (!e.h.empty()) out << ',', WriteEditCell(out, e.h);
      } else {
        continue;
      }
      end({start ? LinePlace::kStart : LinePlace::kEnd, t, 0});
    }
    // Trailing empty cells are dropped: `last` is the highest non-empty column, e.g. cells {P1,
    // "", 123.4, ""} give "station,P1,,123.4". A blank row writes no station line, but its
    // comments are still written.
    auto station = [&](const EditRow& row, std::size_t r) {
      if (!row.Blank()) {
        out << (zh ? "测站," : "station,");
        WriteEditCell(out, row.cells[0]);
        std::size_t last = 0;
        for (std::size_t c = 1; c < kBookColumns; ++c) {
          if (!row.cells[c].empty()) last = c;
        }
        for (std::size_t c = 1; c <= last; ++c) out << ',', WriteEditCell(out, row.cells[c]);
        end({LinePlace::kStation, t, r});
      }
      for (const std::string& c : row.comments) out << '#' << OneLine(c), end({});
    };
    // `r` counts blank rows too, so a kStation place holds the grid row index even though blank
    // rows produce no line.
    std::size_t r = 0;
    if (shown) {
      for (const EditRow& row : book.rows) station(row, r++);
    } else {
      for (const EditRow& row : tr.rows) station(row, r++);
    }
  }
  // The height rows after the traverses: each finds its traverse by its side.
  for (const std::vector<std::string>& cells : HeightFileRows(book.heights, zh)) {
    out << cells[0];
    // Trailing empty cells stay: the reader names the missing one.
    for (std::size_t c = 1; c < cells.size(); ++c) out << ',', WriteEditCell(out, OneLine(cells[c]));
    end({});
  }
}

// "文件 记录簿 第 12 行第 3 列：…" → the line and column it names (0 if none)
// and what follows the colon.
bool SplitPlace(const std::string& message, std::size_t& line, std::size_t& column, std::string& what) {
  const std::string colon = "：";
  const std::size_t at = message.find(colon);
  if (at == std::string::npos) return false;
  const std::string place = message.substr(0, at);
  what = message.substr(at + colon.size());
  line = column = 0;
  auto number = [&](const std::string& before, const std::string& after) -> std::size_t {
    const std::size_t from = place.find(before);
    if (from == std::string::npos) return 0;
    const std::size_t digits = from + before.size();
    const std::size_t to = place.find(after, digits);
    if (to == std::string::npos) return 0;
    const NumberReading n = ReadNumber(place.substr(digits, to - digits));
    return n.kind == TextKind::kNumber && n.value > 0 ? static_cast<std::size_t>(n.value) : 0;
  };
  line = number(" 第 ", " 行");
  const std::size_t row = place.find(" 行");
  if (row != std::string::npos) {
    const std::string rest = place.substr(row);
    const std::size_t from = rest.find("第");
    if (from != std::string::npos) {
      const std::size_t to = rest.find(" 列", from);
      const NumberReading n =
          ReadNumber(rest.substr(from + std::string("第").size(),
                                 to == std::string::npos ? 0 : to - from - std::string("第").size()));
      if (n.kind == TextKind::kNumber && n.value > 0) column = static_cast<std::size_t>(n.value);
    }
  }
  // Without a line number the caller falls back to a message about the whole book.
  return line > 0;
}

// The reader's message about the written book, placed in the window's terms:
// at a known point's cell, a grid cell of the shown traverse, or the book.
CellIssue PlacedIssue(const EditJob& job, const std::vector<LinePlace>& places, const std::string& message) {
  CellIssue issue;
  issue.place = IssuePlace::kBook;
  issue.message = message;
  std::size_t line = 0, column = 0;
  std::string what;
  // SplitPlace returning true guarantees line ≥ 1; a line beyond the recorded places stays a
  // book-level issue with the original message.
  if (!SplitPlace(message, line, column, what) || line > places.size()) return issue;
  const LinePlace& p = places[line - 1];
  // The column as the window counts it: the row's kind is cell 1.
  const std::size_t cell = column >= 2 ? column - 2 : 0;
  switch (p.kind) {
    case LinePlace::kKnown:
      issue.place = IssuePlace::kKnownPoint;
      issue.row = p.row;
      issue.column = std::min(cell, kKnownColumns - 1);
      issue.message = "已知点第 " + Count(p.row + 1) + " 行 " + kKnownColumnWords[issue.column] + "：" + what;
      return issue;
    case LinePlace::kStation:
      // Only the shown traverse's stations can point at grid cells. Stations of other traverses
      // stay at the book place and name their traverse and row in the message instead.
      if (p.traverse == job.current) {
        issue.place = IssuePlace::kCell;
        issue.row = p.row;
        issue.column = std::min(cell, kBookColumns - 1);
      }
      issue.message = TraverseLabel(job, p.traverse) + "第 " + Count(p.row + 1) + " 行：" + what;
      return issue;
    case LinePlace::kStart: issue.message = TraverseLabel(job, p.traverse) + "起始点：" + what; return issue;
    case LinePlace::kEnd: issue.message = TraverseLabel(job, p.traverse) + "闭合点：" + what; return issue;
    case LinePlace::kTraverse: issue.message = TraverseLabel(job, p.traverse) + "：" + what; return issue;
    // Comment, header, setting and height lines give only a book-level message.
    case LinePlace::kOther: break;
  }
  issue.message = "记录簿：" + what;
  return issue;
}

// The row is shown one-based; `column` must be below kKnownColumns, because it indexes the column
// words.
CellIssue KnownProblem(std::size_t row, std::size_t column, const std::string& problem) {
  CellIssue issue;
  issue.place = IssuePlace::kKnownPoint;
  issue.row = row;
  issue.column = column;
  issue.message = "已知点第 " + Count(row + 1) + " 行 " + kKnownColumnWords[column] + "：" + problem + "。";
  return issue;
}

}  // namespace

// Valid for the four KnownColumn values, which index the headings directly.
const char* KnownColumnName(KnownColumn column) {
  return kKnownColumnNames[static_cast<std::size_t>(column)];
}

bool EditKnownRow::Blank() const {
  // Cells holding only spaces or tabs count as blank.
  return std::all_of(cells.begin(), cells.end(), [](const std::string& c) { return Trim(c).empty(); });
}

// An out-of-range k still gives a numbered label, using the connecting form's name.
std::string TraverseLabel(const EditJob& job, std::size_t k) {
  const std::string form(
      NameOf(k < job.traverses.size() ? job.traverses[k].form : TraverseForm::kConnecting).chinese);
  if (k < job.traverses.size() && !job.traverses[k].title.empty()) {
    return job.traverses[k].title + "（" + form + "）";
  }
  return "导线 " + Count(k + 1) + "（" + form + "）";
}

// ---- Edits ------------------------------------------------------------------

EditBook AsJob(const EditBook& book) {
  // A book that is not yet a job gets one default traverse as current 0. Its grid rows and `known`
  // become that traverse's contents without being copied.
  if (book.job) return book;
  EditJob job;
  job.traverses.emplace_back();
  EditBook out = book;
  out.job = std::make_shared<const EditJob>(std::move(job));
  return out;
}

// Replaces the whole known-point table. The grid is untouched, so no parking is needed.
EditBook WithKnownRows(const EditBook& book, std::vector<EditKnownRow> rows) {
  EditBook out = AsJob(book);
  EditJob job = *out.job;
  job.known = std::move(rows);
  out.job = std::make_shared<const EditJob>(std::move(job));
  return out;
}

EditBook SelectTraverse(const EditBook& book, std::size_t k) {
  const EditBook job = AsJob(book);
  // Selecting the shown traverse or an out-of-range index returns the book unchanged, apart from
  // the AsJob conversion.
  if (k == job.job->current || k >= job.job->traverses.size()) return job;
  return Loaded(job, Parked(job), k);
}

EditBook AddTraverse(const EditBook& book, TraverseForm form, const std::string& title) {
  const EditBook in = AsJob(book);
  EditJob job = Parked(in);
  EditTraverse t;
  t.form = form;
  t.title = title;
  // A new book's one traverse, still empty, is the one the user now names.
  const EditTraverse& only = job.traverses.front();
  const bool empty =
      std::all_of(only.rows.begin(), only.rows.end(), [](const EditRow& r) { return r.Blank(); }) &&
      std::all_of(only.numbers.begin(), only.numbers.end(), [](const std::string& n) { return n.empty(); }) &&
      only.title.empty() && only.start.name.empty() && only.end.name.empty();
  if (job.traverses.size() == 1 && empty) {
    job.traverses.front() = std::move(t);
    return Loaded(in, std::move(job), 0);
  }
  // The new traverse goes right after the current one and becomes current, e.g. current 1 of 3
  // inserts at 2 and shifts the old traverse 2 to 3.
  const std::size_t at = job.current + 1;
  job.traverses.insert(job.traverses.begin() + static_cast<std::ptrdiff_t>(at), std::move(t));
  return Loaded(in, std::move(job), at);
}

std::optional<EditBook> RemoveTraverse(const EditBook& book, std::size_t k) {
  // Unlike the other edits this does not convert a plain book; with no job, only one traverse or k
  // out of range it returns nothing.
  if (!book.job || book.job->traverses.size() < 2 || k >= book.job->traverses.size()) return std::nullopt;
  EditJob job = Parked(book);
  job.traverses.erase(job.traverses.begin() + static_cast<std::ptrdiff_t>(k));
  const std::size_t shown = book.job->current;
  // A shown traverse after k moves down one. When the shown traverse itself is removed, the one
  // that slid into its place is shown, or the new last one; e.g. removing 2 of 3 while 2 is shown
  // gives min(2, 1) = 1. Its parked grid rows are discarded along with it.
  const std::size_t next = shown > k ? shown - 1 : std::min(shown, job.traverses.size() - 1);
  return Loaded(book, std::move(job), next);
}

// Only the current traverse's head changes. Its rows and end numbers stay in the book's grid
// fields, so there is no parking or loading.
EditBook WithTraverseHead(const EditBook& book, TraverseForm form, const std::string& title,
                          const EditEnd& start, const EditEnd& end) {
  EditBook out = AsJob(book);
  EditJob job = *out.job;
  EditTraverse& t = job.traverses[job.current];
  t.form = form;
  t.title = title;
  t.start = start;
  t.end = end;
  out.job = std::make_shared<const EditJob>(std::move(job));
  return out;
}

std::vector<EditKnownRow> PasteKnownRows(const std::vector<EditKnownRow>& table, std::size_t row,
                                         std::size_t column,
                                         const std::vector<std::vector<std::string>>& block, bool* clipped) {
  std::vector<EditKnownRow> out = table;
  if (clipped) *clipped = false;
  // A row past the end is clamped to the table size, so pasting below the table appends rows.
  column = std::min(column, kKnownColumns - 1);
  row = std::min(row, out.size());
  std::size_t first = 0;
  // A heading row ("点名 X Y H"): its X and Y cells are no numbers.
  if (!block.empty()) {
    // `c` is a table column. Columns left of the paste column count as numbers because the block
    // does not cover them; otherwise the first block row's cell under that column is read.
    auto numberAt = [&](std::size_t c) {
      if (c < column) return true;
      const std::size_t i = c - column;
      return i < block[0].size() && ReadNumber(Trim(block[0][i])).kind == TextKind::kNumber;
    };
    const bool coordinates = column <= 1;
    // The heading test runs only when both X and Y fall inside the block. For example, pasting
    // {"点名","X (m)","Y (m)","H (m)"} at column 0 finds neither cell a number and skips that row. A
    // row with just one numeric cell is kept.
    if (coordinates && !numberAt(1) && !numberAt(2)) first = 1;
  }
  for (std::size_t r = first; r < block.size(); ++r) {
    // Block rows that are all blank are skipped without advancing `row`, so they leave no gap in
    // the table.
    if (std::all_of(block[r].begin(), block[r].end(), [](const std::string& c) { return Trim(c).empty(); }))
      continue;
    if (row >= out.size()) out.resize(row + 1);
    for (std::size_t c = 0; c < block[r].size(); ++c) {
      // Cells past the H column are dropped, and `clipped` is set only when a dropped cell had
      // text.
      if (column + c >= kKnownColumns) {
        if (clipped && !Trim(block[r][c]).empty()) *clipped = true;
        continue;
      }
      // Table cells outside the block's cells keep their old text.
      out[row].cells[column + c] = Trim(block[r][c]);
    }
    ++row;
  }
  return out;
}

std::string PackedAzimuthText(double degrees) {
  // Hundredths of a second as one whole count: the carries come out right.
  long long count = RoundedCount(degrees, 360000.0);
  // 360 × 360000 hundredths make a full circle; C++ `%` keeps the dividend's sign, so a negative
  // count gets one circle added. An exact 360° therefore comes out as "0.0000".
  count %= 360LL * 360000;
  if (count < 0) count += 360LL * 360000;
  // For example, count 4 523 456 gives d = 12, m = 753 % 60 = 33, s = 45234 % 60 = 54 and
  // hundredths = 56, so the text is "12.335456".
  const long long d = count / 360000, m = count / 6000 % 60, s = count / 100 % 60, hundredths = count % 100;
  auto two = [](long long v) { return (v < 10 ? "0" : "") + std::to_string(v); };
  std::string text = std::to_string(d) + "." + two(m) + two(s);
  if (hundredths != 0) {
    std::string h = two(hundredths);
    // A trailing zero of the hundredths is dropped, so 54.50″ writes "…545", while 05 hundredths
    // keep both digits.
    if (h.back() == '0') h.pop_back();
    text += h;
  }
  return text;
}

std::optional<std::string> InverseAzimuthText(const EditJob& job, std::string_view from, std::string_view to,
                                              std::string* why) {
  auto say = [&](const std::string& text) {
    if (why) *why = text;
    return std::nullopt;
  };
  struct Point {
    double x, y;
  };
  // Takes the first row whose trimmed name matches, so later duplicates are ignored. If that first
  // row's X or Y is unreadable, an error is returned without looking further.
  auto find = [&](std::string_view name, Point& p) -> std::string {
    const std::string wanted = Trim(name);
    if (wanted.empty()) return "缺少点名";
    for (const EditKnownRow& row : job.known) {
      if (Trim(row.cells[0]) != wanted) continue;
      const NumberReading x = ReadNumber(Trim(row.cells[1])), y = ReadNumber(Trim(row.cells[2]));
      if (x.kind != TextKind::kNumber || y.kind != TextKind::kNumber) {
        return "已知点“" + wanted + "”的坐标不是数";
      }
      p = {x.value, y.value};
      return {};
    }
    return "已知点表中没有点“" + wanted + "”";
  };
  Point a{}, b{};
  if (std::string problem = find(from, a); !problem.empty()) return say(problem);
  if (std::string problem = find(to, b); !problem.empty()) return say(problem);
  const std::optional<InverseResult> inverse = Inverse(a.x, a.y, b.x, b.y);
  // An empty Inverse result is reported as the two points coinciding.
  if (!inverse) return say("两点“" + Trim(from) + "”和“" + Trim(to) + "”坐标相同，没有方向");
  return PackedAzimuthText(inverse->azimuth_deg);
}

// ---- Files ------------------------------------------------------------------

EditBook EditBookOfJob(FieldBook book) {
  // The FieldBook is taken by value so its strings can be moved rather than copied.
  EditBook edit;
  edit.angle_kind = book.angle_kind;
  edit.encoding_note = book.encoding_note;
  // A job's height rows, all traverses' together, as the book lists them.
  edit.heights = EditHeightsOf(book.heights);
  EditJob job;
  job.header = std::move(book.header);
  for (FieldBookKnown& k : book.known) {
    EditKnownRow row;
    row.cells = {std::move(k.name), std::move(k.x), std::move(k.y), std::move(k.h)};
    job.known.push_back(std::move(row));
  }
  for (FieldBookTraverse& t : book.traverses) {
    EditTraverse e;
    e.form = t.form;
    e.title = std::move(t.title);
    for (const bool start : {true, false}) {
      FieldBookEnd& end = start ? t.start : t.end;
      EditEnd& to = start ? e.start : e.end;
      const std::size_t first = start ? 0 : 3;
      // A named end keeps its name and sighted point. A numbered end puts X, Y and azimuth into
      // the parked numbers (0–2 for the start, 3–5 for the end) and its height into `h`, the same
      // split WriteJob uses.
      if (end.named) {
        to.name = std::move(end.name);
        to.sighted = std::move(end.sighted);
      } else {
        e.numbers[first] = std::move(end.x);
        e.numbers[first + 1] = std::move(end.y);
        e.numbers[first + 2] = std::move(end.azimuth);
        to.h = std::move(end.h);
      }
    }
    for (FieldBookStation& s : t.stations) {
      EditRow row;
      row.cells = {std::move(s.name), std::move(s.angle), std::move(s.side), std::move(s.remark)};
      e.rows.push_back(std::move(row));
    }
    job.traverses.push_back(std::move(e));
  }
  // A book with no traverses still gets one, because Loaded and the rest of the code index
  // `traverses` without checking.
  if (job.traverses.empty()) job.traverses.emplace_back();
  return Loaded(edit, std::move(job), 0);
}

// Reads a text by its line shapes rather than by the strict reader. Any line it cannot place, an
// unknown traverse form, a cell syntax error, or a text with no known or traverse line throws the
// caller's `refusal`. '#' lines anywhere in the text become head comments, so they are written
// back at the top.
EditBook EditJobByShape(const std::string& text, std::string_view file_name, const FieldBookError& refusal) {
  std::istringstream in(text);
  LineSource source(in, "文件 " + std::string(file_name));
  EditBook edit;
  EditJob job;
  std::string line;
  std::vector<Cell> cells;
  bool separatorKnown = false, jobRows = false;
  Separator separator = Separator::kComma;
  auto current = [&]() -> EditTraverse& {
    if (job.traverses.empty()) job.traverses.emplace_back();
    return job.traverses.back();
  };
  try {
    while (source.Next(line)) {
      const std::string trimmed = Trim(line);
      if (trimmed.empty()) continue;
      if (trimmed.front() == '#') {
        edit.head_comments.push_back(trimmed.substr(1));
        continue;
      }
      // The separator is taken once, from the first line that is not a comment, and used for every
      // later line.
      if (!separatorKnown) separator = SeparatorOfRow(line), separatorKnown = true;
      SplitCells(line, separator, cells);
      // Padding to at least six cells keeps the fixed indexes used below, up to `cells[5]`, inside
      // the vector.
      cells.resize(std::max<std::size_t>(cells.size(), 6));
      const std::string& kind = cells[0].text;
      const bool zh =
          kind == "已知点" || kind == "导线" || kind == "起始点" || kind == "闭合点" || kind == "测站";
      // Once any Chinese keyword is seen, the whole book is written back with Chinese keywords.
      edit.chinese_keywords = edit.chinese_keywords || zh;
      const HeaderKey* header = nullptr;
      for (const HeaderKey& h : HeaderKeys()) {
        // When several header keys match, the last one wins.
        if (kind == h.keyword || kind == h.label) header = &h;
      }
      if (kind == "known" || kind == "已知点") {
        jobRows = true;
        EditKnownRow row;
        for (std::size_t c = 0; c < kKnownColumns; ++c) row.cells[c] = std::move(cells[c + 1].text);
        job.known.push_back(std::move(row));
      } else if (kind == "traverse" || kind == "导线") {
        jobRows = true;
        const FormName* form = FormOfKeyword(cells[1].text);
        if (!form) throw refusal;
        EditTraverse t;
        t.form = form->form;
        t.title = std::move(cells[2].text);
        job.traverses.push_back(std::move(t));
      } else if (kind == "start" || kind == "起始点" || kind == "end" || kind == "闭合点") {
        const bool start = kind == "start" || kind == "起始点";
        // End and station lines that come before any traverse line create a first traverse through
        // `current`.
        EditTraverse& t = current();
        std::size_t filled = 0;
        for (std::size_t c = 1; c < cells.size(); ++c) {
          if (!cells[c].text.empty()) filled = c;
        }
        EditEnd& end = start ? t.start : t.end;
        // An end is read as a name when at most two cells are filled and either a known or
        // traverse line came earlier or its first cell is not a number. For example, "start,A,B"
        // is a name, "start,100.5" at the top of a file is numbers, and "start,1,2,3" is numbers.
        if (filled > 0 && filled <= 2 &&
            (jobRows || ReadNumber(cells[1].text).kind == TextKind::kNotANumber)) {
          end.name = std::move(cells[1].text);
          end.sighted = std::move(cells[2].text);
        } else {
          for (std::size_t c = 0; c < 3; ++c) t.numbers[(start ? 0 : 3) + c] = std::move(cells[c + 1].text);
          end.h = std::move(cells[4].text);
        }
      } else if (kind == "station" || kind == "测站") {
        EditRow row;
        for (std::size_t c = 0; c < kBookColumns; ++c) row.cells[c] = std::move(cells[c + 1].text);
        current().rows.push_back(std::move(row));
      } else if (kind == "angle" || kind == "角") {
        edit.angle_kind =
            cells[1].text == "right" || cells[1].text == "右角" ? AngleKind::kRight : AngleKind::kLeft;
      } else if (const Setting* setting = FindSetting(kind)) {
        edit.settings[std::string(setting->key)] = std::move(cells[1].text);
      } else if (header) {
        job.header.push_back({kind, header->label, std::move(cells[1].text), source.LineNumber()});
      } else {
        std::vector<std::string> texts;
        for (Cell& c : cells) texts.push_back(std::move(c.text));
        while (texts.size() > 1 && texts.back().empty()) texts.pop_back();
        if (!TakeHeightRowByShape(texts, edit.heights)) throw refusal;
      }
    }
  } catch (const CellSyntaxError&) {
    throw refusal;
  }
  // A text with neither a known nor a traverse line is not taken as a job.
  if (!jobRows) throw refusal;
  if (job.traverses.empty()) job.traverses.emplace_back();
  return Loaded(edit, std::move(job), 0);
}

// Passes no place list, since only EvaluateJobBook maps reader errors back.
void WriteJobBook(const EditBook& book, std::ostream& out) { WriteJob(book, out, nullptr); }

// Writing and then reading back makes the result exactly what the reader makes of the text. AsJob
// lets a one-traverse book go through the same path.
FieldBook JobFieldBookOf(const EditBook& book) {
  std::ostringstream text;
  WriteJob(AsJob(book), text, nullptr);
  std::istringstream in(text.str());
  FieldBook out = ReadFieldBook(in, "记录簿", nullptr, 0, "UTF-8");
  out.encoding = "UTF-8";
  return out;
}

// ---- Checking and computing --------------------------------------------------

BookResult EvaluateJobBook(const EditBook& book) {
  BookResult result;
  const EditJob& job = *book.job;
  // Issues beyond kMaxIssues are dropped silently.
  auto add = [&](CellIssue issue) {
    if (result.issues.size() < kMaxIssues) result.issues.push_back(std::move(issue));
  };
  // Each cell alone first, so that every mistyped one is red at once.
  std::set<std::string> names;
  for (std::size_t r = 0; r < job.known.size(); ++r) {
    const EditKnownRow& row = job.known[r];
    if (row.Blank()) continue;
    const std::string name = Trim(row.cells[0]);
    if (name.empty()) {
      add(KnownProblem(r, 0, "缺少点名"));
    } else if (!names.insert(name).second) {
      // The first row with a name is accepted; each later row with the same name is flagged.
      add(KnownProblem(r, 0, "点名“" + name + "”重复：成果表中每个点只能有一行"));
    }
    for (std::size_t c = 1; c < kKnownColumns; ++c) {
      const std::string& text = row.cells[c];
      // H is optional, while X and Y are required.
      if (c == 3 && Trim(text).empty()) continue;
      const std::string what = std::string("已知点的") + kKnownColumnWords[c];
      const std::string problem = Trim(text).empty() ? "缺少" + what : NumberProblem(Trim(text), what);
      if (!problem.empty()) add(KnownProblem(r, c, problem));
    }
  }
  const std::vector<Setting>& table = Settings();
  for (std::size_t i = 0; i < table.size(); ++i) {
    const std::string& text = book.SettingOf(table[i].key);
    if (text.empty()) continue;
    SheetOptions scratch;
    // Each setting is applied to a throwaway SheetOptions only to collect its problem text; `i` is
    // the setting's row in the table.
    const std::string problem = ApplySetting(table[i], text, scratch);
    if (!problem.empty())
      add({IssuePlace::kSetting, i, 0, std::string(table[i].key_zh) + "：" + problem + "。"});
  }
  // The remaining room is passed on, and the `min` keeps the subtraction from wrapping when the
  // list is already full.
  for (HeightIssue& h : CheckHeights(book.heights, kMaxIssues - std::min(result.issues.size(), kMaxIssues))) {
    add(IssueOfHeight(std::move(h)));
  }
  // A job's heights of A and B are the H of its known points: a typed HA or
  // HB would not be saved.
  for (std::size_t end = 0; end < 2; ++end) {
    if (Trim(end == 0 ? book.heights.start_h : book.heights.end_h).empty()) continue;
    add({IssuePlace::kKnownHeight, end, 0,
         std::string(KnownHeightName(end)) + "：作业记录簿的已知高程写在已知点表的 H 列，这里请留空。"});
  }
  // Only the shown traverse's numbers are in the grid, and only unnamed ends use them. Fields 2
  // and 5 are azimuths and are checked as angles; the others are checked as numbers.
  const EditTraverse& shown = job.traverses[job.current];
  for (const bool start : {true, false}) {
    if (!(start ? shown.start : shown.end).name.empty()) continue;
    for (std::size_t f = start ? 0 : 3, stop = f + 3; f < stop; ++f) {
      const std::string& text = book.known[f];
      if (Trim(text).empty()) continue;
      const std::string name = KnownFieldName(static_cast<KnownField>(f));
      const std::string problem =
          f % 3 == 2 ? AngleProblem(PackedAngleText(text), name) : NumberProblem(text, name);
      if (!problem.empty()) add({IssuePlace::kKnown, f, 0, problem + "。"});
    }
  }
  const std::string angleName = book.angle_kind == AngleKind::kRight ? "转角（右角）" : "转角";
  std::size_t r = 0;
  // Blank rows still advance `r`, so issue rows match grid rows; messages show them one-based.
  for (const EditRow& row : book.rows) {
    const std::size_t at = r++;
    if (row.Blank()) continue;
    auto cell = [&](BookColumn column, const std::string& problem) {
      CellIssue issue;
      issue.place = IssuePlace::kCell;
      issue.row = at;
      issue.column = static_cast<std::size_t>(column);
      issue.message = "第 " + Count(at + 1) + " 行 " + BookColumnName(column) + "：" + problem + "。";
      add(std::move(issue));
    };
    // Empty angle and side cells are not flagged here, because what each form needs is left to the
    // reader in stage two.
    if (!Trim(row.cells[1]).empty()) {
      if (std::string p = AngleProblem(PackedAngleText(row.cells[1]), angleName); !p.empty())
        cell(BookColumn::kAngle, p);
    }
    if (!Trim(row.cells[2]).empty()) {
      if (std::string p = NumberProblem(row.cells[2], "边长"); !p.empty()) cell(BookColumn::kSide, p);
    }
  }
  if (!result.issues.empty()) return result;

  // Then the book as traverse-sheet reads it, which says what each form needs.
  std::vector<LinePlace> places;
  std::ostringstream text;
  // The recorded places let a FieldBookError naming a line be placed in the window by PlacedIssue.
  WriteJob(book, text, &places);
  try {
    std::istringstream in(text.str());
    FieldBook fieldBook = ReadFieldBook(in, "记录簿", nullptr, 0, "UTF-8");
    fieldBook.encoding = "UTF-8";
    auto computed = std::make_shared<Job>(ComputeJob(fieldBook));
    const SheetOptions options = OptionsOf(book);
    CheckJob(*computed, options);
    // With a grade set, control rows without a remark take that grade's name.
    if (options.grade) {
      for (ControlPointRow& row : computed->control) {
        if (row.remark.empty()) row.grade = LimitsOf(*options.grade).name;
      }
    }
    // Warnings have their own kMaxIssues cap. Traverse warnings come first, then height failures,
    // then job-wide warnings; traverse labels are taken from the edit job at the same index.
    for (std::size_t t = 0; t < computed->traverses.size(); ++t) {
      for (const std::string& w : computed->traverses[t].warnings) {
        CellIssue issue;
        issue.message = TraverseLabel(job, t) + "：" + w;
        if (result.warnings.size() < kMaxIssues) result.warnings.push_back(std::move(issue));
      }
    }
    for (std::size_t t = 0; t < computed->traverses.size(); ++t) {
      const std::string& why = computed->traverses[t].heights_failure;
      if (!why.empty() && result.warnings.size() < kMaxIssues) {
        result.warnings.push_back({IssuePlace::kBook, 0, 0, TraverseLabel(job, t) + "：" + why});
      }
    }
    for (const std::string& w : computed->warnings) {
      if (result.warnings.size() < kMaxIssues) result.warnings.push_back({IssuePlace::kBook, 0, 0, w});
    }
    result.job = std::move(computed);
  } catch (const FieldBookError& e) {
    // A reader error becomes one placed issue and gives no computed job. Run failures and running
    // out of memory become the failure text instead.
    add(PlacedIssue(job, places, e.what()));
  } catch (const RunFailure& failure) {
    result.failure = failure.what();
  } catch (const std::bad_alloc&) {
    result.failure = "内存不足，无法计算这本记录簿。";
  }
  return result;
}

}  // namespace traverse
