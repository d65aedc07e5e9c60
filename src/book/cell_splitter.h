#pragma once
// The second part of the field-book reader: a line into cells.
//
// The separator is fixed by the first data row: a comma if the row has one
// outside quotes, else a tab, a semicolon, the full-width comma "，", and
// when it has none of these, runs of blanks (a text editor's aligned
// columns). A cell in double quotes keeps separators, blanks and doubled
// quotes ("") as its text; blanks around an unquoted cell are not its text.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace traverse {

enum class Separator { kComma, kTab, kSemicolon, kFullWidthComma, kBlanks };

struct Cell {
  std::string text;
  bool quoted = false;
};

// A line the splitter cannot take: `column` is the cell, counted from 1 as a
// spreadsheet counts them.
struct CellSyntaxError {
  std::size_t column;
  const char* what;
};

Separator SeparatorOfRow(std::string_view line);

// "逗号", "制表符", "分号", "全角逗号“，”", "空格".
const char* SeparatorName(Separator separator);

// Fills `cells` in place, so that their strings keep their storage from line
// to line. Throws CellSyntaxError.
void SplitCells(std::string_view line, Separator separator, std::vector<Cell>& cells);

// The first separator other than the book's in an unquoted cell (the book
// mixes separators, or a name needs quotes), or nullptr: its name as
// SeparatorName gives it.
const char* OtherSeparatorIn(std::string_view cell, Separator separator);

// A control character (below U+0020, U+007F, U+0080…U+009F) as the message
// that refuses it names it: what it is and where it likely came from, e.g.
// "回车符 CR（代码 13；单元格内的换行？）".
std::string ControlCharacterName(char32_t c);

}  // namespace traverse
