#include "book/height_rows.h"

#include <algorithm>
#include <initializer_list>

#include "adjust/angle_conversion.h"
#include "base/number_text.h"
#include "base/run_failure.h"

namespace traverse {
namespace {

enum class Kind { kDh, kTrig, kVertical, kDistance };

std::optional<Kind> KindOfText(std::string_view t) {
  if (t == "dh" || t == "高差") return Kind::kDh;
  if (t == "trig" || t == "三角高程") return Kind::kTrig;
  if (t == "vertical" || t == "竖直角") return Kind::kVertical;
  if (t == "distance" || t == "距离") return Kind::kDistance;
  return std::nullopt;
}

std::string Quote(std::string_view text) {
  return text.empty() ? std::string("空白") : QuoteName(text);
}

using Problem = std::optional<HeightRowProblem>;

// Appends the cells, each its length (seven bits a byte, low first) then its
// bytes; returns where the first begins.
std::size_t Keep(std::string& typed, std::initializer_list<std::string_view> cells) {
  const std::size_t at = typed.size();
  std::size_t bytes = 0;
  for (const std::string_view cell : cells) bytes += cell.size() + (cell.size() < 0x80 ? 1 : 10);
  typed.resize(at + bytes);
  char* out = &typed[at];
  for (const std::string_view cell : cells) {
    std::size_t n = cell.size();
    do {
      *out++ = static_cast<char>((n & 0x7F) | (n > 0x7F ? 0x80 : 0));
      n >>= 7;
    } while (n > 0);
    out = std::copy(cell.begin(), cell.end(), out);
  }
  typed.resize(static_cast<std::size_t>(out - typed.data()));
  return at;
}

double ValueOrUnparsed(std::string_view text, bool& parsed) {
  const NumberReading r = ReadNumber(text);
  if (r.kind != TextKind::kNumber) parsed = false;
  return r.value;
}

Problem Missing(const std::vector<Cell>& cells, std::size_t column, const std::string& what) {
  if (column > cells.size() || (cells[column - 1].text.empty() && !cells[column - 1].quoted)) {
    return HeightRowProblem{column, "缺少" + what};
  }
  return std::nullopt;
}

Problem Extra(const std::vector<Cell>& cells, std::size_t count) {
  for (std::size_t c = count + 1; c <= cells.size(); ++c) {
    if (!cells[c - 1].text.empty() || cells[c - 1].quoted) {
      return HeightRowProblem{c, "多余的一列 " + Quote(cells[c - 1].text) + "：这一行只有 " +
                                     std::to_string(count) + " 列"};
    }
  }
  return std::nullopt;
}

Problem Number(const std::vector<Cell>& cells, std::size_t column, const std::string& what, double& value) {
  if (Problem p = Missing(cells, column, what)) return p;
  const NumberReading r = ReadNumber(cells[column - 1].text);
  value = r.value;
  if (r.kind == TextKind::kNumber) return std::nullopt;
  return HeightRowProblem{column, what + "应为数，却是" + Quote(cells[column - 1].text)};
}

Problem Angle(const std::vector<Cell>& cells, std::size_t column, const std::string& what, double& value) {
  if (Problem p = Missing(cells, column, what)) return p;
  try {
    value = ToDecimalDegrees(cells[column - 1].text, what);
  } catch (const RunFailure&) {
    return HeightRowProblem{column, what + "应为 DDD.MMSS 形式的角度，却是" +
                                        Quote(cells[column - 1].text)};
  }
  return std::nullopt;
}

// FROM and TO of a dh or trig row.
Problem Ends(const std::vector<Cell>& cells) {
  if (Problem p = Missing(cells, 2, "起点点号")) return p;
  if (Problem p = Missing(cells, 3, "终点点号")) return p;
  if (cells[1].text == cells[2].text) {
    return HeightRowProblem{3, "起点与终点是同一点 " + Quote(cells[1].text)};
  }
  return std::nullopt;
}

}  // namespace

std::string_view HeightRows::Typed(std::size_t at, std::size_t cell) const {
  for (;;) {
    std::size_t n = 0;
    for (int shift = 0;; shift += 7) {
      const auto byte = static_cast<unsigned char>(typed[at++]);
      n |= static_cast<std::size_t>(byte & 0x7F) << shift;
      if ((byte & 0x80) == 0) break;
    }
    if (cell == 0) return std::string_view(typed).substr(at, n);
    at += n;
    --cell;
  }
}

void HeightRows::AddDh(std::string_view from, std::string_view to, std::string_view text, std::size_t line) {
  DhRow d;
  d.dh_m = ValueOrUnparsed(text, d.parsed);
  d.typed = Keep(typed, {from, to, text});
  d.line = static_cast<std::uint32_t>(line);
  dh.push_back(d);
}

void HeightRows::AddTrig(std::string_view from, std::string_view to, std::string_view vertical,
                         std::string_view distance, std::string_view instrument, std::string_view target,
                         VerticalMode vertical_as, DistanceMode distance_as, std::size_t line) {
  TrigRow t;
  try {
    t.vertical_deg = ToDecimalDegrees(vertical, "竖直角");
  } catch (const RunFailure&) {
    t.parsed = false;
  }
  t.distance_m = ValueOrUnparsed(distance, t.parsed);
  t.instrument_m = ValueOrUnparsed(instrument, t.parsed);
  t.target_m = ValueOrUnparsed(target, t.parsed);
  t.typed = Keep(typed, {from, to, vertical, distance, instrument, target});
  t.vertical_mode = vertical_as;
  t.distance_mode = distance_as;
  t.line = static_cast<std::uint32_t>(line);
  trig.push_back(t);
}

void HeightRows::Add(const HeightRows& rows, const DhRow& row) {
  DhRow d = row;
  d.typed = Keep(typed, {rows.Typed(row.typed, kHeightFrom), rows.Typed(row.typed, kHeightTo),
                         rows.Typed(row.typed, kHeightDh)});
  dh.push_back(d);
}

void HeightRows::Add(const HeightRows& rows, const TrigRow& row) {
  TrigRow t = row;
  t.typed = Keep(typed, {rows.Typed(row.typed, kHeightFrom), rows.Typed(row.typed, kHeightTo),
                         rows.Typed(row.typed, kTrigVertical), rows.Typed(row.typed, kTrigDistance),
                         rows.Typed(row.typed, kTrigInstrument), rows.Typed(row.typed, kTrigTarget)});
  trig.push_back(t);
}

TrigObservation ObservationOf(const HeightRows& rows, const TrigRow& row) {
  TrigObservation o;
  if (row.parsed) {
    o.vertical_deg = row.vertical_deg;
    o.distance_m = row.distance_m;
    o.instrument_m = row.instrument_m;
    o.target_m = row.target_m;
  } else {
    o.vertical_deg = ToDecimalDegrees(rows.Typed(row.typed, kTrigVertical), "竖直角");
    o.distance_m = NumberOfText(rows.Typed(row.typed, kTrigDistance), "距离");
    o.instrument_m = NumberOfText(rows.Typed(row.typed, kTrigInstrument), "仪器高");
    o.target_m = NumberOfText(rows.Typed(row.typed, kTrigTarget), "觇标高");
  }
  o.vertical = row.vertical_mode;
  o.distance = row.distance_mode;
  return o;
}

double DifferenceOf(const HeightRows& rows, const DhRow& row) {
  return row.parsed ? row.dh_m : NumberOfText(rows.Typed(row.typed, kHeightDh), "高差");
}

std::optional<double> TrigHorizontalMean(const HeightRows& rows, std::string_view a,
                                         std::string_view b) {
  double sum[2] = {0, 0};
  std::size_t count[2] = {0, 0};
  for (const TrigRow& row : rows.trig) {
    const std::string_view from = rows.From(row), to = rows.To(row);
    const bool forward = from == a && to == b;
    if (!forward && !(from == b && to == a)) continue;
    const std::string where = "第 " + std::to_string(row.line) + " 行的三角高程";
    // The horizontal distance does not depend on refraction.
    sum[forward ? 0 : 1] += ComputeTrigHeight(ObservationOf(rows, row), Refraction{}, where).horizontal_m;
    ++count[forward ? 0 : 1];
  }
  if (count[0] == 0 && count[1] == 0) return std::nullopt;
  if (count[0] == 0) return sum[1] / static_cast<double>(count[1]);
  if (count[1] == 0) return sum[0] / static_cast<double>(count[0]);
  return (sum[0] / static_cast<double>(count[0]) + sum[1] / static_cast<double>(count[1])) / 2;
}

bool IsHeightRowKind(std::string_view kind) { return KindOfText(kind).has_value(); }

std::optional<HeightRowProblem> TakeHeightRow(std::vector<Cell>& cells, std::size_t line,
                                              HeightRows& rows) {
  // A scratch book (the book window checks one row at a time) keeps no texts.
  if (!rows.any()) rows.typed.clear();
  // Books list their height rows after the stations, one or two a side: room
  // for twice the lines read so far spares a million rows their copies while
  // the vectors double, and room never written costs no memory (bounded, so
  // that a late first row in a huge book asks for no more than a few hundred MB).
  const std::size_t expected = std::min<std::size_t>(2 * line, std::size_t{1} << 22);
  switch (*KindOfText(cells[0].text)) {
    case Kind::kDh: {
      if (rows.dh.capacity() == 0) {
        rows.dh.reserve(expected);
        rows.typed.reserve(rows.typed.size() + expected * 24);
      }
      DhRow d;
      if (Problem p = Ends(cells)) return p;
      if (Problem p = Number(cells, 4, "高差", d.dh_m)) return p;
      if (Problem p = Extra(cells, 4)) return p;
      d.typed = Keep(rows.typed, {cells[1].text, cells[2].text, cells[3].text});
      d.line = static_cast<std::uint32_t>(line);
      rows.dh.push_back(d);
      return std::nullopt;
    }
    case Kind::kTrig: {
      if (rows.trig.capacity() == 0) {
        rows.trig.reserve(expected);
        rows.typed.reserve(rows.typed.size() + expected * 40);
      }
      TrigRow t;
      if (Problem p = Ends(cells)) return p;
      const bool zenith = rows.vertical_mode == VerticalMode::kZenith;
      if (Problem p = Angle(cells, 4, zenith ? "天顶距" : "竖直角", t.vertical_deg)) return p;
      const bool slope = rows.distance_mode == DistanceMode::kSlope;
      if (Problem p = Number(cells, 5, slope ? "斜距" : "平距", t.distance_m)) return p;
      if (Problem p = Number(cells, 6, "仪器高", t.instrument_m)) return p;
      if (Problem p = Number(cells, 7, "觇标高", t.target_m)) return p;
      if (Problem p = Extra(cells, 7)) return p;
      t.typed = Keep(rows.typed, {cells[1].text, cells[2].text, cells[3].text, cells[4].text, cells[5].text,
                                  cells[6].text});
      t.vertical_mode = rows.vertical_mode;
      t.distance_mode = rows.distance_mode;
      t.line = static_cast<std::uint32_t>(line);
      rows.trig.push_back(t);
      return std::nullopt;
    }
    case Kind::kVertical: {
      if (Problem p = Missing(cells, 2, "竖直角的记法（angle 或 zenith，竖直角或天顶距）")) return p;
      const std::string& t = cells[1].text;
      if (t == "angle" || t == "竖直角") {
        rows.vertical_mode = VerticalMode::kAngle;
      } else if (t == "zenith" || t == "天顶距") {
        rows.vertical_mode = VerticalMode::kZenith;
      } else {
        return HeightRowProblem{2, "竖直角的记法应为 angle 或 zenith（竖直角或天顶距），却是" + Quote(t)};
      }
      return Extra(cells, 2);
    }
    case Kind::kDistance: {
      if (Problem p = Missing(cells, 2, "距离的种类（slope 或 horizontal，斜距或平距）")) return p;
      const std::string& t = cells[1].text;
      if (t == "slope" || t == "斜距") {
        rows.distance_mode = DistanceMode::kSlope;
      } else if (t == "horizontal" || t == "平距") {
        rows.distance_mode = DistanceMode::kHorizontal;
      } else {
        return HeightRowProblem{2, "距离的种类应为 slope 或 horizontal（斜距或平距），却是" + Quote(t)};
      }
      return Extra(cells, 2);
    }
  }
  return std::nullopt;
}

}  // namespace traverse
