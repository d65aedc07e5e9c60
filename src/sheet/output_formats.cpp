#include "sheet/output_formats.h"

#include "base/number_text.h"

namespace traverse {

const std::array<FormatRow, 9>& FormatTable() {
  static constexpr std::array<FormatRow, 9> kFormats = {{
      {OutputFormat::kText, ".txt", "", "对齐的文本计算表", "文本计算表", WriterKind::kStream, SIZE_MAX, ""},
      {OutputFormat::kCsv, ".csv", "", "每点一行（表头为英文列名，数取最短的精确写法）", "CSV 计算表",
       WriterKind::kStream, SIZE_MAX, ""},
      {OutputFormat::kJson, ".json", "", "全部结果", "JSON 计算表", WriterKind::kStream, SIZE_MAX, ""},
      {OutputFormat::kSvg, ".svg", "", "导线略图", "SVG 导线略图", WriterKind::kStream, SIZE_MAX, ""},
      {OutputFormat::kHtml, ".html", ".htm", "可打印的网页", "网页计算表", WriterKind::kStream, SIZE_MAX, ""},
      {OutputFormat::kPdf, ".pdf", "", "A4 计算表", "PDF 计算表", WriterKind::kQtFile, kPdfMaxSides,
       ".html、.csv 或 .txt"},
      {OutputFormat::kXlsx, ".xlsx", "", "电子表格：计算表、辅助计算、说明、粗差检查、严密平差各一个工作表",
       "Excel 计算表", WriterKind::kXlsxFile, kXlsxMaxSides, ".csv 或 .txt"},
      {OutputFormat::kCassDat, ".dat", "", "CASS 坐标文件：点名,编码,Y,X,H（GB18030，--encoding utf-8 时 UTF-8）",
       "CASS 坐标文件", WriterKind::kStream, SIZE_MAX, ""},
      {OutputFormat::kDxf, ".dxf", "", "CAD 图：导线、点和点名（DXF R12）", "DXF 图", WriterKind::kStream, SIZE_MAX,
       ""},
  }};
  return kFormats;
}

const FormatRow& RowOf(OutputFormat format) {
  if (format == OutputFormat::kCassDat || format == OutputFormat::kCassDatUtf8) format = OutputFormat::kCassDat;
  for (const FormatRow& row : FormatTable()) {
    if (row.format == format) return row;
  }
  return FormatTable().front();  // every enumerator has its row
}

std::optional<OutputFormat> FormatOfPath(std::string_view path) {
  const std::size_t dot = path.rfind('.');
  const std::size_t slash = path.rfind('/');
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) {
    return std::nullopt;
  }
  std::string ext(path.substr(dot));
  for (char& c : ext) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  for (const FormatRow& f : FormatTable()) {
    if (ext == f.extension || ext == f.also) return f.format;
  }
  return std::nullopt;
}

std::string CapacityMessage(OutputFormat format, std::size_t max_sides, std::size_t sides) {
  const FormatRow& row = RowOf(format);
  const std::string name = format == OutputFormat::kPdf ? "PDF" : row.extension;
  return name + " 计算表最多容纳 " + GeneralText(static_cast<double>(max_sides)) +
         " 条边，这本外业记录簿有 " + GeneralText(static_cast<double>(sides)) + " 条；请改用 " + row.instead +
         "。";
}

std::string DialogFilters() {
  // The printed forms first: what a surveyor hands over.
  static constexpr OutputFormat kOrder[] = {OutputFormat::kPdf,  OutputFormat::kHtml, OutputFormat::kXlsx,
                                            OutputFormat::kCsv,  OutputFormat::kJson, OutputFormat::kText,
                                            OutputFormat::kSvg,  OutputFormat::kCassDat, OutputFormat::kDxf};
  std::string filters;
  for (const OutputFormat format : kOrder) {
    const FormatRow& row = RowOf(format);
    if (!filters.empty()) filters += ";;";
    filters += std::string(row.dialog) + " (*" + row.extension + (*row.also ? std::string(" *") + row.also : "") + ")";
  }
  return filters;
}

}  // namespace traverse
