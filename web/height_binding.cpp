#include "height_binding.h"

#include <cstddef>
#include <utility>
#include <vector>

namespace traverse {
namespace {

using nlohmann::json;

// The settings table's keys and the JSON's names for them.
constexpr const char* kSettings[][2] = {
    {"refraction", "refraction"},
    {"height-grade", "height_grade"},
    {"reduce", "reduce"},
    {"height-anomaly", "height_anomaly"},
};

const char* ListName(HeightList list) { return list == HeightList::kTrig ? "trig" : "level"; }

HeightEditRow RowOf(HeightList list, const json& r) {
  HeightEditRow row;
  for (std::size_t c = 0; c < HeightColumns(list) && c < r.size(); ++c)
    if (r[c].is_string()) row.cells[c] = r[c].get<std::string>();
  return row;
}

json JsonOfRow(HeightList list, const HeightEditRow& r) {
  return std::vector<std::string>(r.cells.begin(), r.cells.begin() + static_cast<std::ptrdiff_t>(HeightColumns(list)));
}

}  // namespace

void TakeHeightsJson(const json& book_json, EditBook& book) {
  if (!book_json.contains("heights")) return;
  const json& h = book_json.at("heights");
  book.heights.start_h = h.value("start", "");
  book.heights.end_h = h.value("end", "");
  for (const HeightList list : {HeightList::kTrig, HeightList::kLevel}) {
    for (const json& r : h.value(ListName(list), json::array())) book.heights.Rows(list).push_back(RowOf(list, r));
  }
  for (const auto& [key, name] : kSettings) {
    const std::string text = h.value(name, "");
    if (!text.empty()) book.settings[key] = text;
  }
}

json HeightsJson(const EditBook& book) {
  json out = {{"start", book.heights.start_h}, {"end", book.heights.end_h}};
  for (const HeightList list : {HeightList::kTrig, HeightList::kLevel}) {
    json rows = json::array();
    for (const HeightEditRow& r : book.heights.Rows(list)) rows.push_back(JsonOfRow(list, r));
    out[ListName(list)] = std::move(rows);
  }
  for (const auto& [key, name] : kSettings) out[name] = book.SettingOf(key);
  return out;
}

std::string PasteHeights(const json& request) {
  const std::string text = request.at("text").get<std::string>();
  if (LooksLikeFieldBook(text)) return json{{"book", true}}.dump();
  const HeightList list = request.at("list").get<std::string>() == "level" ? HeightList::kLevel : HeightList::kTrig;
  EditBook book;
  TakeHeightsJson(request.at("book"), book);
  const HeightPastePlan plan = PlanHeightPaste(book.heights, list, request.at("row").get<std::size_t>(),
                                               request.at("column").get<std::size_t>(), SplitPastedBlock(text));
  json rows = json::array();
  for (const HeightEditRow& r : plan.rows) rows.push_back(JsonOfRow(list, r));
  return json{{"first", plan.first}, {"count", plan.count}, {"rows", rows}, {"clipped", plan.clipped}}.dump();
}

}  // namespace traverse
