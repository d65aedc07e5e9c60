#include "sheet/cass_dat.h"

#include <iconv.h>

#include <cerrno>
#include <string>

#include "base/number_text.h"

namespace traverse {
namespace {

std::string Gb18030Of(const std::string& utf8) {
  iconv_t cd = iconv_open("GB18030", "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    throw std::runtime_error("这个系统的 iconv 不能转换 GB18030，请改用 --encoding utf-8。");
  }
  std::string out(utf8.size() * 2 + 16, '\0');
  char* in = const_cast<char*>(utf8.data());  // iconv's signature; the input is not written
  std::size_t in_left = utf8.size();
  char* to = out.data();
  std::size_t to_left = out.size();
  const std::size_t done = iconv(cd, &in, &in_left, &to, &to_left);
  iconv_close(cd);
  if (done == static_cast<std::size_t>(-1)) {
    throw std::runtime_error("点名不是有效的 UTF-8 文本，无法写成 GB18030 的 CASS 坐标文件。");
  }
  out.resize(out.size() - to_left);
  return out;
}

std::string Metres(double v) { return FixedText(v, 3); }

}  // namespace

void WriteCassDat(const std::vector<ControlPointRow>& rows, std::ostream& out,
                  CassEncoding encoding) {
  std::string text;
  for (const ControlPointRow& row : rows) {
    if (row.name.find_first_of(",\r\n") != std::string::npos) {
      throw std::runtime_error("点名“" + row.name +
                               "”含有逗号或换行，写进 CASS 坐标文件会错列，请改名后再输出。");
    }
    text += row.name;
    text += ",,";
    text += Metres(row.y);
    text += ',';
    text += Metres(row.x);
    text += ',';
    if (row.h) text += Metres(*row.h);
    text += "\r\n";
  }
  out << (encoding == CassEncoding::kGb18030 ? Gb18030Of(text) : text);
}

}  // namespace traverse
