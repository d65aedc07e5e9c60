#include "book/field_book.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "adjust/angle_conversion.h"
#include "adjust/traverse_record.h"
#include "base/number_text.h"
#include "base/run_failure.h"
#include "base/utf8.h"
#include "book/large_arrays.h"

namespace traverse {
namespace {

enum class RowKind { kStart, kEnd, kStation };

struct Cell {
  std::string text;
  bool quoted = false;
};

std::string Count(std::size_t k) { return GeneralText(static_cast<double>(k)); }

// At most 40 characters of a cell, so that a huge field gives a short message.
std::string Quote(std::string_view text) {
  return text.empty() ? std::string("空白") : QuoteTyped(text);
}

// "U+FFFE": how a character without a face is named in a message.
std::string CodePointName(char32_t c) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string digits;
  for (; c != 0 || digits.size() < 4; c >>= 4) digits.insert(digits.begin(), kHex[c & 0xF]);
  return "U+" + digits;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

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

class Reader {
 public:
  Reader(std::istream& in, std::string_view file_name, const ReadProgress& progress,
         std::size_t size_bytes)
      : in_(in), progress_(progress) {
    file_ = file_name == "-" ? std::string("标准输入") : "文件 " + std::string(file_name);
    // The shortest station row, "station,P,1,1", takes 14 bytes; address
    // space reserved beyond the rows read is never touched.
    if (size_bytes > 0) {
      ReserveLarge(book_.stations, std::min(size_bytes / 14 + 1, kMaxPointCount + 1));
    }
  }

  FieldBook Read() {
    std::string line;
    while (NextLine(line)) ParseLine(line);
    if (!haveStart_) throw Error(0, 0, "没有 start（起始点）行：应为 start,XA,YA,TA");
    if (!haveEnd_) throw Error(0, 0, "没有 end（闭合点）行：应为 end,XB,YB,TB");
    if (book_.stations.size() < 2) {
      throw Error(0, 0, "测站行只有 " + Count(book_.stations.size()) +
                            " 行：至少要有 A 和 B 两个测站（N 为测站行数减一，1 到 " +
                            Count(kMaxPointCount) + "）");
    }
    const FieldBookStation& last = book_.stations.back();
    if (!last.side.empty()) {
      throw Error(lastStationLine_, 4,
                  "最后一个测站（闭合点 B）" + Quote(last.name) + " 之后没有边，边长应为空，却是" +
                      Quote(last.side));
    }
    return std::move(book_);
  }

 private:
  FieldBookError Error(std::size_t line, std::size_t column, const std::string& what) const {
    std::string where = file_;
    if (line > 0) where += " 第 " + Count(line) + " 行";
    if (column > 0) where += "第 " + Count(column) + " 列";
    return FieldBookError(where + "：" + what + "。");
  }

  // One physical line without its end; false at the end of the input.
  bool NextLine(std::string& line) {
    line.clear();
    bool any = false;
    for (;;) {
      if (pos_ == end_) {
        if (!Fill()) return any;
      }
      any = true;
      const char* start = buffer_ + pos_;
      const void* nl = std::memchr(start, '\n', end_ - pos_);
      const std::size_t take = nl ? static_cast<const char*>(nl) - start : end_ - pos_;
      if (line.size() + take > kMaxLineBytes) {
        throw Error(lineNumber_ + 1, 0,
                    "这一行超过 " + Count(kMaxLineBytes) + " 字节，不是外业记录簿的一行");
      }
      line.append(start, take);
      pos_ += take;
      if (nl) {
        ++pos_;
        break;
      }
    }
    ++lineNumber_;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (lineNumber_ == 1 && line.compare(0, 3, "\xEF\xBB\xBF") == 0) line.erase(0, 3);
    return true;
  }

  bool Fill() {
    if (!in_) return false;
    in_.read(buffer_, sizeof buffer_);
    const std::size_t got = static_cast<std::size_t>(in_.gcount());
    if (in_.bad()) throw Error(0, 0, "读取失败");
    pos_ = 0;
    end_ = got;
    bytes_ += got;
    if (bytes_ > kMaxFieldBookBytes) {
      throw Error(lineNumber_ + 1, 0,
                  "外业记录簿超过 " + Count(kMaxFieldBookBytes >> 20) +
                      " MB：一百万个测站的记录簿也只有约 40 MB，这不是外业记录簿");
    }
    if (progress_ && bytes_ - reported_ >= (1u << 20)) {
      reported_ = bytes_;
      progress_(bytes_, book_.stations.size());
    }
    return got > 0;
  }

