#pragma once
// The book JSON's "heights" member, as the page's 高程观测 section holds it:
//   {"start": HA, "end": HB, "trig": [[起点, 终点, 竖直角, 距离, 仪器高, 目标高,
//    竖直角记法, 距离种类]], "level": [[起点, 终点, 高差]],
//    "refraction", "height_grade", "reduce", "height_anomaly"}
// every cell the text as typed; the last four are the settings table's
// refraction, height-grade, reduce and height-anomaly (empty: unset). The
// rows are the edit layer's, so the page's grid is traverse-book's.

#include <string>

#include <nlohmann/json.hpp>

#include "edit/edit_book.h"

namespace traverse {

// The "heights" member of a book's JSON into `book` (rows, HA, HB and the
// height settings); nothing when it is absent.
void TakeHeightsJson(const nlohmann::json& book_json, EditBook& book);
nlohmann::json HeightsJson(const EditBook& book);

// A block pasted into a height grid at (row, column), through the edit
// layer's plan (a heading row left out, cells beyond the list's dropped):
// request {"list": "trig"|"level", "row", "column", "text", "book"} →
// {"first", "count", "rows", "clipped"}, or {"book": true} when the text is
// a whole field book, which the page opens instead.
std::string PasteHeights(const nlohmann::json& request);

}  // namespace traverse
