#include "book/field_book.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <unordered_map>

#include "adjust/angle_conversion.h"
#include "adjust/traverse_record.h"
#include "base/number_text.h"
#include "base/run_failure.h"
#include "base/utf8.h"
#include "survey/angle_text.h"
#include "book/cell_splitter.h"
#include "book/large_arrays.h"
#include "book/line_source.h"

namespace traverse {
namespace {

enum class RowKind { kStart, kEnd, kStation, kAngle, kSetting, kKnown, kTraverse, kHeader, kHeight };

std::string Count(std::size_t k) { return GeneralText(static_cast<double>(k)); }

// "TA 应为数": a name ending in a Latin letter or digit is set apart from the
// Chinese that follows, as the sheet writes it.
std::string SpacedAfterLatin(const std::string& name) {
  const char last = name.empty() ? ' ' : name.back();
  const bool latin = (last >= 'A' && last <= 'Z') || (last >= 'a' && last <= 'z') || (last >= '0' && last <= '9');
  return latin ? name + " " : name;
}

// At most 40 characters of a cell, so that a huge field gives a short message.
std::string Quote(std::string_view text) {
  return text.empty() ? std::string("空白") : QuoteName(text);
}

// "U+FFFE": how a character without a face is named in a message.
std::string CodePointName(char32_t c) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string digits;
  for (; c != 0 || digits.size() < 4; c >>= 4) digits.insert(digits.begin(), kHex[c & 0xF]);
  return "U+" + digits;
}

// A short plain decimal ("-123.4567", ".5", "300"): what nearly every value of
// a field book is. Such a text reads as a number by the window's rules, and
// below 10^20 its angle conversion cannot leave a double, so neither needs the
// full reading here; the computation reads every value again anyway.
bool PlainDecimal(std::string_view t) {
  if (t.empty() || t.size() > 20) return false;
  std::size_t i = t[0] == '-' || t[0] == '+' ? 1 : 0;
  bool digit = false, point = false;
  for (; i < t.size(); ++i) {
    if (t[i] >= '0' && t[i] <= '9') {
      digit = true;
    } else if (t[i] == '.' && !point) {
      point = true;
    } else {
      return false;
    }
  }
  return digit;
}

// The row grammar: one function per kind of row, fed line by line.
const HeaderKey* HeaderKeyOf(std::string_view keyword) {
  for (const HeaderKey& key : HeaderKeys()) {
    if (keyword == key.keyword || keyword == key.label) return &key;
  }
  return nullptr;
}

class Reader {
 public:
  Reader(std::istream& in, std::string_view file_name, const ReadProgress& progress,
         std::size_t size_bytes, std::string_view encoding)
      : source_(file_name == "-" ? std::string("标准输入") : "文件 " + std::string(file_name)),
        lines_(in, source_, encoding),
        progress_(progress) {
    // The shortest station row, "station,P,1,1", takes 14 bytes; address
    // space reserved beyond the rows read is never touched.
    if (size_bytes > 0) {
      ReserveLarge(book_.stations, std::min(size_bytes / 14 + 1, kMaxPointCount + 1));
    }
  }

  FieldBook Read() {
    std::string line;
    while (lines_.Next(line)) {
      lineNumber_ = lines_.LineNumber();
      ParseLine(line);
      if (progress_ && lines_.BytesRead() - reported_ >= (1u << 20)) {
        reported_ = lines_.BytesRead();
        progress_(reported_, book_.stations.size());
      }
    }
    if (IsJobBook()) return FinishJob();
    if (!haveStart_) throw Error(0, 0, "没有 start（起始点）行：应为 start,XA,YA,TA");
    if (!haveEnd_) throw Error(0, 0, "没有 end（闭合点）行：应为 end,XB,YB,TB");
    if (book_.stations.size() < 2) {
      throw Error(0, 0, "测站行只有 " + Count(book_.stations.size()) +
                            " 行：至少要有 A 和 B 两个测站（N 为测站行数减一，1 到 " +
                            Count(kMaxPointCount) + "）");
    }
    const FieldBookStation& last = book_.stations.back();
    if (!last.side.empty()) {
      throw Error(last.line, 4,
                  "最后一个测站（闭合点 B）" + Quote(last.name) + " 之后没有边，边长应为空，却是" +
                      Quote(last.side));
    }
    SidesFromTrig();
    book_.source = source_;
    book_.encoding = std::string(lines_.Encoding());
    book_.encoding_note = lines_.EncodingNote();
    return std::move(book_);
  }