  // Fills cells in place: their strings keep their storage from line to line.
  void SplitCells(const std::string& line, std::vector<Cell>& cells) {
    std::size_t count = 0;
    std::size_t i = 0;
    for (;;) {
      if (count == cells.size()) cells.emplace_back();
      Cell& cell = cells[count];
      cell.text.clear();
      cell.quoted = false;
      std::size_t j = i;
      while (j < line.size() && IsBlank(line[j]) && line[j] != separator_) ++j;
      if (j < line.size() && line[j] == '"') {
        cell.quoted = true;
        ++j;
        for (;;) {
          if (j >= line.size()) {
            throw Error(lineNumber_, count + 1, "引号没有闭合（引号内的名字不能换行）");
          }
          if (line[j] == '"') {
            if (j + 1 < line.size() && line[j + 1] == '"') {
              cell.text += '"';
              j += 2;
              continue;
            }
            ++j;
            break;
          }
          cell.text += line[j++];
        }
        while (j < line.size() && IsBlank(line[j]) && line[j] != separator_) ++j;
        if (j < line.size() && line[j] != separator_) {
          throw Error(lineNumber_, count + 1, "右引号之后应为分隔符或行尾");
        }
      } else {
        const std::size_t sep = line.find(separator_, i);
        const std::size_t stop = sep == std::string::npos ? line.size() : sep;
        std::size_t b = i, e = stop;
        while (b < e && IsBlank(line[b])) ++b;
        while (e > b && IsBlank(line[e - 1])) --e;
        cell.text.assign(line, b, e - b);
        j = stop;
      }
      ++count;
      if (j >= line.size()) break;
      i = j + 1;  // past the separator
    }
    cells.resize(count);
  }

  void ParseLine(const std::string& line) {
    std::size_t first = 0;
    while (first < line.size() && IsBlank(line[first])) ++first;
    if (first == line.size() || line[first] == '#') return;
    if (!ValidUtf8(line)) throw Error(lineNumber_, 0, "不是有效的 UTF-8 文本");
    for (std::size_t i = 0; i < line.size();) {
      const Utf8Char u = DecodeUtf8(line, i);
      if ((u.code_point < 0x20 && u.code_point != '\t') || u.code_point == 0x7F) {
        throw Error(lineNumber_, 0, "含有控制字符（代码 " + Count(u.code_point) + "）");
      }
      if (IsNoncharacter(u.code_point)) throw Error(lineNumber_, 0, "含有非字符 " + CodePointName(u.code_point));
      i += u.length;
    }
    if (separator_ == 0) separator_ = line.find('\t') != std::string::npos ? '\t' : ',';
    SplitCells(line, cells_);
    ParseRow();
  }

  RowKind KindOf(const Cell& cell) const {
    const std::string& t = cell.text;
    if (t == "start" || t == "起始点") return RowKind::kStart;
    if (t == "end" || t == "闭合点") return RowKind::kEnd;
    if (t == "station" || t == "测站") return RowKind::kStation;
    throw Error(lineNumber_, 1,
                "行的种类应为 start、end 或 station（起始点、闭合点、测站），却是" + Quote(t));
  }

  const std::string& Value(std::size_t column, const char* what) {
    if (column > cells_.size() || (cells_[column - 1].text.empty() && !cells_[column - 1].quoted)) {
      throw Error(lineNumber_, column, std::string("缺少") + what);
    }
    return cells_[column - 1].text;
  }

  void CheckNumber(std::size_t column, const char* what) {
    const std::string problem = NumberProblem(Value(column, what), what);
    if (!problem.empty()) throw Error(lineNumber_, column, problem);
  }

  void CheckAngle(std::size_t column, const char* what) {
    const std::string problem = AngleProblem(Value(column, what), what);
    if (!problem.empty()) throw Error(lineNumber_, column, problem);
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
                      std::string& y, std::string& azimuth) {
    const std::string xName = point + " 的纵座标 X" + letter;
    const std::string yName = point + " 的横座标 Y" + letter;
    const std::string azimuthName = point + " 的外方位角 T" + letter;
    CheckNumber(2, xName.c_str());
    CheckNumber(3, yName.c_str());
    CheckAngle(4, azimuthName.c_str());
    NoMoreCells(4);
    x = std::move(cells_[1].text);
    y = std::move(cells_[2].text);
    azimuth = std::move(cells_[3].text);
  }

