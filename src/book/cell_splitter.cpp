#include "book/cell_splitter.h"

#include <algorithm>
#include <charconv>
#include <string>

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

std::string ControlCharacterName(char32_t c) {
  const char* name = "控制字符";
  const char* hint = "";
  switch (c) {
    case 0x00: name = "空字符 NUL"; hint = "；UTF-16 文本或二进制文件？"; break;
    case 0x08: name = "退格符 BS"; break;
    case 0x09: name = "制表符 TAB"; break;
    case 0x0A: name = "换行符 LF"; break;
    case 0x0B: name = "垂直制表符 VT"; hint = "；从 Word 等处粘贴来的单元格内换行？"; break;
    case 0x0C: name = "换页符 FF"; break;
    case 0x0D: name = "回车符 CR"; hint = "；单元格内的换行？"; break;
    case 0x1A: name = "文件结束符 SUB"; hint = "；DOS 文件末尾的 Ctrl+Z？"; break;
    case 0x1B: name = "转义符 ESC"; hint = "；从终端复制来的颜色代码？"; break;
    case 0x7F: name = "删除符 DEL"; break;
    default:
      if (c >= 0x80 && c <= 0x9F) name = "C1 控制字符";
      break;
  }
  char code[16];
  const auto end = std::to_chars(code, code + sizeof code, static_cast<unsigned long>(c)).ptr;
  return std::string(name) + "（代码 " + std::string(code, end) + hint + "）";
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