 private:
  FieldBookError Error(std::size_t line, std::size_t column, const std::string& what) const {
    return FieldBookErrorAt(source_, line, column, what);
  }

  // Control characters and noncharacters have no place in a cell.
  void CheckCharacters() const {
    for (std::size_t c = 0; c < cells_.size(); ++c) {
      const std::string& text = cells_[c].text;
      for (std::size_t i = 0; i < text.size();) {
        const Utf8Char u = DecodeUtf8(text, i);
        if ((u.code_point < 0x20 && u.code_point != '\t') || u.code_point == 0x7F) {
          throw Error(lineNumber_, c + 1, "含有" + ControlCharacterName(u.code_point));
        }
        if (IsNoncharacter(u.code_point)) {
          throw Error(lineNumber_, c + 1, "含有非字符 " + CodePointName(u.code_point));
        }
        i += u.length;
      }
    }
  }

  void ParseLine(const std::string& line) {
    std::size_t first = 0;
    while (first < line.size() && (line[first] == ' ' || line[first] == '\t')) ++first;
    if (first == line.size()) return;
    if (line[first] == '#') {
      CommentLine(std::string_view(line).substr(first + 1));
      return;
    }
    try {
      if (!haveSeparator_) {
        separator_ = SeparatorOfRow(line);
        separatorLine_ = lineNumber_;
      }
      SplitCells(line, separator_, cells_);
    } catch (const CellSyntaxError& e) {
      throw Error(lineNumber_, e.column, e.what);
    }
    // A spreadsheet's empty row (",,,") and a quoted comment ("#类型") are no rows.
    if (std::all_of(cells_.begin(), cells_.end(), [](const Cell& c) { return c.text.empty(); })) {
      return;
    }
    if (cells_[0].text.compare(0, 1, "#") == 0) return;
    CheckCharacters();
    haveSeparator_ = true;
    switch (KindOf(cells_[0])) {
      case RowKind::kStart: StartRow(); break;
      case RowKind::kEnd: EndRow(); break;
      case RowKind::kAngle: AngleRow(); break;
      case RowKind::kStation: StationRow(); break;
      case RowKind::kSetting: SettingRow(); break;
      case RowKind::kKnown: KnownRow(); break;
      case RowKind::kTraverse: TraverseRow(); break;
      case RowKind::kHeader: HeaderRow(); break;
      case RowKind::kHeight: HeightRow(); break;
    }
  }

  // Every kind the reader takes, the tables' own keys named where there are several.
  static std::string RowKindsText() {
    std::string settings, header;
    for (const Setting& s : Settings()) settings += (settings.empty() ? "" : "、") + std::string(s.key);
    for (const HeaderKey& h : HeaderKeys()) header += (header.empty() ? "" : "、") + std::string(h.keyword);
    return "行的种类应为 known、traverse、start、end、station、angle（已知点、导线、起始点、闭合点、测站、角），"
           "表头行 " + header + "，设置行 " + settings +
           "，或高程行 dh、trig、vertical、distance";
  }

  RowKind KindOf(const Cell& cell) const {
    const std::string& t = cell.text;
    if (t == "start" || t == "起始点") return RowKind::kStart;
    if (t == "end" || t == "闭合点") return RowKind::kEnd;
    if (t == "station" || t == "测站") return RowKind::kStation;
    if (t == "angle" || t == "角") return RowKind::kAngle;
    if (FindSetting(t)) return RowKind::kSetting;
    if (t == "known" || t == "已知点") return RowKind::kKnown;
    if (t == "traverse" || t == "导线") return RowKind::kTraverse;
    if (HeaderKeyOf(t) != nullptr) return RowKind::kHeader;
    if (IsHeightRowKind(t)) return RowKind::kHeight;
    if (!cell.quoted) CheckSeparators(1);
    throw Error(lineNumber_, 1, RowKindsText() + "，却是" + Quote(t));
  }

