#include "cli/sheet_output.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "base/number_text.h"
#include "sheet/csv_sheet.h"
#include "sheet/html_sheet.h"
#include "sheet/json_sheet.h"
#include "sheet/svg_sketch.h"

namespace traverse {
namespace {

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// errno in words a user reads; the C library's own text is English.
std::string Reason(int error) {
  switch (error) {
    case ENOENT: return "目录不存在";
    case EACCES:
    case EPERM: return "没有写入权限";
    case ENOSPC: return "磁盘空间不足";
    case EDQUOT: return "超出磁盘配额";
    case EROFS: return "文件系统只读";
    case EISDIR: return "这是一个目录";
    case ENOTDIR: return "路径中有一部分不是目录";
    case ENAMETOOLONG: return "文件名太长";
    default: return "系统错误 " + GeneralText(error);
  }
}

struct Pending {
  std::string path;
  std::string temp;
};

std::string TempPattern(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  const std::string dir = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  return dir + "." + base + ".tmp-XXXXXX";
}

void RemoveAll(const std::vector<Pending>& pending) {
  for (const Pending& p : pending) std::remove(p.temp.c_str());
}

void WriteOne(const SheetTable& table, const std::string& path, OutputFormat format,
              const std::string& temp, const PdfWriter& pdf, const WriteProgress& progress) {
  if (format == OutputFormat::kPdf) {
    try {
      pdf(table, temp);
    } catch (const OutputError&) {
      throw;
    } catch (const std::runtime_error& e) {
      throw OutputError("写出 PDF 文件 " + path + " 失败：" + e.what());
    }
    return;
  }
  std::ofstream out(temp, std::ios::binary | std::ios::trunc);
  if (!out) throw OutputError("无法写入输出文件 " + path + "：" + Reason(errno));
  WriteFormat(table, format, out, progress);
  out.flush();
  if (!out) throw OutputError("写入输出文件 " + path + " 失败：" + Reason(errno));
  out.close();
  if (!out) throw OutputError("写入输出文件 " + path + " 失败：" + Reason(errno));
}

}  // namespace

const std::array<FormatRow, 6>& FormatTable() {
  static constexpr std::array<FormatRow, 6> kFormats = {{
      {OutputFormat::kText, ".txt", "", "对齐的文本计算表"},
      {OutputFormat::kCsv, ".csv", "", "每点一行（表头为英文列名，数取最短的精确写法）"},
      {OutputFormat::kJson, ".json", "", "全部结果"},
      {OutputFormat::kSvg, ".svg", "", "导线略图"},
      {OutputFormat::kHtml, ".html", ".htm", "可打印的网页"},
      {OutputFormat::kPdf, ".pdf", "", "A4 计算表"},
  }};
  return kFormats;
}

std::optional<OutputFormat> FormatOfPath(std::string_view path) {
  const std::size_t dot = path.rfind('.');
  const std::size_t slash = path.rfind('/');
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) {
    return std::nullopt;
  }
  const std::string ext = Lower(path.substr(dot));
  for (const FormatRow& f : FormatTable()) {
    if (ext == f.extension || ext == f.also) return f.format;
  }
  return std::nullopt;
}

void WriteFormat(const SheetTable& table, OutputFormat format, std::ostream& out,
                 const WriteProgress& progress) {
  switch (format) {
    case OutputFormat::kText: WriteTextSheet(table, out, progress); return;
    case OutputFormat::kCsv: WriteCsvSheet(table, out, progress); return;
    case OutputFormat::kJson: WriteJsonSheet(table, out, progress); return;
    case OutputFormat::kSvg: WriteSvgSketch(table, out); return;
    case OutputFormat::kHtml: WriteHtmlSheet(table, out); return;
    case OutputFormat::kPdf: break;  // a file of its own: WriteOutputs
  }
  throw OutputError("这个版本的 traverse-sheet 不能写出这种格式");
}

void WriteOutputs(const SheetTable& table, const std::vector<Output>& outputs,
                  const PdfWriter& pdf, const OutputProgress& progress) {
  const mode_t mask = umask(0);
  umask(mask);
  std::vector<Pending> pending;
  try {
    for (const Output& output : outputs) {
      const std::string& path = output.path;
      if (output.format == OutputFormat::kPdf && !pdf) {
        throw OutputError("这个版本的 traverse-sheet 构建时没有 Qt，不能写出 PDF：" + path);
      }
      struct stat st {};
      if (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        throw OutputError("输出文件 " + path + " 是一个目录");
      }
      std::string temp = TempPattern(path);
      const int fd = mkstemp(temp.data());
      if (fd < 0) throw OutputError("无法在输出文件 " + path + " 旁建立临时文件：" + Reason(errno));
      // mkstemp makes it private; the output gets what a new file would.
      fchmod(fd, 0666 & ~mask);
      close(fd);
      pending.push_back({path, temp});
      WriteOne(table, path, output.format, temp, pdf, progress ? progress(path) : WriteProgress());
    }
    for (const Pending& p : pending) {
      if (std::rename(p.temp.c_str(), p.path.c_str()) != 0) {
        throw OutputError("无法把临时文件改名为输出文件 " + p.path + "：" + Reason(errno));
      }
    }
  } catch (...) {
    RemoveAll(pending);
    throw;
  }
}

}  // namespace traverse
