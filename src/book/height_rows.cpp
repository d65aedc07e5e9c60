#include "book/height_rows.h"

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

Problem Number(const std::vector<Cell>& cells, std::size_t column, const std::string& what) {
  if (Problem p = Missing(cells, column, what)) return p;
  const NumberReading r = ReadNumber(cells[column - 1].text);
  if (r.kind == TextKind::kNumber) return std::nullopt;
  return HeightRowProblem{column, what + "应为数，却是" + Quote(cells[column - 1].text)};
}

Problem Angle(const std::vector<Cell>& cells, std::size_t column, const std::string& what) {
  if (Problem p = Missing(cells, column, what)) return p;
  try {
    ToDecimalDegrees(cells[column - 1].text, what);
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

TrigObservation ObservationOf(const TrigRow& row) {
  TrigObservation o;
  o.vertical_deg = ToDecimalDegrees(row.vertical, "竖直角");
  o.distance_m = NumberOfText(row.distance, "距离");
  o.instrument_m = NumberOfText(row.instrument, "仪器高");
  o.target_m = NumberOfText(row.target, "觇标高");
  o.vertical = row.vertical_mode;
  o.distance = row.distance_mode;
  return o;
}

std::optional<double> TrigHorizontalMean(const HeightRows& rows, std::string_view a,
                                         std::string_view b) {
  double sum[2] = {0, 0};
  std::size_t count[2] = {0, 0};
  for (const TrigRow& row : rows.trig) {
    const bool forward = row.from == a && row.to == b;
    if (!forward && !(row.from == b && row.to == a)) continue;
    const std::string where = "第 " + std::to_string(row.line) + " 行的三角高程";
    // The horizontal distance does not depend on refraction.
    sum[forward ? 0 : 1] += ComputeTrigHeight(ObservationOf(row), Refraction{}, where).horizontal_m;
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
  switch (*KindOfText(cells[0].text)) {
    case Kind::kDh: {
      if (Problem p = Ends(cells)) return p;
      if (Problem p = Number(cells, 4, "高差")) return p;
      if (Problem p = Extra(cells, 4)) return p;
      rows.dh.push_back({std::move(cells[1].text), std::move(cells[2].text),
                         std::move(cells[3].text), line});
      return std::nullopt;
    }
    case Kind::kTrig: {
      if (Problem p = Ends(cells)) return p;
      const bool zenith = rows.vertical_mode == VerticalMode::kZenith;
      if (Problem p = Angle(cells, 4, zenith ? "天顶距" : "竖直角")) return p;
      const bool slope = rows.distance_mode == DistanceMode::kSlope;
      if (Problem p = Number(cells, 5, slope ? "斜距" : "平距")) return p;
      if (Problem p = Number(cells, 6, "仪器高")) return p;
      if (Problem p = Number(cells, 7, "觇标高")) return p;
      if (Problem p = Extra(cells, 7)) return p;
      TrigRow t;
      t.from = std::move(cells[1].text);
      t.to = std::move(cells[2].text);
      t.vertical = std::move(cells[3].text);
      t.distance = std::move(cells[4].text);
      t.instrument = std::move(cells[5].text);
      t.target = std::move(cells[6].text);
      t.vertical_mode = rows.vertical_mode;
      t.distance_mode = rows.distance_mode;
      t.line = line;
      rows.trig.push_back(std::move(t));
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