  // A cell that holds another separator was most likely two cells.
  void CheckSeparators(std::size_t column) const {
    if (column == 0 || column > cells_.size()) return;  // a missing cell holds no separator
    const Cell& cell = cells_[column - 1];
    if (cell.quoted) return;
    const char* other = OtherSeparatorIn(cell.text, separator_);
    if (other == nullptr) return;
    throw Error(lineNumber_, column,
                Quote(cell.text) + "中有" + other + "，而这个记录簿的分隔符是" +
                    SeparatorName(separator_) + "（由第 " + Count(separatorLine_) +
                    " 行定下）：分隔符请统一；若它属于点号，请给这一格加上英文双引号");
  }

  const std::string& Value(std::size_t column, const char* what) {
    if (column > cells_.size() || (cells_[column - 1].text.empty() && !cells_[column - 1].quoted)) {
      throw Error(lineNumber_, column, std::string("缺少") + what);
    }
    return cells_[column - 1].text;
  }

  void CheckNumber(std::size_t column, const char* what) {
    const std::string& text = Value(column, what);
    const std::string problem = NumberProblem(text, what);
    if (problem.empty()) return;
    if (ReadNumber(text).kind == TextKind::kNotANumber) CheckSeparators(column);
    throw Error(lineNumber_, column, problem);
  }

  void CheckAngle(std::size_t column, const char* what) {
    // 45°30′00″ and 45-30-00 are read as the packed 45.3000.
    if (column <= cells_.size()) cells_[column - 1].text = PackedAngleText(cells_[column - 1].text);
    const std::string& text = Value(column, what);
    const std::string problem = AngleProblem(text, what);
    if (!problem.empty()) {
      if (ReadNumber(text).kind == TextKind::kNotANumber) CheckSeparators(column);
      throw Error(lineNumber_, column, problem);
    }
    // The left angle of a right angle is formed on its digits.
    if (book_.angle_kind == AngleKind::kRight && std::fabs(ReadNumber(text).value) >= kMaxRightAngle) {
      throw Error(lineNumber_, column, std::string(what) + Quote(text) + "太大，无法由右角换算为左角");
    }
  }

  void NoMoreCells(std::size_t count) {
    for (std::size_t c = count + 1; c <= cells_.size(); ++c) {
      if (!cells_[c - 1].text.empty() || cells_[c - 1].quoted) {
        throw Error(lineNumber_, c, "多余的一列 " + Quote(cells_[c - 1].text) + "：这一行只有 " +
                                        Count(count) + " 列");
      }
    }
  }

  // The cells of a start or end row: X, Y and the outward azimuth.
  void TakeKnownPoint(const std::string& point, const std::string& letter, std::string& x,
                      std::string& y, std::string& azimuth, std::string& height) {
    const std::string xName = point + " 的纵坐标 X" + letter;
    const std::string yName = point + " 的横坐标 Y" + letter;
    const std::string azimuthName = point + " 的外方位角 T" + letter;
    CheckNumber(2, xName.c_str());
    CheckNumber(3, yName.c_str());
    CheckAngle(4, azimuthName.c_str());
    // An optional fifth cell: the point's height.
    const std::string heightName = point + " 的高程 H" + letter;
    const bool hasHeight = cells_.size() >= 5 && !cells_[4].text.empty();
    if (hasHeight) CheckNumber(5, heightName.c_str());
    NoMoreCells(5);
    if (hasHeight) height = std::move(cells_[4].text);
    x = std::move(cells_[1].text);
    y = std::move(cells_[2].text);
    azimuth = std::move(cells_[3].text);
  }

  // A book reads as the paper one: start and end before or after the stations.
  void StartRow() {
    if (JobEndRow(true)) return;
    if (haveStart_) {
      throw Error(lineNumber_, 1, "第二个 start（起始点）行：起始点已在第 " + Count(book_.start_line) +
                                      " 行给出");
    }
    const AngleKind kind = book_.angle_kind;
    book_.angle_kind = AngleKind::kLeft;  // TA is an azimuth, never a right angle
    TakeKnownPoint("起始点 A", "A", book_.xa, book_.ya, book_.ta, book_.heights.start_height);
    book_.angle_kind = kind;
    haveStart_ = true;
    book_.start_line = lineNumber_;
  }

