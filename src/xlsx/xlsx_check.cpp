#include "xlsx/xlsx_check.h"

#include <zlib.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string_view>
#include <vector>

namespace traverse {
namespace {

std::uint32_t Le(const std::string& b, std::size_t at, int bytes) {
  std::uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(b[at + static_cast<std::size_t>(i)]);
  return v;
}

// The part's data as stored (0) or deflated (8), whole.
bool Inflate(std::string_view data, int method, std::string& out) {
  if (method == 0) {
    out.assign(data);
    return true;
  }
  if (method != 8) return false;
  z_stream z{};
  if (inflateInit2(&z, -MAX_WBITS) != Z_OK) return false;
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  char buffer[65536];
  int status = Z_OK;
  while (status == Z_OK) {
    z.next_out = reinterpret_cast<Bytef*>(buffer);
    z.avail_out = sizeof buffer;
    status = inflate(&z, Z_NO_FLUSH);
    out.append(buffer, sizeof buffer - z.avail_out);
  }
  inflateEnd(&z);
  return status == Z_STREAM_END;
}

// The root element's name, or "" for a part that is no XML.
std::string_view RootOf(std::string_view xml) {
  std::size_t at = 0;
  while ((at = xml.find('<', at)) != std::string_view::npos && at + 1 < xml.size() &&
         (xml[at + 1] == '?' || xml[at + 1] == '!')) {
    ++at;
  }
  if (at == std::string_view::npos) return {};
  const std::size_t end = xml.find_first_of(" \t\r\n/>", at + 1);
  return end == std::string_view::npos ? std::string_view() : xml.substr(at + 1, end - at - 1);
}

bool ClosesRoot(std::string_view xml) {
  const std::string_view root = RootOf(xml);
  if (root.empty()) return false;
  std::size_t end = xml.find_last_not_of(" \t\r\n");
  if (end == std::string_view::npos) return false;
  const std::string close = "</" + std::string(root) + ">";
  const std::string_view body = xml.substr(0, end + 1);
  if (body.size() >= close.size() && body.substr(body.size() - close.size()) == close) return true;
  // A root without children closes itself.
  const std::size_t first = xml.find("<" + std::string(root));
  const std::size_t tagEnd = xml.find('>', first);
  return tagEnd != std::string_view::npos && tagEnd == end && xml[tagEnd - 1] == '/';
}

}  // namespace

std::string WorkbookFault(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::string zip((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (!in.eof() && in.fail()) return "无法读回写出的文件";
  constexpr std::size_t kEnd = 22;  // the end record, without a comment
  if (zip.size() < kEnd || Le(zip, zip.size() - kEnd, 4) != 0x06054b50) return "文件不完整（缺少 zip 目录）";
  const std::size_t entries = Le(zip, zip.size() - kEnd + 10, 2);
  std::size_t at = Le(zip, zip.size() - kEnd + 16, 4);
  std::string part;
  for (std::size_t e = 0; e < entries; ++e) {
    if (at + 46 > zip.size() || Le(zip, at, 4) != 0x02014b50) return "文件不完整（zip 目录有缺）";
    const int method = static_cast<int>(Le(zip, at + 10, 2));
    const std::uint32_t crc = Le(zip, at + 16, 4);
    const std::size_t packed = Le(zip, at + 20, 4), size = Le(zip, at + 24, 4);
    const std::size_t nameLength = Le(zip, at + 28, 2);
    const std::size_t skip = nameLength + Le(zip, at + 30, 2) + Le(zip, at + 32, 2);
    const std::size_t local = Le(zip, at + 42, 4);
    if (at + 46 + nameLength > zip.size()) return "文件不完整（zip 目录有缺）";
    const std::string name = zip.substr(at + 46, nameLength);
    at += 46 + skip;
    if (local + 30 > zip.size() || Le(zip, local, 4) != 0x04034b50) return "文件不完整（" + name + "）";
    const std::size_t data = local + 30 + Le(zip, local + 26, 2) + Le(zip, local + 28, 2);
    if (data + packed > zip.size()) return "文件不完整（" + name + "）";
    part.clear();
    if (!Inflate(std::string_view(zip).substr(data, packed), method, part) || part.size() != size ||
        crc32(0, reinterpret_cast<const Bytef*>(part.data()), static_cast<uInt>(part.size())) != crc) {
      return "文件不完整（" + name + "）";
    }
    const bool xml = name.size() > 4 && (name.compare(name.size() - 4, 4, ".xml") == 0 ||
                                         name.compare(name.size() - 5, 5, ".rels") == 0);
    if (xml && !ClosesRoot(part)) return "工作簿的 " + name + " 没有写完（磁盘已满或文件超出大小限制）";
  }
  return "";
}

}  // namespace traverse
