#include "base/float_chars.h"  // std::to_chars of doubles, also under Emscripten
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <string_view>

#include "base/number_text.h"
#include "base/run_failure.h"
#include "book/field_book.h"

namespace traverse {
namespace {

// A side longer than this is taken for a slip (a digit too many, millimetres
// for metres): a traverse's sides are some tens of metres to a few kilometres.
constexpr double kLongestSideM = 10000;
// fβ of a true traverse is seconds to a few minutes; an azimuth taken the
// wrong way adds 180° to it. One degree keeps the two apart.
constexpr double kReversedToleranceDeg = 1;
constexpr long long kSecondsIn360 = 360 * 3600;

std::string Count(std::size_t k) { return GeneralText(static_cast<double>(k)); }

// DDD.MMSS split into its digits: "150.20155" → 150, 20, 15, "5".
struct PackedAngle {
  bool negative = false;
  std::string degrees;   // digits, "0" when none were written
  int minutes = 0;       // the two digits after the point
  int seconds = 0;       // the two after those
  std::string fraction;  // the rest: decimals of the second
};

// The digits the window reads from `text`: the text itself when it is a
// plain decimal, else the shortest decimal of the number it reads as. false
// for a text that is no number.
bool Packed(std::string_view text, PackedAngle& out) {
  std::string plain;
  std::size_t i = 0;
  bool plainDecimal = !text.empty();
  bool point = false;
  for (std::size_t k = (text.size() > 0 && (text[0] == '-' || text[0] == '+')) ? 1 : 0; k < text.size(); ++k) {
    if (text[k] == '.' && !point) {
      point = true;
    } else if (text[k] < '0' || text[k] > '9') {
      plainDecimal = false;
    }
  }
  if (text == "." || text == "-" || text == "+" || text == "-." || text == "+.") plainDecimal = false;
  if (plainDecimal) {
    plain = std::string(text);
  } else {
    const NumberReading reading = ReadNumber(text);
    if (reading.kind != TextKind::kNumber) return false;
    char buffer[400];
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, reading.value, std::chars_format::fixed);
    plain.assign(buffer, r.ptr);
  }
  out = PackedAngle();
  if (plain[0] == '-' || plain[0] == '+') {
    out.negative = plain[0] == '-';
    i = 1;
  }
  const std::size_t dot = plain.find('.', i);
  out.degrees = plain.substr(i, dot == std::string::npos ? std::string::npos : dot - i);
  out.degrees.erase(0, std::min(out.degrees.find_first_not_of('0'), out.degrees.size()));
  if (out.degrees.empty()) out.degrees = "0";
  std::string decimals = dot == std::string::npos ? std::string() : plain.substr(dot + 1);
  if (decimals.size() < 4) decimals.append(4 - decimals.size(), '0');
  out.minutes = (decimals[0] - '0') * 10 + (decimals[1] - '0');
  out.seconds = (decimals[2] - '0') * 10 + (decimals[3] - '0');
  out.fraction = decimals.substr(4);
  return true;
}

std::string TwoDigits(long long v) {
  return std::string(1, static_cast<char>('0' + v / 10)) + static_cast<char>('0' + v % 10);
}

const char* RowName(FieldBookRow row) {
  switch (row) {
    case FieldBookRow::kStart: return "start（起始点）行";
    case FieldBookRow::kEnd: return "end（闭合点）行";
    case FieldBookRow::kStation: break;
  }
  return "测站行";
}

const char* CellName(FieldBookCell cell) {
  switch (cell) {
    case FieldBookCell::kName: return "点号";
    case FieldBookCell::kAngle: return "转角";
    case FieldBookCell::kSide: return "边长";
    case FieldBookCell::kX: return "纵坐标";
    case FieldBookCell::kY: return "横坐标";
    case FieldBookCell::kAzimuth: break;
  }
  return "外方位角";
}

// Minutes and seconds below 60, the angle below 360°.
void CheckAngleText(const std::string& text, const std::string& what, FieldBookRow row,
                    std::size_t station, FieldBookCell cell, std::vector<FieldBookWarning>& out) {
  PackedAngle a;
  if (!Packed(text, a)) return;
  // |x| ≥ 360 exactly when its whole degrees are.
  const bool large = a.degrees.size() > 3 || std::stoi(a.degrees) >= 360;
  if (a.minutes < 60 && a.seconds < 60 && !large) return;  // a million good angles build no text
  const std::string quoted = what + QuoteTyped(text);
  if (a.minutes >= 60) {
    out.push_back({row, station, cell, quoted + "的分是 " + TwoDigits(a.minutes) + "，分应小于 60（DDD.MMSS：度、两位分、两位秒）"});
  }
  if (a.seconds >= 60) {
    out.push_back({row, station, cell, quoted + "的秒是 " + TwoDigits(a.seconds) + "，秒应小于 60（DDD.MMSS：度、两位分、两位秒）"});
  }
  if (large) {
    out.push_back({row, station, cell, quoted + "不小于 360°"});
  }
}

// The first station of each name, by open addressing over the stations'
// indices: no allocation per name (a node per name cost a book of a million
// stations a tenth of its whole run).
class FirstOfName {
 public:
  explicit FirstOfName(const std::vector<FieldBookStation>& stations) : stations_(stations) {
    std::size_t size = 16;
    while (size < 2 * stations.size()) size *= 2;
    slots_.assign(size, kEmpty);
  }
  // The first station with station k's name: k itself when it is the first.
  std::size_t Of(std::size_t k) {
    const std::string& name = stations_[k].name;
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = std::hash<std::string_view>()(name) & mask;; i = (i + 1) & mask) {
      if (slots_[i] == kEmpty) {
        slots_[i] = static_cast<std::uint32_t>(k);
        return k;
      }
      if (stations_[slots_[i]].name == name) return slots_[i];
    }
  }

