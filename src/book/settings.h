#pragma once
// The settings of a computation, one row each: the command line's options,
// the field book's settings rows and the book window's settings pane all
// read and write them through these four functions.

#include <string>
#include <string_view>
#include <vector>

#include "book/sheet_table.h"

namespace traverse {

enum class SettingKind { kChoice, kNumber, kDistanceSigma, kScale, kSwitch };

struct Setting {
  std::string_view key;         // "grade": the option --grade and the book row `grade,…`
  std::string_view key_zh;      // "等级": the book row `等级,…` and the window's label
  std::string_view value_name;  // "等级", "秒", "A+B", … as --help shows it; empty for a switch
  SettingKind kind;
  std::vector<std::string_view> choices;  // kChoice / kSwitch: the texts a combo box offers
  std::string help;             // Chinese, for --help and the window's tooltip
};

// Every setting, in the order of --help and of the window's settings pane.
const std::vector<Setting>& Settings();
// By English or Chinese key ("grade", "等级"); nullptr when unknown.
const Setting* FindSetting(std::string_view key);
// Reads `text` into `options`. Returns empty on success, else the problem in the
// command line's own words without a place (the caller adds "第 k 行…" or "--grade 的值…").
std::string ApplySetting(const Setting& setting, std::string_view text, SheetOptions& options);
// The text ApplySetting reads back to the same value; empty when the setting is unset.
std::string SettingText(const Setting& setting, const SheetOptions& options);

}  // namespace traverse