  void EndRow() {
    if (JobEndRow(false)) return;
    if (haveEnd_) {
      throw Error(lineNumber_, 1, "第二个 end（闭合点）行：闭合点已在第 " + Count(book_.end_line) +
                                      " 行给出");
    }
    const AngleKind kind = book_.angle_kind;
    book_.angle_kind = AngleKind::kLeft;
    TakeKnownPoint("闭合点 B", "B", book_.xb, book_.yb, book_.tb, book_.heights.end_height);
    book_.angle_kind = kind;
    haveEnd_ = true;
    book_.end_line = lineNumber_;
  }

  // angle,left | angle,right (角,左角 | 角,右角): which angle the stations hold.
  void AngleRow() {
    if (angleLine_ != 0) {
      throw Error(lineNumber_, 1, "第二个 angle（角）行：观测角的种类已在第 " + Count(angleLine_) +
                                      " 行给出");
    }
    if (!book_.stations.empty()) {
      throw Error(lineNumber_, 1, "angle（角）行应在测站行之前：第 " + Count(book_.stations.front().line) +
                                      " 行起的测站已按左角读入");
    }
    const std::string& kind = Value(2, "观测角的种类（left 或 right，左角或右角）");
    if (kind == "left" || kind == "左角") {
      book_.angle_kind = AngleKind::kLeft;
    } else if (kind == "right" || kind == "右角") {
      book_.angle_kind = AngleKind::kRight;
    } else {
      throw Error(lineNumber_, 2, "观测角的种类应为 left 或 right（左角或右角），却是" + Quote(kind));
    }
    NoMoreCells(2);
    angleLine_ = lineNumber_;
  }

  // A setting, by its row or its comment line: once per book, its value
  // refused in the command line's words.
  void TakeSetting(const Setting& setting, std::string_view text, std::size_t column) {
    for (const BookSetting& b : book_.settings) {
      if (b.setting != &setting) continue;
      throw Error(lineNumber_, 1, "第二个" + std::string(setting.key_zh) + "：已在第 " + Count(b.line) +
                                      " 行给出");
    }
    SheetOptions scratch;
    const std::string problem = ApplySetting(setting, text, scratch);
    if (!problem.empty()) throw Error(lineNumber_, column, std::string(setting.key_zh) + "的值" + problem);
    book_.settings.push_back({&setting, std::string(text), lineNumber_});
  }

  void SettingRow() {
    const Setting& setting = *FindSetting(cells_[0].text);
    const std::string& text = Value(2, std::string(setting.key_zh).c_str());
    NoMoreCells(2);
    TakeSetting(setting, text, 2);
  }

  // traverse-book keeps the settings in comment lines above the stations;
  // below them a comment is a station's own.
  void CommentLine(std::string_view comment) {
    if (!book_.stations.empty()) return;
    for (const Setting& setting : Settings()) {
      if (setting.comment_mark.empty() || comment.substr(0, setting.comment_mark.size()) != setting.comment_mark) {
        continue;
      }
      std::string_view value = comment.substr(setting.comment_mark.size());
      while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
      while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
      TakeSetting(setting, value, 1);
      return;
    }
  }

  void StationRow() {
    if (traverse_ != nullptr) {
      JobStationRow();
      return;
    }
    // A kind column filled down past B in a spreadsheet: the row is empty but
    // for its kind, and the fault is here, not at B.
    if (std::all_of(cells_.begin() + 1, cells_.end(), [](const Cell& c) { return c.text.empty() && !c.quoted; })) {
      throw Error(lineNumber_, 2, "缺少点号：这一行只有种类" + Quote(cells_[0].text) +
                                      "，其余都是空白（电子表格里种类一列是否向下填充过了头？）");
    }
    if (book_.stations.size() == kMaxPointCount + 1) {
      throw Error(lineNumber_, 1, "测站行超过 " + Count(kMaxPointCount + 1) +
                                      " 行：N 为测站行数减一，最多 " + Count(kMaxPointCount));
    }
    // The previous station now leads somewhere: it needs its side.
    // Unless trig rows give it: checked when the whole book is read.
    if (!book_.stations.empty() && book_.stations.back().side.empty()) {
      book_.heights.sides_from_trig.push_back(book_.stations.size());
    }
    CheckSeparators(2);
    CheckAngle(3, book_.angle_kind == AngleKind::kRight ? "转角（右角）" : "转角");
    const bool hasSide = cells_.size() >= 4 && !cells_[3].text.empty();
    if (hasSide) CheckNumber(4, "边长");
    NoMoreCells(5);
    FieldBookStation station;
    station.name = std::move(cells_[1].text);
    station.angle = std::move(cells_[2].text);
    if (hasSide) station.side = std::move(cells_[3].text);
    if (cells_.size() >= 5) station.remark = std::move(cells_[4].text);
    station.line = lineNumber_;
    book_.stations.push_back(std::move(station));
  }

