#pragma once
// The field book's height rows, as written:
//   dh,FROM,TO,DH                          高差,…    a measured height difference (m)
//   trig,FROM,TO,VERTICAL,DISTANCE,I,V     三角高程,… one trigonometric sight
//   vertical,angle|zenith                  竖直角,竖直角|天顶距   for the trig rows after it
//   distance,slope|horizontal              距离,斜距|平距         likewise
// The refraction and the height grade are settings (book/settings.h).
// Each value is checked here so that a mistyped one is named with its line
// and column, and kept as its number; the typed cells are kept once, in one
// text for all rows, for the book window that shows and saves them as typed
// (a string per cell cost a million sights far more than their numbers).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "book/cell_splitter.h"
#include "survey/trig_heights.h"

namespace traverse {

// `typed` is where the row's cells begin in HeightRows::typed (FROM, TO, then
// the values as typed). A row made from cells that do not read (the book
// window's, checked apart) is not `parsed`: its numbers come from its texts
// when used, so that the fault is named then.
// `line` fits: a book is at most kMaxFieldBookBytes.
struct DhRow {
  double dh_m = 0;
  std::size_t typed = 0;
  std::uint32_t line = 0;
  bool parsed = true;
};

struct TrigRow {
  double vertical_deg = 0, distance_m = 0, instrument_m = 0, target_m = 0;
  std::size_t typed = 0;
  std::uint32_t line = 0;
  VerticalMode vertical_mode = VerticalMode::kAngle;
  DistanceMode distance_mode = DistanceMode::kSlope;
  bool parsed = true;
};

// The typed cells of a row, by place: FROM, TO, then DH, or VERTICAL,
// DISTANCE, I, V.
enum HeightCell : std::size_t { kHeightFrom, kHeightTo, kHeightDh = 2, kTrigVertical = 2, kTrigDistance,
                                kTrigInstrument, kTrigTarget };

struct HeightRows {
  std::vector<DhRow> dh;
  std::vector<TrigRow> trig;
  // Every row's typed cells, one after another, each its length then its bytes.
  std::string typed;
  // The H cells of the start and end rows; empty when not given.
  std::string start_height, end_height;
  // The modes for the next trig rows.
  VerticalMode vertical_mode = VerticalMode::kAngle;
  DistanceMode distance_mode = DistanceMode::kSlope;
  // Sides 1..N whose station row left SIDE empty, taken from the trig rows.
  std::vector<std::size_t> sides_from_trig;
  bool any() const { return !dh.empty() || !trig.empty(); }

  std::string_view Typed(std::size_t at, std::size_t cell) const;
  std::string_view From(const DhRow& r) const { return Typed(r.typed, kHeightFrom); }
  std::string_view To(const DhRow& r) const { return Typed(r.typed, kHeightTo); }
  std::string_view From(const TrigRow& r) const { return Typed(r.typed, kHeightFrom); }
  std::string_view To(const TrigRow& r) const { return Typed(r.typed, kHeightTo); }

  // Rows from their typed cells (the book window's grids); numbers read where
  // they can be.
  void AddDh(std::string_view from, std::string_view to, std::string_view dh, std::size_t line);
  void AddTrig(std::string_view from, std::string_view to, std::string_view vertical, std::string_view distance,
               std::string_view instrument, std::string_view target, VerticalMode vertical_as,
               DistanceMode distance_as, std::size_t line);
  // A row of another book's rows, with its typed cells.
  void Add(const HeightRows& rows, const DhRow& row);
  void Add(const HeightRows& rows, const TrigRow& row);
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

// One trig row as an observation (decimal degrees, metres); RunFailure for
// a row whose cells do not read.
TrigObservation ObservationOf(const HeightRows& rows, const TrigRow& row);
// A dh row's difference; RunFailure for one whose cell does not read.
double DifferenceOf(const HeightRows& rows, const DhRow& row);

}  // namespace traverse
