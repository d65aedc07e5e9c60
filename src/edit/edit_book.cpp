#include "edit/edit_book.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <sstream>
#include <stdexcept>
#include <streambuf>
#include <utility>

#include "adjust/traverse_record.h"
#include "book/cell_splitter.h"
#include "book/line_source.h"
#include "base/number_text.h"
#include "base/run_failure.h"
#include "rigorous/rigorous_failure.h"
#include "rigorous/sigma_distance.h"
#include "book/settings.h"
#include "sheet/cell_text.h"
#include "sheet/sheet_rows.h"

namespace traverse {
namespace {

constexpr const char* kKnownNames[kKnownFields] = {
    "起始点 A 的纵坐标 XA", "起始点 A 的横坐标 YA", "起始点 A 的外方位角 TA",
    "闭合点 B 的纵坐标 XB", "闭合点 B 的横坐标 YB", "闭合点 B 的外方位角 TB"};
constexpr const char* kColumnNames[kBookColumns] = {"点号", "角", "边长", "备注"};


std::string Count(std::size_t k) { return GeneralText(static_cast<double>(k)); }

// A stream over text already in memory: a book of 30 MB read three times is
// not copied three times.
class TextStream : public std::istream {
 public:
  explicit TextStream(std::string_view text) : std::istream(nullptr), buffer_(text) { rdbuf(&buffer_); }

