#pragma once
// The field book's height rows, as written:
//   dh,FROM,TO,DH                          高差,…    a measured height difference (m)
//   trig,FROM,TO,VERTICAL,DISTANCE,I,V     三角高程,… one trigonometric sight
//   vertical,angle|zenith                  竖直角,竖直角|天顶距   for the trig rows after it
//   distance,slope|horizontal              距离,斜距|平距         likewise
// The refraction and the height grade are settings (book/settings.h).
// Values stay texts; each is checked here so that a mistyped one is named
// with its line and column.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "book/cell_splitter.h"
#include "survey/trig_heights.h"

namespace traverse {

struct DhRow {
  std::string from, to, dh;
  std::size_t line = 0;
};

struct TrigRow {
  std::string from, to, vertical, distance, instrument, target;
  VerticalMode vertical_mode = VerticalMode::kAngle;
  DistanceMode distance_mode = DistanceMode::kSlope;
  std::size_t line = 0;
};

struct HeightRows {
  std::vector<DhRow> dh;
  std::vector<TrigRow> trig;
  // The H cells of the start and end rows; empty when not given.
  std::string start_height, end_height;
  // The modes for the next trig rows.
  VerticalMode vertical_mode = VerticalMode::kAngle;
  DistanceMode distance_mode = DistanceMode::kSlope;
  // Sides 1..N whose station row left SIDE empty, taken from the trig rows.
  std::vector<std::size_t> sides_from_trig;
  bool any() const { return !dh.empty() || !trig.empty(); }
};

bool IsHeightRowKind(std::string_view kind);

// What is wrong with a row and in which column (from 1).
struct HeightRowProblem {
  std::size_t column = 0;
  std::string message;
};

// Takes one row whose kind IsHeightRowKind; nullopt when it was taken.
std::optional<HeightRowProblem> TakeHeightRow(std::vector<Cell>& cells, std::size_t line,
                                              HeightRows& rows);

// The horizontal distance between two points from the trig rows that join
// them: the mean of each direction's mean, then of both. nullopt when no row
// joins them; RunFailure for a sight that cannot be computed.
std::optional<double> TrigHorizontalMean(const HeightRows& rows, std::string_view a,
                                         std::string_view b);

// One trig row as an observation (decimal degrees, metres).
TrigObservation ObservationOf(const TrigRow& row);

}  // namespace traverse
