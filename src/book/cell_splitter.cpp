#include "book/cell_splitter.h"

#include <algorithm>

namespace traverse {
namespace {

constexpr std::string_view kFullWidthComma = "，";

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view TextOf(Separator separator) {
  switch (separator) {
    case Separator::kComma: return ",";
    case Separator::kTab: return "\t";
    case Separator::kSemicolon: return ";";
    case Separator::kFullWidthComma: return kFullWidthComma;
    case Separator::kBlanks: break;
  }
  return {};
}

// The line with what stands in quotes left out: separators there are text.
std::string Unquoted(std::string_view line) {
  std::string out;
  bool inQuotes = false;
  for (const char c : line) {
    if (c == '"') {
      inQuotes = !inQuotes;
    } else if (!inQuotes) {
      out += c;
    }
  }
  return out;
}

// The length of the separator at line[j], 0 where there is none.
std::size_t SeparatorAt(std::string_view line, std::size_t j, Separator separator) {
  if (separator == Separator::kBlanks) {
    std::size_t k = j;
    while (k < line.size() && IsBlank(line[k])) ++k;
    return k - j;
  }
  const std::string_view text = TextOf(separator);
  return line.substr(j, text.size()) == text ? text.size() : 0;
}

}  // namespace

Separator SeparatorOfRow(std::string_view line) {
  const std::string outside = Unquoted(line);
  if (outside.find(',') != std::string::npos) return Separator::kComma;
  if (outside.find('\t') != std::string::npos) return Separator::kTab;
  if (outside.find(';') != std::string::npos) return Separator::kSemicolon;
  if (outside.find(kFullWidthComma) != std::string::npos) return Separator::kFullWidthComma;
  return Separator::kBlanks;
}

const char* SeparatorName(Separator separator) {
  switch (separator) {
    case Separator::kComma: return "逗号";
    case Separator::kTab: return "制表符";
    case Separator::kSemicolon: return "分号";
    case Separator::kFullWidthComma: return "全角逗号“，”";
    case Separator::kBlanks: break;
  }
  return "空格";
}

const char* OtherSeparatorIn(std::string_view cell, Separator separator) {
  for (const Separator other : {Separator::kComma, Separator::kTab, Separator::kSemicolon,
                                Separator::kFullWidthComma}) {
    if (other != separator && cell.find(TextOf(other)) != std::string_view::npos) {
      return SeparatorName(other);
    }
  }
  return nullptr;
}

void SplitCells(std::string_view line, Separator separator, std::vector<Cell>& cells) {
  const bool blanks = separator == Separator::kBlanks;
  std::size_t count = 0;
  std::size_t i = 0;
  // Blanks before the first cell are no cell of their own.
  if (blanks) {
    while (i < line.size() && IsBlank(line[i])) ++i;
  }
  for (;;) {
    if (count == cells.size()) cells.emplace_back();
    Cell& cell = cells[count];
    cell.text.clear();
    cell.quoted = false;
    std::size_t j = i;
    while (j < line.size() && IsBlank(line[j]) && (blanks || SeparatorAt(line, j, separator) == 0)) ++j;
    std::size_t sep = 0;
    if (j < line.size() && line[j] == '"') {
      cell.quoted = true;
      ++j;
      for (;;) {
        if (j >= line.size()) throw CellSyntaxError{count + 1, "引号没有闭合（引号内的名字不能换行）"};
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
      while (!blanks && j < line.size() && IsBlank(line[j]) && SeparatorAt(line, j, separator) == 0) ++j;
      if (j < line.size()) {
        sep = SeparatorAt(line, j, separator);
        if (sep == 0) throw CellSyntaxError{count + 1, "右引号之后应为分隔符或行尾"};
      }
    } else {
      std::size_t stop = i;
      if (blanks) {
        while (stop < line.size() && (sep = SeparatorAt(line, stop, separator)) == 0) ++stop;
      } else {
        const std::string_view text = TextOf(separator);
        stop = std::min(line.find(text, i), line.size());
        sep = stop < line.size() ? text.size() : 0;
      }
      std::size_t b = i, e = stop;
      while (b < e && IsBlank(line[b])) ++b;
      while (e > b && IsBlank(line[e - 1])) --e;
      cell.text.assign(line, b, e - b);
      j = stop;
    }
    ++count;
    if (j >= line.size()) break;
    i = j + sep;
    // Blanks that end a line of aligned columns start no further cell.
    if (blanks && i >= line.size()) break;
  }
  cells.resize(count);
}

}  // namespace traverse