 private:
  struct Buffer : std::streambuf {
    explicit Buffer(std::string_view text) {
      char* begin = const_cast<char*>(text.data());  // only read
      setg(begin, begin, begin + text.size());
    }
  };
  Buffer buffer_;
};

bool StartsWith(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && s.compare(0, prefix.size(), prefix) == 0;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trimmed(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && (IsBlank(s.back()) || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// The reader refuses control characters other than the tab on any line; in a
// cell even the tab would change the row's shape.
// The first such character (C1 controls too, as UTF-8 writes them), or 0.
char32_t FirstControl(std::string_view s) {
  for (std::size_t i = 0; i < s.size(); ++i) {
    const unsigned char u = static_cast<unsigned char>(s[i]);
    if (u < 0x20 || u == 0x7F) return u;
    if (u == 0xC2 && i + 1 < s.size()) {
      const unsigned char next = static_cast<unsigned char>(s[i + 1]);
      if (next >= 0x80 && next <= 0x9F) return next;
    }
  }
  return 0;
}

// The first cell of a line up to a comma or a tab, unquoted.
std::string_view FirstCell(std::string_view line) {
  line = Trimmed(line);
  const std::size_t stop = line.find_first_of(",\t");
  return Trimmed(line.substr(0, stop));
}

// A comment goes on one line: it cannot hold a line end.
std::string OneLine(std::string_view s) {
  std::string out(s);
  std::replace_if(out.begin(), out.end(), [](char c) { return c == '\n' || c == '\r'; }, ' ');
  return out;
}

// A cell as the reader takes it back: quoted when it has a separator, a quote,
// blanks at its ends, or is empty where a value must stand.
void WriteCell(std::ostream& out, const std::string& text) {
  // Every separator the reader knows, not only the comma: a name with "，" or
  // ";" unquoted reads back as two cells or a mixed book.
  const bool quote = text.find_first_of("\"\r\n") != std::string::npos ||
                     OtherSeparatorIn(text, Separator::kBlanks) != nullptr ||
                     (!text.empty() && (IsBlank(text.front()) || IsBlank(text.back())));
  if (!quote) {
    out << text;
    return;
  }
  out << '"';
  for (const char c : text) {
    if (c == '"') out << '"';
    out << c;
  }
  out << '"';
}

CellIssue CellProblem(std::size_t row, BookColumn column, const std::string& problem) {
  CellIssue issue;
  issue.place = IssuePlace::kCell;
  issue.row = row;
  issue.column = static_cast<std::size_t>(column);
  issue.message = "第 " + Count(row + 1) + " 行 " + BookColumnName(column) + "：" + problem + "。";
  return issue;
}

}  // namespace

CellIssue IssueOfHeight(HeightIssue h) {
  CellIssue issue;
  issue.place = h.known ? IssuePlace::kKnownHeight
                        : h.list == HeightList::kTrig ? IssuePlace::kTrigCell : IssuePlace::kLevelCell;
  issue.row = h.row;
  issue.column = h.column;
  issue.message = std::move(h.message);
  return issue;
}

void WriteEditCell(std::ostream& out, const std::string& text) { WriteCell(out, text); }

const char* KnownFieldName(KnownField field) { return kKnownNames[static_cast<std::size_t>(field)]; }
const char* BookColumnName(BookColumn column) { return kColumnNames[static_cast<std::size_t>(column)]; }

const std::string& EditBook::SettingOf(std::string_view key) const {
  static const std::string kUnset;
  const auto it = settings.find(key);
  return it == settings.end() ? kUnset : it->second;
}

bool EditRow::Blank() const {
  return std::all_of(cells.begin(), cells.end(), [](const std::string& c) { return c.empty(); });
}

// ---- Edits ------------------------------------------------------------------

EditRows::EditRows(std::vector<EditRow> rows) { Replace(0, 0, std::move(rows)); }

EditRows::EditRows(std::size_t count, const std::function<void(std::size_t, EditRow&)>& fill)
    : chunks_((count + kChunkRows - 1) / kChunkRows), starts_(chunks_.size()), filled_(chunks_.size(), kUncounted) {
  // Made where they stay: chunks made on another thread (another heap) made
  // every later edit of the book slower.
  for (std::size_t c = 0; c < chunks_.size(); ++c) {
    const std::size_t first = c * kChunkRows;
    auto chunk = std::make_shared<Chunk>(std::min(kChunkRows, count - first));
    for (std::size_t i = 0; i < chunk->size(); ++i) fill(first + i, (*chunk)[i]);
    chunks_[c] = std::move(chunk);
    starts_[c] = first;
  }
  size_ = count;
}

std::pair<std::size_t, std::size_t> EditRows::Find(std::size_t r) const {
  const std::size_t c =
      static_cast<std::size_t>(std::upper_bound(starts_.begin(), starts_.end(), r) - starts_.begin()) - 1;
  return {c, r - starts_[c]};
}

const EditRow& EditRows::operator[](std::size_t r) const {
  const auto [c, i] = Find(r);
  return (*chunks_[c])[i];
}

const EditRow& EditRows::at(std::size_t r) const {
  if (r >= size_) throw std::out_of_range("EditRows::at");
  return (*this)[r];
}

EditRow& EditRows::operator[](std::size_t r) {
  const auto [c, i] = Find(r);
  if (chunks_[c].use_count() > 1) chunks_[c] = std::make_shared<Chunk>(*chunks_[c]);
  filled_[c] = kUncounted;
  return (*chunks_[c])[i];
}

std::size_t EditRows::Filled() const {
  std::size_t total = 0;
  for (std::size_t c = 0; c < chunks_.size(); ++c) {
    if (filled_[c] == kUncounted) {
      filled_[c] = static_cast<std::size_t>(
          std::count_if(chunks_[c]->begin(), chunks_[c]->end(), [](const EditRow& row) { return !row.Blank(); }));
    }
    total += filled_[c];
  }
  return total;
}

void EditRows::push_back(EditRow row) {
  if (chunks_.empty() || chunks_.back().use_count() > 1 || chunks_.back()->size() >= kChunkRows) {
    chunks_.push_back(std::make_shared<Chunk>());
    chunks_.back()->reserve(kChunkRows);
    starts_.push_back(size_);
    filled_.push_back(kUncounted);
  }
  filled_.back() = kUncounted;
  chunks_.back()->push_back(std::move(row));
  ++size_;
}

std::vector<EditRow> EditRows::Replace(std::size_t first, std::size_t count, std::vector<EditRow> rows) {
  // The chunks [c0, c1) holding the range; an insertion at the end goes into the last.
  std::size_t c0 = 0, c1 = 0;
  if (!chunks_.empty()) {
    c0 = first < size_ ? Find(first).first : chunks_.size() - 1;
    c1 = (count == 0 ? c0 : Find(first + count - 1).first) + 1;
  }
  const std::size_t base = c0 < chunks_.size() ? starts_[c0] : 0;
  // Their rows, moved out of chunks no copy shares, else copied.
  Chunk old;
  for (std::size_t c = c0; c < c1; ++c) {
    Chunk& chunk = *chunks_[c];
    if (chunks_[c].use_count() == 1) {
      old.insert(old.end(), std::make_move_iterator(chunk.begin()), std::make_move_iterator(chunk.end()));
    } else {
      old.insert(old.end(), chunk.begin(), chunk.end());
    }
  }
  const auto from = old.begin() + static_cast<std::ptrdiff_t>(first - base);
  const auto to = from + static_cast<std::ptrdiff_t>(count);
  std::vector<EditRow> taken(std::make_move_iterator(from), std::make_move_iterator(to));
  Chunk merged;
  merged.reserve(old.size() - count + rows.size());
  merged.insert(merged.end(), std::make_move_iterator(old.begin()), std::make_move_iterator(from));
  merged.insert(merged.end(), std::make_move_iterator(rows.begin()), std::make_move_iterator(rows.end()));
  merged.insert(merged.end(), std::make_move_iterator(to), std::make_move_iterator(old.end()));

  // Cut into chunks of even size, at most kChunkRows each.
  const std::size_t pieces = (merged.size() + kChunkRows - 1) / kChunkRows;
  std::vector<std::shared_ptr<Chunk>> made;
  made.reserve(pieces);
  for (std::size_t p = 0; p < pieces; ++p) {
    const auto a = merged.begin() + static_cast<std::ptrdiff_t>(merged.size() * p / pieces);
    const auto b = merged.begin() + static_cast<std::ptrdiff_t>(merged.size() * (p + 1) / pieces);
    made.push_back(std::make_shared<Chunk>(std::make_move_iterator(a), std::make_move_iterator(b)));
  }
  chunks_.erase(chunks_.begin() + static_cast<std::ptrdiff_t>(c0), chunks_.begin() + static_cast<std::ptrdiff_t>(c1));
  chunks_.insert(chunks_.begin() + static_cast<std::ptrdiff_t>(c0), std::make_move_iterator(made.begin()),
                 std::make_move_iterator(made.end()));
  filled_.erase(filled_.begin() + static_cast<std::ptrdiff_t>(c0), filled_.begin() + static_cast<std::ptrdiff_t>(c1));
  filled_.insert(filled_.begin() + static_cast<std::ptrdiff_t>(c0), made.size(), kUncounted);
  size_ = size_ - count + rows.size();
  Renumber(c0);
  return taken;
}

void EditRows::Renumber(std::size_t from_chunk) {
  starts_.resize(chunks_.size());
  for (std::size_t c = from_chunk; c < chunks_.size(); ++c) {
    starts_[c] = c == 0 ? 0 : starts_[c - 1] + chunks_[c - 1]->size();
  }
}

std::vector<EditRow> EditRows::Copy(std::size_t first, std::size_t last) const {
  std::vector<EditRow> out;
  out.reserve(last - first);
  for (std::size_t r = first; r < last; ++r) out.push_back((*this)[r]);
  return out;
}

std::vector<EditRow> ReplaceRows(EditBook& book, std::size_t first, std::size_t count,
                                 std::vector<EditRow> rows) {
  first = std::min(first, book.rows.size());
  count = std::min(count, book.rows.size() - first);
  return book.rows.Replace(first, count, std::move(rows));
}

std::vector<std::vector<std::string>> SplitPastedBlock(std::string_view text) {
  if (StartsWith(text, "\xEF\xBB\xBF")) text.remove_prefix(3);
  std::vector<std::vector<std::string>> block;
  std::vector<std::string> row(1);
  bool cellStarted = false;  // a quote opens a quoted cell only at its start
  std::size_t i = 0;
  auto endRow = [&] {
    block.push_back(std::move(row));
    row.assign(1, std::string());
    cellStarted = false;
  };
  while (i < text.size()) {
    const char c = text[i];
    if (c == '"' && !cellStarted) {
      // Quoted: up to the lone closing quote; "" is one quote.
      std::size_t j = i + 1;
      std::string cell;
      bool closed = false;
      while (j < text.size()) {
        if (text[j] == '"') {
          if (j + 1 < text.size() && text[j + 1] == '"') {
            cell += '"';
            j += 2;
            continue;
          }
          closed = true;
          ++j;
          break;
        }
        cell += text[j++];
      }
      if (closed) {
        row.back() = std::move(cell);
        cellStarted = true;
        i = j;
        continue;
      }
      // An unclosed quote is a quote typed in a cell, not a quoted cell.
    }
    cellStarted = true;
    if (c == '\t') {
      row.emplace_back();
      cellStarted = false;
    } else if (c == '\n' || c == '\r') {
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      endRow();
    } else {
      row.back() += c;
    }
    ++i;
  }
  if (cellStarted || row.size() > 1) endRow();
  return block;
}

bool LooksLikeFieldBook(std::string_view text) {
  if (StartsWith(text, "\xEF\xBB\xBF")) text.remove_prefix(3);
  while (!text.empty()) {
    const std::size_t nl = text.find('\n');
    const std::string_view line = Trimmed(text.substr(0, nl));
    if (!line.empty() && line.front() != '#') {
      const std::string_view first = FirstCell(line);
      return first == "start" || first == "起始点";
    }
    if (nl == std::string_view::npos) break;
    text.remove_prefix(nl + 1);
  }
  return false;
}

PastePlan PlanPaste(const EditBook& book, std::size_t row, std::size_t column,
                    const std::vector<std::vector<std::string>>& block) {
  PastePlan plan;
  row = std::min(row, book.rows.size());
  plan.first = row;
  plan.count = std::min(block.size(), book.rows.size() - row);
  plan.rows.reserve(block.size());
  for (std::size_t r = 0; r < block.size(); ++r) {
    EditRow edited = r < plan.count ? book.rows[row + r] : EditRow();
    for (std::size_t c = 0; c < block[r].size(); ++c) {
      if (column + c >= kBookColumns) {
        plan.clipped = plan.clipped || !block[r][c].empty();
        continue;
      }
      edited.cells[column + c] = std::string(Trimmed(block[r][c]));
    }
    plan.rows.push_back(std::move(edited));
  }
  return plan;
}

// ---- Files ------------------------------------------------------------------

namespace {

// A setting as earlier versions wrote it, "# 测角中误差（秒）：6": the name
// before "：", less a unit in brackets, is the setting's Chinese key.
const Setting* SettingOfComment(std::string_view comment, std::string_view& value) {
  comment = Trimmed(comment);
  const std::size_t colon = comment.find("：");
  if (colon == std::string_view::npos) return nullptr;
  std::string_view name = comment.substr(0, colon);
  if (const std::size_t unit = name.find("（"); unit != std::string_view::npos) name = name.substr(0, unit);
  value = Trimmed(comment.substr(colon + std::string_view("：").size()));
  return FindSetting(Trimmed(name));
}

// A comment line of the file: a setting, a head comment, or one after a row.
void TakeComment(EditBook& edit, std::size_t stationsAbove, std::string_view comment) {
  std::string_view value;
  if (stationsAbove > 0) {
    edit.rows[stationsAbove - 1].comments.emplace_back(comment);
  } else if (const Setting* setting = SettingOfComment(comment, value)) {
    edit.settings[std::string(setting->key)] = std::string(value);
  } else {
    edit.head_comments.emplace_back(comment);
  }
}

// The settings rows taken out of the text, each line left blank so that the
// reader's line numbers stay; what they say goes to `edit`.
void TakeSettingRows(std::string& text, EditBook& edit) {
  std::size_t at = 0;
  std::vector<Cell> cells;
  while (at < text.size()) {
    const std::size_t end = std::min(text.find('\n', at), text.size());
    const std::string_view line = Trimmed(std::string_view(text).substr(at, end - at));
    if (!line.empty() && line.front() != '#') {
      const std::string_view first = FirstCell(line);
      if (const Setting* setting = FindSetting(first)) {
        try {
          SplitCells(line, SeparatorOfRow(line), cells);
          edit.settings[std::string(setting->key)] = cells.size() > 1 ? cells[1].text : std::string();
          std::fill(text.begin() + static_cast<std::ptrdiff_t>(at), text.begin() + static_cast<std::ptrdiff_t>(end), ' ');
        } catch (const CellSyntaxError&) {
        }
      }
    }
    at = end + 1;
  }
}

// The rows by their shape alone, every cell as written: a book the reader
// refuses for its values still opens, and the grid shows what is wrong. Only
// what is no field book at all (no start row, a row of another kind, a line
// the splitter cannot take) is refused, with the reader's own message.
EditBook ReadByShape(const std::string& text, std::string_view file_name, const FieldBookError& refusal) {
  TextStream in(text);
  LineSource source(in, "文件 " + std::string(file_name));
  EditBook edit;
  std::string line;
  std::vector<Cell> cells;
  bool separatorKnown = false, haveStart = false;
  Separator separator = Separator::kComma;
  try {
    while (source.Next(line)) {
      const std::string_view trimmed = Trimmed(line);
      if (trimmed.empty()) continue;
      if (trimmed.front() == '#') {
        TakeComment(edit, edit.rows.size(), trimmed.substr(1));
        continue;
      }
      if (!separatorKnown) separator = SeparatorOfRow(line), separatorKnown = true;
      SplitCells(line, separator, cells);
      cells.resize(std::max<std::size_t>(cells.size(), 5));
      const std::string& kind = cells[0].text;
      if (kind == "start" || kind == "起始点" || kind == "end" || kind == "闭合点") {
        if (kind == "起始点") edit.chinese_keywords = true;
        const std::size_t first = kind == "start" || kind == "起始点" ? 0 : 3;
        haveStart = haveStart || first == 0;
        for (std::size_t c = 0; c < 3; ++c) edit.known[first + c] = std::move(cells[c + 1].text);
        (first == 0 ? edit.heights.start_h : edit.heights.end_h) = std::move(cells[4].text);
      } else if (IsHeightRowKind(kind)) {
        std::vector<std::string> texts;
        for (Cell& cell : cells) texts.push_back(std::move(cell.text));
        TakeHeightRowByShape(texts, edit.heights);
      } else if (const Setting* setting = FindSetting(kind)) {
        edit.settings[std::string(setting->key)] = std::move(cells[1].text);
      } else if (kind == "angle" || kind == "角") {
        edit.angle_kind = cells[1].text == "right" || cells[1].text == "右角" ? AngleKind::kRight : AngleKind::kLeft;
      } else if (kind == "station" || kind == "测站") {
        EditRow row;
        for (std::size_t c = 0; c < kBookColumns; ++c) row.cells[c] = std::move(cells[c + 1].text);
        edit.rows.push_back(std::move(row));
      } else {
        throw refusal;
      }
    }
  } catch (const CellSyntaxError&) {
    throw refusal;
  }
  if (!haveStart) throw refusal;
  return edit;
}

// Whether the book's first row names its kind in Chinese (起始点 …).
bool ChineseKeywords(const std::string& text) {
  // The first row found in the bytes themselves when it is plain ASCII (as
  // it is in any encoding but UTF-16): no keyword of it is Chinese, and the
  // whole book is not decoded once more to say so.
  std::size_t at = StartsWith(text, "\xEF\xBB\xBF") ? 3 : 0;
  while (at < text.size()) {
    const std::size_t end = std::min(text.find('\n', at), text.size());
    const std::string_view line = std::string_view(text).substr(at, end - at);
    if (line.find('\0') != std::string_view::npos) break;  // UTF-16: decoded below
    const std::string_view trimmed = Trimmed(line);
    at = end + 1;
    if (trimmed.empty() || trimmed.front() == '#') continue;
    if (std::all_of(trimmed.begin(), trimmed.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
      return false;
    }
    break;
  }
  TextStream in(text);
  LineSource source(in, "");
  std::string line;
  try {
    while (source.Next(line)) {
      const std::string_view trimmed = Trimmed(line);
      if (trimmed.empty() || trimmed.front() == '#') continue;
      std::vector<Cell> cells;
      SplitCells(line, SeparatorOfRow(line), cells);
      return !cells.empty() && (cells[0].text == "起始点" || cells[0].text == "闭合点" ||
                                cells[0].text == "测站" || cells[0].text == "角" ||
                                cells[0].text == "已知点" || cells[0].text == "导线");
    }
  } catch (...) {
  }
  return false;
}

bool ReaderTakesSettingRows() {
  static const bool takes = [] {
    const Setting* grade = FindSetting("grade");
    if (!grade || grade->choices.empty()) return false;
    std::istringstream in("start,0,0,0\nend,100,0,0\ngrade," + std::string(grade->choices.front()) +
                          "\nstation,S,180,100\nstation,E,180\n");
    try {
      ReadFieldBook(in, "");
      return true;
    } catch (...) {
      return false;
    }
  }();
  return takes;
}

}  // namespace

EditBook ReadEditBook(std::istream& in, std::string_view file_name, std::string* refused) {
  // Read once, bounded as the reader bounds it, then read twice: the values
  // by the reader, the comments by its line source (any encoding it reads).
  // In pieces: a buffer of the bound's size, zeroed, cost more than most books.
  std::string text;
  std::vector<char> piece(std::size_t{1} << 20);
  while (text.size() <= kMaxFieldBookBytes) {
    in.read(piece.data(), static_cast<std::streamsize>(piece.size()));
    text.append(piece.data(), static_cast<std::size_t>(in.gcount()));
    if (!in) break;
  }
  if (in.bad()) throw FieldBookErrorAt("文件 " + std::string(file_name), 0, 0, "读取失败");
  text.shrink_to_fit();
  return ReadEditBookText(std::move(text), file_name, refused);
}

EditBook ReadEditBookText(std::string text, std::string_view file_name, std::string* refused) {
  EditBook settingRows;
  if (text.size() <= kMaxFieldBookBytes) TakeSettingRows(text, settingRows);
  FieldBook book;
  try {
    TextStream values(text);
    book = ReadFieldBook(values, file_name, nullptr, text.size());
  } catch (const FieldBookError& refusal) {
    if (!refused || text.size() > kMaxFieldBookBytes) throw;
    EditBook edit;
    try {
      edit = ReadByShape(text, file_name, refusal);
    } catch (const FieldBookError&) {
      edit = EditJobByShape(text, file_name, refusal);
    }
    edit.crlf = text.find("\r\n") != std::string::npos;
    for (auto& [key, value] : settingRows.settings) edit.settings[key] = value;
    *refused = refusal.what();
    return edit;
  }

  if (book.IsJob()) {
    EditBook edit = EditBookOfJob(std::move(book));
    edit.chinese_keywords = ChineseKeywords(text);
    edit.crlf = text.find("\r\n") != std::string::npos;
    // A job's comments are kept at its head: not in place, but not lost.
    TextStream again(text);
    LineSource source(again, "文件 " + std::string(file_name));
    std::string line;
    while (source.Next(line)) {
      const std::string_view trimmed = Trimmed(line);
      if (!trimmed.empty() && trimmed.front() == '#') TakeComment(edit, 0, trimmed.substr(1));
    }
    for (auto& [key, value] : settingRows.settings) edit.settings[key] = value;
    return edit;
  }
  EditBook edit;
  edit.chinese_keywords = ChineseKeywords(text);
  edit.encoding_note = book.encoding_note;
  edit.crlf = text.find("\r\n") != std::string::npos;
  edit.known = {book.xa, book.ya, book.ta, book.xb, book.yb, book.tb};
  edit.angle_kind = book.angle_kind;
  // No '#' byte at all (so no '#' in any encoding the reader takes): no
  // comment to place, and the second reading is skipped.
  const bool comments = text.find('#') != std::string::npos;
  // The texts moved straight into the rows' chunks; the reader's stations
  // go as soon as they are empty.
  std::vector<std::size_t> lines;
  if (comments) {
    lines.reserve(book.stations.size());
    for (const FieldBookStation& s : book.stations) lines.push_back(s.line);
  }
  edit.rows = EditRows(book.stations.size(), [&stations = book.stations](std::size_t k, EditRow& row) {
    FieldBookStation& s = stations[k];
    row.cells[0] = std::move(s.name);
    row.cells[1] = std::move(s.angle);
    row.cells[2] = std::move(s.side);
    row.cells[3] = std::move(s.remark);
  });
  std::vector<FieldBookStation>().swap(book.stations);
  // A side the reader took from the trig rows stays empty, as typed.
  for (const std::size_t k : book.heights.sides_from_trig) edit.rows[k - 1].cells[2].clear();
  edit.heights = EditHeightsOf(book.heights);
  book = FieldBook();
  if (!comments) {
    for (auto& [key, value] : settingRows.settings) edit.settings[key] = value;
    return edit;
  }

  TextStream again(text);
  LineSource source(again, "文件 " + std::string(file_name));
  std::string line;
  std::size_t before = 0;  // station rows above the current line
  while (source.Next(line)) {
    while (before < lines.size() && lines[before] < source.LineNumber()) ++before;
    const std::string_view trimmed = Trimmed(line);
    if (!trimmed.empty() && trimmed.front() == '#') TakeComment(edit, before, trimmed.substr(1));
  }
  // A row says more than an old comment.
  for (auto& [key, value] : settingRows.settings) edit.settings[key] = value;
  return edit;
}

void WriteEditBook(const EditBook& book, std::ostream& out) {
  if (book.job) {
    WriteJobBook(book, out);
    return;
  }
  const bool zh = book.chinese_keywords;
  const char* eol = book.crlf ? "\r\n" : "\n";
  out << "\xEF\xBB\xBF";
  for (const std::string& c : book.head_comments) out << '#' << OneLine(c) << eol;
  const auto& k = book.known;
  out << (zh ? "起始点," : "start,");
  WriteCell(out, k[0]);
  out << ',';
  WriteCell(out, k[1]);
  out << ',';
  WriteCell(out, k[2]);
  if (!book.heights.start_h.empty()) out << ',', WriteCell(out, book.heights.start_h);
  out << eol << (zh ? "闭合点," : "end,");
  WriteCell(out, k[3]);
  out << ',';
  WriteCell(out, k[4]);
  out << ',';
  WriteCell(out, k[5]);
  if (!book.heights.end_h.empty()) out << ',', WriteCell(out, book.heights.end_h);
  out << eol;
  if (book.angle_kind == AngleKind::kRight) out << (zh ? "角,右角" : "angle,right") << eol;
  // The settings as rows both programs read, in the book's own keywords; to a
  // reader that does not take them yet, as the comment lines it skips.
  const bool rows = ReaderTakesSettingRows();
  for (const Setting& setting : Settings()) {
    const std::string& text = book.SettingOf(setting.key);
    if (text.empty()) continue;
    if (rows) {
      out << (zh ? setting.key_zh : setting.key) << ',';
      WriteCell(out, OneLine(text));
    } else {
      out << "# " << setting.key_zh << "：" << OneLine(text);
    }
    out << eol;
  }
  for (const EditRow& row : book.rows) {
    if (!row.Blank()) {
      out << (zh ? "测站," : "station,");
      WriteCell(out, row.cells[0]);
      out << ',';
      WriteCell(out, row.cells[1]);
      if (!row.cells[2].empty() || !row.cells[3].empty()) {
        out << ',';
        WriteCell(out, row.cells[2]);
      }
      if (!row.cells[3].empty()) {
        out << ',';
        WriteCell(out, row.cells[3]);
      }
      out << eol;
    }
    for (const std::string& c : row.comments) out << '#' << OneLine(c) << eol;
  }
  for (const std::vector<std::string>& cells : HeightFileRows(book.heights, zh)) {
    out << cells[0];
    // Trailing empty cells stay: the reader names the missing one.
    for (std::size_t c = 1; c < cells.size(); ++c) out << ',', WriteCell(out, OneLine(cells[c]));
    out << eol;
  }
}

// ---- Checking and computing --------------------------------------------------

std::vector<CellIssue> CheckBook(const EditBook& book) {
  std::vector<CellIssue> issues;
  auto add = [&](CellIssue issue) {
    if (issues.size() < kMaxIssues) issues.push_back(std::move(issue));
  };
  for (std::size_t f = 0; f < kKnownFields; ++f) {
    const std::string& text = book.known[f];
    const std::string name = kKnownNames[f];
    std::string problem;
    if (Trimmed(text).empty()) {
      problem = "缺少" + name;
    } else {
      problem = f % 3 == 2 ? AngleProblem(text, name) : NumberProblem(text, name);
    }
    if (!problem.empty()) add({IssuePlace::kKnown, f, 0, problem + "。"});
  }
  // Each setting read as the command line reads it, in its words.
  const std::vector<Setting>& table = Settings();
  for (std::size_t i = 0; i < table.size(); ++i) {
    const std::string& text = book.SettingOf(table[i].key);
    if (text.empty()) continue;
    SheetOptions scratch;
    const std::string problem = ApplySetting(table[i], text, scratch);
    if (!problem.empty()) {
      add({IssuePlace::kSetting, i, 0, std::string(table[i].key_zh) + "：" + problem + "。"});
    }
  }

  // The station rows that count, blank rows skipped.
  std::size_t last = book.rows.size();
  std::size_t stations = 0;
  std::size_t r = 0;
  for (auto it = book.rows.begin(); it != book.rows.end(); ++it, ++r) {
    if (it->Blank()) continue;
    last = r;
    ++stations;
  }
  const bool right = book.angle_kind == AngleKind::kRight;
  // A side may be left empty where trig rows join its two stations.
  const TrigPairs trigPairs(book.heights);
  auto sideFromTrig = [&](std::size_t row) {
    if (book.heights.trig.empty()) return false;
    std::size_t next = row + 1;
    while (next < book.rows.size() && book.rows[next].Blank()) ++next;
    return next < book.rows.size() && trigPairs.Joins(book.rows[row].cells[0], book.rows[next].cells[0]);
  };
  const std::string angleName = right ? "转角（右角）" : "转角";
  r = 0;
  for (auto it = book.rows.begin(); it != book.rows.end(); ++it, ++r) {
    const EditRow& row = *it;
    if (row.Blank()) continue;
    for (std::size_t c = 0; c < kBookColumns; ++c) {
      if (const char32_t control = FirstControl(row.cells[c])) {
        add(CellProblem(r, static_cast<BookColumn>(c), "含有" + ControlCharacterName(control)));
      }
    }
    const std::string& angle = row.cells[1];
    if (Trimmed(angle).empty()) {
      add(CellProblem(r, BookColumn::kAngle, "缺少" + angleName));
    } else if (std::string p = AngleProblem(angle, angleName); !p.empty()) {
      add(CellProblem(r, BookColumn::kAngle, p));
    } else if (right && std::fabs(ReadNumber(angle).value) >= kMaxRightAngle) {
      add(CellProblem(r, BookColumn::kAngle, angleName + QuoteTyped(angle) + "太大，无法由右角换算为左角"));
    }
    const std::string& side = row.cells[2];
    if (r == last) {
      if (!side.empty()) {
        add(CellProblem(r, BookColumn::kSide,
                        "最后一个测站（闭合点 B）之后没有边，边长应为空，却是" + QuoteTyped(side)));
      }
    } else if (Trimmed(side).empty()) {
      if (!sideFromTrig(r)) add(CellProblem(r, BookColumn::kSide, "缺少边长：之后还有测站，应给出到下一测站的边长（米）"));
    } else if (std::string p = NumberProblem(side, "边长"); !p.empty()) {
      add(CellProblem(r, BookColumn::kSide, p));
    }
    if (issues.size() >= kMaxIssues) break;
  }
  for (HeightIssue& h : CheckHeights(book.heights, kMaxIssues - std::min(issues.size(), kMaxIssues))) {
    add(IssueOfHeight(std::move(h)));
  }
  if (stations < 2) {
    add({IssuePlace::kBook, 0, 0,
         "测站只有 " + Count(stations) + " 个：至少要有 A 和 B 两个测站（N 为测站数减一）。"});
  } else if (stations > kMaxPointCount + 1) {
    add({IssuePlace::kBook, 0, 0, "测站超过 " + Count(kMaxPointCount + 1) + " 个。"});
  }
  return issues;
}

FieldBook FieldBookOf(const EditBook& book) {
  FieldBook out;
  out.xa = book.known[0], out.ya = book.known[1], out.ta = book.known[2];
  out.xb = book.known[3], out.yb = book.known[4], out.tb = book.known[5];
  out.stations.reserve(book.rows.size());
  for (const EditRow& row : book.rows) {
    if (row.Blank()) continue;
    FieldBookStation station{row.cells[0], row.cells[1], row.cells[2]};
    station.remark = row.cells[3];
    out.stations.push_back(std::move(station));
  }
  out.angle_kind = book.angle_kind;
  out.heights = HeightRowsOf(book.heights);
  // An empty side, as the reader fills it: the trig rows' mean horizontal distance.
  if (!out.heights.trig.empty()) {
    for (std::size_t k = 0; k + 1 < out.stations.size(); ++k) {
      if (!out.stations[k].side.empty()) continue;
      try {
        if (const std::optional<double> d = TrigHorizontalMean(out.heights, out.stations[k].name, out.stations[k + 1].name)) {
          out.stations[k].side = GeneralText(*d);
          out.heights.sides_from_trig.push_back(k + 1);
        }
      } catch (const RunFailure& e) {
        throw RunFailure("测站 " + QuoteTyped(out.stations[k].name) + " 的边长取自三角高程观测，但" + e.reason());
      }
    }
  }
  // The book is saved as UTF-8, so its sheet is the one of a UTF-8 file.
  out.encoding = "UTF-8";
  return out;
}

SheetOptions OptionsOf(const EditBook& book) {
  SheetOptions options;
  for (const Setting& setting : Settings()) {
    const std::string& text = book.SettingOf(setting.key);
    if (!text.empty()) ApplySetting(setting, text, options);
  }
  return options;
}

namespace {

// A warning of the reader at its cell: station k is the k-th row that is not blank.
CellIssue WarningAt(const FieldBookWarning& w, const std::vector<std::size_t>& rowOfStation) {
  CellIssue issue;
  switch (w.row) {
    case FieldBookRow::kStart:
    case FieldBookRow::kEnd: {
      issue.place = IssuePlace::kKnown;
      const std::size_t column = w.cell == FieldBookCell::kX ? 0 : w.cell == FieldBookCell::kY ? 1 : 2;
      issue.row = (w.row == FieldBookRow::kEnd ? 3 : 0) + column;
      issue.message = std::string(kKnownNames[issue.row]) + "：" + w.message + "。";
      return issue;
    }
    case FieldBookRow::kStation: {
      const BookColumn column = w.cell == FieldBookCell::kName    ? BookColumn::kName
                                : w.cell == FieldBookCell::kSide  ? BookColumn::kSide
                                                                  : BookColumn::kAngle;
      const std::size_t row = w.station < rowOfStation.size() ? rowOfStation[w.station] : 0;
      return CellProblem(row, column, w.message);
    }
  }
  return issue;
}

// The grid rows of the observations the 粗差检查 block offers to correct.
std::vector<SuspectRow> SuspectRows(const SheetTable& table, const std::vector<std::size_t>& rowOfStation) {
  std::vector<SuspectRow> out;
  if (!table.blunders.shown) return out;
  for (const WhatIf& w : table.blunders.what_ifs) {
    const bool angle = w.observation.kind == Observation::Kind::kAngle;
    // A side is typed in the row of the station it leaves.
    const std::size_t station = angle ? w.observation.Index : w.observation.Index - 1;
    if (station >= rowOfStation.size()) continue;
    const std::string error = angle ? SignedAngleText(-w.correction) : SignedMillimetres(-w.correction) + " mm";
    out.push_back({rowOfStation[station], static_cast<std::size_t>(angle ? BookColumn::kAngle : BookColumn::kSide),
                   "粗差检查：" + ObservationText(table, w.observation) + "可疑，估计误差 " + error + "。" +
                       WhatIfText(table, w) + "。"});
  }
  return out;
}

// The height rows the sheet could not take (red) or warns of (yellow).
void AddHeightMarks(const EditBook& book, BookResult& result) {
  const SheetTable& table = result.table;
  if (!table.heights && table.heights_failure.empty()) return;
  std::vector<std::string> names;
  names.reserve(table.points.size());
  for (const SheetPoint& p : table.points) names.push_back(p.name);
  if (table.heights) {
    for (HeightIssue& w : ReciprocalWarnings(book.heights, names, *table.heights)) {
      if (result.warnings.size() < kMaxIssues) result.warnings.push_back(IssueOfHeight(std::move(w)));
    }
  } else {
    for (HeightIssue& f : HeightRowsOffTraverse(book.heights, names)) {
      if (result.height_failures.size() < kMaxIssues) result.height_failures.push_back(IssueOfHeight(std::move(f)));
    }
  }
}

template <typename Book>
BookResult Evaluate(Book&& book) {
  if (book.job) return EvaluateJobBook(book);
  BookResult result;
  result.issues = CheckBook(book);
  // The field book the cells stand for and the reader's warnings on it.
  FieldBook fieldBook;
  std::vector<FieldBookWarning> bookWarnings;
  std::exception_ptr fieldBookFailure;
  try {
    fieldBook = FieldBookOf(book);
    bookWarnings = CheckFieldBook(fieldBook);
  } catch (...) {
    fieldBookFailure = std::current_exception();
  }
  std::vector<std::size_t> rowOfStation;
  std::size_t r = 0;
  for (const EditRow& row : book.rows) {
    if (!row.Blank()) rowOfStation.push_back(r);
    ++r;
  }
  auto addWarnings = [&] {
    for (const FieldBookWarning& w : bookWarnings) {
      if (result.warnings.size() < kMaxIssues) result.warnings.push_back(WarningAt(w, rowOfStation));
    }
  };
  if (!result.issues.empty()) {
    // A warned cell stays yellow while another is red: the reader's checks
    // look at each text alone.
    if (!fieldBookFailure) {
      try {
        addWarnings();
      } catch (...) {
        result.warnings.clear();
      }
    }
    return result;
  }
  try {
    const SheetOptions options = OptionsOf(book);
    if (fieldBookFailure) std::rethrow_exception(fieldBookFailure);
    addWarnings();
    result.table = ComputeSheet(std::move(fieldBook), options);
    if (!book.encoding_note.empty()) {
      result.table.notes.warnings.insert(result.table.notes.warnings.begin(), book.encoding_note);
    }
    for (const FieldBookWarning& w : CheckAngleClosure(result.table.summary.fb_sec)) {
      CellIssue issue = WarningAt(w, rowOfStation);
      // Seconds by the hundred thousand say nothing; degrees do.
      issue.message.insert(issue.message.size() - std::string("。").size(),
                           "（fβ = " + SignedAngleText(result.table.summary.fb_sec) + "）");
      issue.reversed_azimuth = true;
      result.warnings.push_back(std::move(issue));
    }
    result.suspects = SuspectRows(result.table, rowOfStation);
    AddHeightMarks(book, result);
  } catch (const RunFailure& failure) {
    result.failure = failure.reason();
  } catch (const std::bad_alloc&) {
    result.failure = "内存不足，无法计算这本记录簿。";
  }
  return result;
}

}  // namespace

BookResult EvaluateBook(const EditBook& book) { return Evaluate(book); }
BookResult EvaluateBook(EditBook&& book) { return Evaluate(std::move(book)); }

}  // namespace traverse