 private:
  static constexpr std::uint32_t kEmpty = std::numeric_limits<std::uint32_t>::max();
  const std::vector<FieldBookStation>& stations_;
  std::vector<std::uint32_t> slots_;
};

}  // namespace

std::size_t ColumnOf(FieldBookCell cell) {
  switch (cell) {
    case FieldBookCell::kName:
    case FieldBookCell::kX: return 2;
    case FieldBookCell::kAngle:
    case FieldBookCell::kY: return 3;
    case FieldBookCell::kSide:
    case FieldBookCell::kAzimuth: break;
  }
  return 4;
}

std::vector<FieldBookWarning> CheckFieldBook(const FieldBook& book) {
  std::vector<FieldBookWarning> out;
  CheckAngleText(book.ta, "起始点 A 的外方位角 TA", FieldBookRow::kStart, 0, FieldBookCell::kAzimuth, out);
  CheckAngleText(book.tb, "闭合点 B 的外方位角 TB", FieldBookRow::kEnd, 0, FieldBookCell::kAzimuth, out);
  const char* angle = book.angle_kind == AngleKind::kRight ? "转角（右角）" : "转角";
  FirstOfName names(book.stations);
  for (std::size_t k = 0; k < book.stations.size(); ++k) {
    const FieldBookStation& s = book.stations[k];
    if (!s.name.empty()) {
      const std::size_t earlier = names.Of(k);
      if (earlier != k) {
        const FieldBookStation& first = book.stations[earlier];
        out.push_back({FieldBookRow::kStation, k, FieldBookCell::kName,
                       "点号" + QuoteName(s.name) + "用了两次，第一次在" +
                           (first.line > 0 ? "第 " + Count(first.line) + " 行" : "测站 " + Count(earlier + 1))});
      }
    }
    CheckAngleText(s.angle, angle, FieldBookRow::kStation, k, FieldBookCell::kAngle, out);
    if (s.side.empty()) continue;
    const NumberReading side = ReadNumber(s.side);
    if (side.kind != TextKind::kNumber || (side.value > 0 && side.value <= kLongestSideM)) continue;
    const std::string quoted = "边长" + QuoteTyped(s.side);
    if (side.value == 0) {
      out.push_back({FieldBookRow::kStation, k, FieldBookCell::kSide, quoted + "为零"});
    } else if (side.value < 0) {
      out.push_back({FieldBookRow::kStation, k, FieldBookCell::kSide, quoted + "是负数"});
    } else if (side.value > kLongestSideM) {
      out.push_back({FieldBookRow::kStation, k, FieldBookCell::kSide,
                     quoted + "超过 10 千米：是否多打了一位，或把毫米当成了米"});
    }
  }
  return out;
}

std::vector<FieldBookWarning> CheckAngleClosure(double fb_sec) {
  const double size = std::fabs(fb_sec) / 3600;
  for (const double near : {180.0, 360.0}) {
    if (std::fabs(size - near) <= kReversedToleranceDeg) {
      return {{FieldBookRow::kEnd, 0, FieldBookCell::kAzimuth,
               "角度闭合差 fβ 的大小接近 " + GeneralText(near) +
                   "°：TA 或 TB 多半取了反方向（TA 是 A 指向其后视点的方位角，TB 是 B 指向其前视点的方位角）"}};
    }
  }
  return {};
}

std::string PlacedWarning(const FieldBook& book, const FieldBookWarning& warning) {
  std::size_t line = 0;
  switch (warning.row) {
    case FieldBookRow::kStart: line = book.start_line; break;
    case FieldBookRow::kEnd: line = book.end_line; break;
    case FieldBookRow::kStation:
      if (warning.station < book.stations.size()) line = book.stations[warning.station].line;
      break;
  }
  if (!book.source.empty() && line > 0) {
    return FieldBookErrorAt(book.source, line, ColumnOf(warning.cell), warning.message).what();
  }
  std::string where = RowName(warning.row);
  if (warning.row == FieldBookRow::kStation) where = "测站 " + Count(warning.station + 1) + " ";
  return where + "的" + CellName(warning.cell) + "：" + warning.message + "。";
}

std::string LeftAngleOfRight(std::string_view right) {
  PackedAngle a;
  if (!Packed(right, a)) return std::string(right);
  if (a.degrees.size() > 12 || std::stod(a.degrees) >= kMaxRightAngle) {
    throw FieldBookError("右角" + QuoteTyped(right) + "太大，无法换算为左角。");
  }
  const long long whole = std::stoll(a.degrees) * 3600 + a.minutes * 60 + a.seconds;
  const bool fraction = a.fraction.find_first_not_of('0') != std::string::npos;
  long long left = 0;
  std::string decimals = a.fraction;
  bool negative = false;
  if (a.negative) {
    left = kSecondsIn360 + whole;
  } else if (whole < kSecondsIn360 || (whole == kSecondsIn360 && !fraction)) {
    left = kSecondsIn360 - whole;
    if (fraction) {
      // 1 − 0.F, digit by digit: the nines' complement plus one.
      --left;
      for (char& d : decimals) d = static_cast<char>('9' - (d - '0'));
      for (std::size_t k = decimals.size(); k-- > 0;) {
        if (decimals[k] == '9') {
          decimals[k] = '0';
        } else {
          ++decimals[k];
          break;
        }
      }
    }
  } else {
    negative = true;
    left = whole - kSecondsIn360;
  }
  return (negative ? "-" : "") + std::to_string(left / 3600) + "." + TwoDigits(left / 60 % 60) +
         TwoDigits(left % 60) + decimals;
}

}  // namespace traverse