  void ParseRow() {
    switch (KindOf(cells_[0])) {
      case RowKind::kStart:
        if (haveStart_) {
          throw Error(lineNumber_, 1, "第二个 start（起始点）行：起始点已在第 " + Count(startLine_) +
                                          " 行给出");
        }
        if (!book_.stations.empty() || haveEnd_) {
          throw Error(lineNumber_, 1, "start（起始点）行应在最前面");
        }
        TakeKnownPoint("起始点 A", "A", book_.xa, book_.ya, book_.ta);
        haveStart_ = true;
        startLine_ = lineNumber_;
        break;
      case RowKind::kEnd:
        if (haveEnd_) {
          throw Error(lineNumber_, 1, "第二个 end（闭合点）行：闭合点已在第 " + Count(endLine_) +
                                          " 行给出");
        }
        if (!haveStart_) throw Error(lineNumber_, 1, "end（闭合点）行之前应先有 start（起始点）行");
        if (!book_.stations.empty()) {
          throw Error(lineNumber_, 1, "end（闭合点）行应在测站行之前");
        }
        TakeKnownPoint("闭合点 B", "B", book_.xb, book_.yb, book_.tb);
        haveEnd_ = true;
        endLine_ = lineNumber_;
        break;
      case RowKind::kStation: {
        if (!haveStart_) throw Error(lineNumber_, 1, "测站行之前应先有 start（起始点）行");
        if (!haveEnd_) throw Error(lineNumber_, 1, "测站行之前应先有 end（闭合点）行");
        if (book_.stations.size() == kMaxPointCount + 1) {
          throw Error(lineNumber_, 1, "测站行超过 " + Count(kMaxPointCount + 1) +
                                          " 行：N 为测站行数减一，最多 " + Count(kMaxPointCount));
        }
        // The previous station now leads somewhere: it needs its side.
        if (!book_.stations.empty() && book_.stations.back().side.empty()) {
          throw Error(lastStationLine_, 4,
                      "缺少边长：测站 " + Quote(book_.stations.back().name) +
                          " 之后还有测站，应给出到下一测站的边长（米）");
        }
        if (cells_.size() < 2) throw Error(lineNumber_, 2, "缺少点号");
        CheckAngle(3, "转角");
        const bool hasSide = cells_.size() >= 4 && !cells_[3].text.empty();
        if (hasSide) CheckNumber(4, "边长");
        NoMoreCells(4);
        FieldBookStation station;
        station.name = std::move(cells_[1].text);
        station.angle = std::move(cells_[2].text);
        if (hasSide) station.side = std::move(cells_[3].text);
        book_.stations.push_back(std::move(station));
        lastStationLine_ = lineNumber_;
        break;
      }
    }
  }

  std::istream& in_;
  const ReadProgress& progress_;
  std::string file_;
  char buffer_[1 << 16];
  std::size_t pos_ = 0, end_ = 0;
  std::size_t bytes_ = 0, reported_ = 0;
  std::size_t lineNumber_ = 0;
  char separator_ = 0;
  std::vector<Cell> cells_;
  FieldBook book_;
  bool haveStart_ = false, haveEnd_ = false;
  std::size_t startLine_ = 0, endLine_ = 0, lastStationLine_ = 0;
};

}  // namespace

std::string NumberProblem(std::string_view text, const std::string& what) {
  if (PlainDecimal(text)) return {};
  const NumberReading reading = ReadNumber(text);
  if (reading.kind == TextKind::kNotANumber) return what + "应为数，却是" + Quote(text);
  if (reading.kind == TextKind::kOutOfRange) return what + Quote(text) + "超出了双精度数的范围";
  return {};
}

std::string AngleProblem(std::string_view text, const std::string& what) {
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

FieldBook ReadFieldBook(std::istream& in, std::string_view file_name, const ReadProgress& progress,
                        std::size_t size_bytes) {
  auto reader = std::make_unique<Reader>(in, file_name, progress, size_bytes);
  return reader->Read();
}

}  // namespace traverse