  // ---- A job's rows: known points, traverses of any form, the header ------

  bool IsJobBook() const { return jobRows_ || topStart_.named || topEnd_.named; }

  // A start or end row of one or two cells names points; a name that reads
  // as a number does so once the book has shown it is a job.
  bool NamesPoints() const {
    std::size_t filled = 0;
    for (std::size_t c = 1; c < cells_.size(); ++c) {
      if (!cells_[c].text.empty() || cells_[c].quoted) filled = c;
    }
    if (filled == 0 || filled > 2) return false;
    return jobRows_ || ReadNumber(cells_[1].text).kind == TextKind::kNotANumber;
  }

  // Start and end rows of a job, or named ones before any traverse row.
  bool JobEndRow(bool start) {
    if (traverse_ == nullptr && !NamesPoints()) return false;
    const char* kind = start ? "start（起始点）" : "end（闭合点）";
    FieldBookEnd& end = traverse_ == nullptr ? (start ? topStart_ : topEnd_)
                                             : (start ? traverse_->start : traverse_->end);
    const bool legacyTaken = traverse_ == nullptr && (start ? haveStart_ : haveEnd_);
    if (end.given || legacyTaken) {
      throw Error(lineNumber_, 1, std::string("第二个 ") + kind + " 行：这条导线的这一行已在第 " +
                                      Count(end.given ? end.line : (start ? book_.start_line : book_.end_line)) +
                                      " 行给出");
    }
    end.given = true;
    end.line = lineNumber_;
    if (NamesPoints()) {
      end.named = true;
      end.name = Value(2, start ? "起始点的点名" : "闭合点的点名");
      CheckSeparators(2);
      if (cells_.size() >= 3) end.sighted = cells_[2].text;
      NoMoreCells(3);
    } else {
      const std::string point = start ? "起始点 A" : "闭合点 B";
      const std::string letter = start ? "A" : "B";
      const std::string xName = point + " 的纵坐标 X" + letter, yName = point + " 的横坐标 Y" + letter;
      const std::string tName = point + " 的外方位角 T" + letter;
      CheckNumber(2, xName.c_str());
      CheckNumber(3, yName.c_str());
      const AngleKind kindOfAngles = book_.angle_kind;
      book_.angle_kind = AngleKind::kLeft;  // an azimuth, never a right angle
      CheckAngle(4, tName.c_str());
      book_.angle_kind = kindOfAngles;
      const bool hasH = cells_.size() >= 5 && !cells_[4].text.empty();
      if (hasH) CheckNumber(5, (point + " 的高程 H").c_str());
      NoMoreCells(5);
      end.x = cells_[1].text;
      end.y = cells_[2].text;
      end.azimuth = cells_[3].text;
      if (hasH) end.h = cells_[4].text;
    }
    if (traverse_ == nullptr) {
      (start ? haveStart_ : haveEnd_) = true;
      (start ? book_.start_line : book_.end_line) = lineNumber_;
    }
    return true;
  }

  // known,NAME,X,Y[,H] (已知点,…).
  void KnownRow() {
    jobRows_ = true;
    FieldBookKnown known;
    known.name = Value(2, "已知点的点名");
    CheckSeparators(2);
    const auto earlier = knownLines_.emplace(known.name, lineNumber_);
    if (!earlier.second) {
      throw Error(lineNumber_, 2, "已知点" + Quote(known.name) + "重复：已在第 " + Count(earlier.first->second) + " 行给出");
    }
    CheckNumber(3, "已知点的纵坐标 X");
    CheckNumber(4, "已知点的横坐标 Y");
    const bool hasH = cells_.size() >= 5 && !cells_[4].text.empty();
    if (hasH) CheckNumber(5, "已知点的高程 H");
    NoMoreCells(5);
    known.x = cells_[2].text;
    known.y = cells_[3].text;
    if (hasH) known.h = cells_[4].text;
    known.line = lineNumber_;
    book_.known.push_back(std::move(known));
  }

  // traverse,FORM[,TITLE] (导线,形式[,名称]): the rows after it are its own.
  void TraverseRow() {
    if (book_.traverses.empty()) {
      const std::size_t earlier = !book_.stations.empty() ? book_.stations.front().line
                                  : haveStart_            ? book_.start_line
                                  : haveEnd_              ? book_.end_line
                                                          : 0;
      if (earlier != 0) {
        throw Error(lineNumber_, 1, "第 " + Count(earlier) +
                                        " 行的起始点、闭合点或测站行写在了第一个 traverse（导线）行之前："
                                        "有 traverse 行的记录簿，每条导线的行都写在它的 traverse 行之后");
      }
    }
    jobRows_ = true;
    const std::string& keyword = Value(2, "导线的形式");
    const FormName* form = FormOfKeyword(keyword);
    if (form == nullptr) {
      throw Error(lineNumber_, 2, "导线的形式应为 connecting、closed、start-oriented、unoriented 或 open"
                                  "（附合、闭合、单定向、无定向、支导线），却是" + Quote(keyword));
    }
    NoMoreCells(3);
    FieldBookTraverse t;
    t.form = form->form;
    if (cells_.size() >= 3) t.title = cells_[2].text;
    t.line = lineNumber_;
    book_.traverses.push_back(std::move(t));
    traverse_ = &book_.traverses.back();
  }

  void HeaderRow() {
    const HeaderKey* key = HeaderKeyOf(cells_[0].text);
    for (const FieldBookHeader& h : book_.header) {
      if (h.label == key->label) {
        throw Error(lineNumber_, 1, std::string("第二个") + key->label + "行：已在第 " + Count(h.line) + " 行给出");
      }
    }
    const std::string& value = Value(2, key->label);
    NoMoreCells(2);
    book_.header.push_back({key->keyword, key->label, value, lineNumber_});
  }

  // A station of a job's traverse: as today's, but the angle cell may be
  // empty (where the form has none: checked when the traverse is complete).
  void JobStationRow() {
    if (std::all_of(cells_.begin() + 1, cells_.end(), [](const Cell& c) { return c.text.empty() && !c.quoted; })) {
      throw Error(lineNumber_, 2, "缺少点号：这一行只有种类" + Quote(cells_[0].text));
    }
    if (++jobStations_ > kMaxPointCount + 1) {
      throw Error(lineNumber_, 1, "测站行超过 " + Count(kMaxPointCount + 1) + " 行");
    }
    std::vector<FieldBookStation>& stations = traverse_->stations;
    if (!stations.empty() && stations.back().side.empty()) {
      throw Error(stations.back().line, 4, "缺少边长：测站 " + Quote(stations.back().name) +
                                               " 之后还有测站，应给出到下一测站的边长（米）");
    }
    Value(2, "点号");
    CheckSeparators(2);
    const bool hasAngle = cells_.size() >= 3 && !cells_[2].text.empty();
    if (hasAngle) CheckAngle(3, book_.angle_kind == AngleKind::kRight ? "转角（右角）" : "转角");
    const bool hasSide = cells_.size() >= 4 && !cells_[3].text.empty();
    if (hasSide) CheckNumber(4, "边长");
    NoMoreCells(5);
    FieldBookStation station;
    station.name = std::move(cells_[1].text);
    if (hasAngle) station.angle = std::move(cells_[2].text);
    if (hasSide) station.side = std::move(cells_[3].text);
    if (cells_.size() >= 5) station.remark = std::move(cells_[4].text);
    station.line = lineNumber_;
    stations.push_back(std::move(station));
  }

  FieldBook FinishJob() {
    if (book_.traverses.empty()) {
      // Today's rows with named points: one connecting traverse.
      FieldBookTraverse t;
      t.start = topStart_.given ? topStart_ : Numeric(book_.xa, book_.ya, book_.ta, book_.start_line, haveStart_);
      t.end = topEnd_.given ? topEnd_ : Numeric(book_.xb, book_.yb, book_.tb, book_.end_line, haveEnd_);
      t.stations = std::move(book_.stations);
      book_.stations.clear();
      book_.traverses.push_back(std::move(t));
    }
    for (const FieldBookTraverse& t : book_.traverses) CheckTraverse(t);
    book_.source = source_;
    book_.encoding = std::string(lines_.Encoding());
    return std::move(book_);
  }

  static FieldBookEnd Numeric(const std::string& x, const std::string& y, const std::string& t,
                              std::size_t line, bool given) {
    FieldBookEnd end;
    end.given = given;
    end.x = x;
    end.y = y;
    end.azimuth = t;
    end.line = line;
    return end;
  }

  // What a form needs, and nothing another form needs: a book that gives
  // another form's data is refused at that row.
  void CheckTraverse(const FieldBookTraverse& t) const {
    const FormName& form = NameOf(t.form);
    const std::string what = std::string(form.chinese) + "导线" + (t.title.empty() ? "" : Quote(t.title));
    const std::size_t at = t.line;
    if (!t.start.given) throw Error(at, 1, what + "缺少 start（起始点）行");
    const bool oriented = t.form != TraverseForm::kUnoriented;
    if (t.start.named && oriented && t.start.sighted.empty()) {
      throw Error(t.start.line, 3, what + "的起始点要有后视点（start,点名,后视点名），由坐标反算 Ta");
    }
    if (t.start.named && !oriented && !t.start.sighted.empty()) {
      throw Error(t.start.line, 3, "无定向导线的起点没有后视方向，这一格应为空");
    }
    if (!t.start.named && !oriented) throw Error(t.start.line, 2, "无定向导线的起点应写已知点的点名（start,点名）");
    switch (t.form) {
      case TraverseForm::kConnecting:
        if (!t.end.given) throw Error(at, 1, what + "缺少 end（闭合点）行");
        if (t.end.named && t.end.sighted.empty()) {
          throw Error(t.end.line, 3, what + "的闭合点要有前视点（end,点名,前视点名）；没有前视方向的是单定向导线（traverse,start-oriented）");
        }
        break;
      case TraverseForm::kClosed:
        if (t.end.given && (!t.end.named || !t.start.named || t.end.name != t.start.name || !t.end.sighted.empty())) {
          throw Error(t.end.line, 2, "闭合导线回到起始点，不要另给闭合点（end 行可以省去）");
        }
        break;
      case TraverseForm::kStartOriented:
      case TraverseForm::kUnoriented:
        if (!t.end.given) throw Error(at, 1, what + "缺少 end（闭合点）行：应为 end,已知点名");
        if (!t.end.named) throw Error(t.end.line, 2, what + "的闭合点应写已知点的点名（end,点名），不带方位角");
        if (!t.end.sighted.empty()) {
          throw Error(t.end.line, 3, what + "的闭合点没有前视方向，这一格应为空；有前视方向的是附合导线（traverse,connecting）");
        }
        break;
      case TraverseForm::kOpen:
        if (t.end.given) throw Error(t.end.line, 1, "支导线没有闭合点：最后一个测站就是终点，请删去 end 行");
        break;
    }
    const std::size_t minimum = t.form == TraverseForm::kClosed ? 4 : 2;
    if (t.stations.size() < minimum) {
      throw Error(at, 1, what + "的测站行只有 " + Count(t.stations.size()) + " 行，至少要有 " + Count(minimum) + " 行");
    }
    const FieldBookStation& first = t.stations.front();
    const FieldBookStation& last = t.stations.back();
    if (!last.side.empty()) {
      throw Error(last.line, 4, "最后一个测站" + Quote(last.name) + "之后没有边，边长应为空，却是" + Quote(last.side));
    }
    if (t.start.named && first.name != t.start.name) {
      throw Error(first.line, 2, "第一个测站应是起始点" + Quote(t.start.name) + "，却是" + Quote(first.name));
    }
    if (t.form == TraverseForm::kClosed && last.name != first.name) {
      throw Error(last.line, 2, "闭合导线应回到起始点" + Quote(first.name) + "：最后一个测站却是" + Quote(last.name));
    }
    if (t.end.named && t.form != TraverseForm::kClosed && last.name != t.end.name) {
      throw Error(last.line, 2, "最后一个测站应是闭合点" + Quote(t.end.name) + "，却是" + Quote(last.name));
    }
    const std::size_t sides = t.stations.size() - 1;
    for (std::size_t i = 0; i <= sides; ++i) {
      const FieldBookStation& s = t.stations[i];
      const bool needed = HasAngle(t.form, i, sides);
      if (needed && s.angle.empty()) throw Error(s.line, 3, "缺少转角");
      if (!needed && !s.angle.empty()) {
        throw Error(s.line, 3, what + "在" + Quote(s.name) + "没有观测转角，这一格应为空" +
                                   (t.form == TraverseForm::kStartOriented || t.form == TraverseForm::kOpen
                                        ? std::string("（有闭合方向的是附合导线）")
                                        : std::string()));
      }
    }
  }

  FieldBookTraverse* traverse_ = nullptr;  // the traverse the rows now go to
  bool jobRows_ = false;                   // a known or traverse row was seen
  FieldBookEnd topStart_, topEnd_;         // named rows before any traverse row
  std::size_t jobStations_ = 0;
  std::unordered_map<std::string, std::size_t> knownLines_;  // name → line

  // ---- Height rows (book/height_rows.h) ----

  void HeightRow() {
    if (std::optional<HeightRowProblem> p = TakeHeightRow(cells_, lineNumber_, book_.heights)) {
      if (p->column > 1) CheckSeparators(p->column);
      throw Error(lineNumber_, p->column, p->message);
    }
  }

  // A station row with an empty SIDE takes the mean horizontal distance of
  // the trig rows between its two points.
  void SidesFromTrig() {
    for (std::size_t k : book_.heights.sides_from_trig) {
      FieldBookStation& from = book_.stations[k - 1];
      std::optional<double> d;
      try {
        d = TrigHorizontalMean(book_.heights, from.name, book_.stations[k].name);
      } catch (const RunFailure& e) {
        throw Error(from.line, 4, std::string("边长取自三角高程观测，但") + e.reason());
      }
      if (!d) {
        throw Error(from.line, 4,
                    "缺少边长：测站 " + Quote(from.name) +
                        " 之后还有测站，应给出到下一测站的边长（米）");
      }
      from.side = GeneralText(*d);
    }
  }

  std::string source_;
  LineSource lines_;
  const ReadProgress& progress_;
  std::size_t reported_ = 0;
  std::size_t lineNumber_ = 0;
  bool haveSeparator_ = false;
  Separator separator_ = Separator::kComma;
  std::size_t separatorLine_ = 0;
  std::vector<Cell> cells_;
  FieldBook book_;
  bool haveStart_ = false, haveEnd_ = false;
  std::size_t angleLine_ = 0;
};

}  // namespace

std::string NumberProblem(std::string_view text, const std::string& what) {
  if (PlainDecimal(text)) return {};
  const NumberReading reading = ReadNumber(text);
  if (reading.kind == TextKind::kNotANumber) return SpacedAfterLatin(what) + "应为数，却是" + Quote(text);
  if (reading.kind == TextKind::kOutOfRange) return what + Quote(text) + "超出了双精度数的范围";
  return {};
}

std::string AngleProblem(std::string_view typed, const std::string& what) {
  if (PlainDecimal(typed)) return {};
  // What the reader takes, a cell's check takes: 45°30′00″ as 45.3000.
  const std::string packed = PackedAngleText(typed);
  const std::string_view text = packed;
  if (PlainDecimal(text)) return {};
  try {
    ToDecimalDegrees(text, what);
  } catch (const RunFailure&) {
    std::string problem = NumberProblem(text, what);
    if (!problem.empty()) return problem;
    return what + Quote(text) + "换算为度时超出了双精度数的范围（应为 DDD.MMSS 形式的角度）";
  }
  return {};
}

const std::vector<HeaderKey>& HeaderKeys() {
  static const std::vector<HeaderKey> keys = {
      {"project", "工程名称"}, {"date", "日期"},       {"instrument", "仪器"},
      {"observer", "观测者"},  {"recorder", "记录者"}, {"calculator", "计算者"},
      {"checker", "检查者"},
  };
  return keys;
}

FieldBook ReadFieldBook(std::istream& in, std::string_view file_name, const ReadProgress& progress,
                        std::size_t size_bytes, std::string_view encoding) {
  auto reader = std::make_unique<Reader>(in, file_name, progress, size_bytes, encoding);
  return reader->Read();
}

}  // namespace traverse
