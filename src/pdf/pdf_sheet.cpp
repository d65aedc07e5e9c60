#include "pdf/pdf_sheet.h"

#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPageSize>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <vector>

#include "pdf/sketch_painter.h"
#include "sheet/cell_text.h"
#include "sheet/palette.h"
#include "sheet/sheet_document.h"
#include "sheet/sketch_drawing.h"

namespace traverse {
namespace {

// PDF points: the page is 842 × 595, the painter's units are finer.
constexpr int kResolution = kPdfResolution;
constexpr double kUnitsPerPoint = kResolution / 72.0;
constexpr double kMarginPt = 28;  // about 10 mm

void EnsureApplication() {
  if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return;
  if (QCoreApplication::instance()) {
    throw std::runtime_error("程序内部错误：写 PDF 需要图形应用对象");
  }
  // Drawing into a file needs no screen. Whatever platform the environment
  // names (xcb without a display would abort), none is opened.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  // Qt's own notes (in English, about the desktop session) are no business of
  // a command-line user.
  qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type == QtFatalMsg) std::fputs(message.toLocal8Bit().constData(), stderr);
  });
  static int argc = 1;
  static char name[] = "traverse-sheet";
  static char* argv[] = {name, nullptr};
  // Lives to the end of the process: Qt objects made later may still need it.
  new QGuiApplication(argc, argv);
}

QString ChineseFamily() {
  const QString preferred = QStringLiteral("AR PL UMing CN");
  if (QFontDatabase::hasFamily(preferred)) return preferred;
  const QStringList families = QFontDatabase::families(QFontDatabase::SimplifiedChinese);
  if (!families.isEmpty()) return families.front();
  throw std::runtime_error("找不到中文字体（Debian 软件包 fonts-arphic-uming），无法写出 PDF");
}

QString Q(const std::string& text) { return QString::fromUtf8(text.data(), static_cast<int>(text.size())); }

struct Column {
  double width_pt;
  Qt::Alignment align;
};

// Draws pages top to bottom; a block that does not fit starts a new page.
class Pages {
 public:
  Pages(QPagedPaintDevice& writer, QPainter& painter, const QString& family, const QString& stamp,
        const QString& title)
      : writer_(writer), painter_(painter), family_(family), stamp_(stamp), title_(title) {
    const QRectF page = writer.pageLayout().paintRect(QPageLayout::Point);
    width_ = page.width() - 2 * kMarginPt;
    height_ = page.height() - 2 * kMarginPt;
    Start();
  }

  double Width() const { return width_; }
  double Left() const { return kMarginPt; }
  double& Y() { return y_; }
  double Room() const { return kMarginPt + height_ - y_; }
  double Height() const { return height_; }

  void NewPage() {
    writer_.newPage();
    Start();
  }
  void NeedRoom(double pt) {
    if (Room() < pt) NewPage();
  }
  // The stamp of the pages to come (a job's failed sheet's, not another's).
  void SetStamp(const QString& stamp) { stamp_ = stamp; }

  QFont Font(double size_pt, bool bold = false) const {
    QFont font(family_);
    font.setPointSizeF(size_pt);
    font.setBold(bold);
    return font;
  }

  // For cells of numbers and angles: digits, degree, minute and second marks
  // from one Latin face, so that ′ and ″ sit close to their digits (the
  // Chinese face's marks are full width); Chinese falls through to it.
  QFont NumberFont(double size_pt, bool bold = false) const {
    QFont font;
    font.setFamilies({QStringLiteral("DejaVu Serif"), family_});
    font.setPointSizeF(size_pt);
    font.setBold(bold);
    return font;
  }

  // A paragraph at the current place, wrapped to the page's width, on a new
  // page when this one is full; a paragraph taller than a page (a name of
  // thousands of characters) is cut there, with a mark.
  void Text(const QString& text, double size_pt, bool bold = false, Qt::Alignment align = Qt::AlignLeft,
            QColor colour = Qt::black) {
    const QFont font = Font(size_pt, bold);
    const int flags = static_cast<int>(align | Qt::AlignVCenter | Qt::TextWrapAnywhere);
    QString shown = text;
    const double h = std::max(size_pt * 1.6, FitHeight(font, flags, Width(), shown, height_ / 2) + size_pt * 0.6);
    NeedRoom(h);
    painter_.setFont(font);
    painter_.setPen(colour);
    painter_.drawText(Rect(Left(), y_, width_, h), flags, shown);
    y_ += h;
  }

  // The height `text` takes wrapped in `width` points; beyond `most` points
  // the text is shortened until it fits and ends in "…".
  double FitHeight(const QFont& font, int flags, double width, QString& text, double most) const {
    const QFontMetricsF metrics(font, painter_.device());
    const auto height = [&](const QString& t) {
      return metrics.boundingRect(Rect(0, 0, width, most), flags, t).height() / kUnitsPerPoint;
    };
    double h = height(text);
    if (h <= most) return h;
    qsizetype fits = 0, over = text.size();
    while (over - fits > 1) {
      const qsizetype mid = (fits + over) / 2;
      (height(text.left(mid) + QStringLiteral("…")) <= most ? fits : over) = mid;
    }
    text = text.left(fits) + QStringLiteral("…");
    return height(text);
  }

  QRectF Rect(double x, double y, double w, double h) const {
    return QRectF(x * kUnitsPerPoint, y * kUnitsPerPoint, w * kUnitsPerPoint, h * kUnitsPerPoint);
  }

  QPainter& Painter() { return painter_; }

 private:
  void Start() {
    ++page_;
    y_ = kMarginPt;
    painter_.setFont(Font(7));
    painter_.setPen(Qt::black);
    painter_.drawText(Rect(Left(), kMarginPt + height_ + 4, width_, 14),
                      static_cast<int>(Qt::AlignHCenter | Qt::AlignTop),
                      QStringLiteral("%1　第 %2 页").arg(title_).arg(page_));
    if (stamp_.isEmpty()) return;
    // In the top margin, so that no page of a failed sheet goes without it.
    painter_.setFont(Font(11, true));
    painter_.setPen(QColor(QRgb(kFailRgb)));
    painter_.drawText(Rect(Left(), 6, width_, kMarginPt - 8),
                      static_cast<int>(Qt::AlignHCenter | Qt::AlignVCenter), stamp_);
  }

  QPagedPaintDevice& writer_;
  QPainter& painter_;
  QString family_;
  QString stamp_;
  QString title_;
  double width_ = 0, height_ = 0, y_ = 0;
  int page_ = 0;
};

// A table with a two-row heading repeated on every page it runs over.
class TableDrawer {
 public:
  TableDrawer(Pages& pages, const TableSchema& schema) : pages_(pages), schema_(schema) {
    double total = 0;
    for (const TableColumn& c : schema.columns) total += c.pdf_weight;
    for (const TableColumn& c : schema.columns) widths_.push_back(c.pdf_weight / total * pages.Width());
  }

  void Add(const SheetRow& cells, bool bold, bool dotted) {
    if (pages_.Room() < kRow || !headed_) {
      if (headed_) pages_.NewPage();
      Heading();
    }
    QPainter& p = pages_.Painter();
    const QFont font = pages_.NumberFont(7, bold);
    p.setFont(font);
    const QFontMetricsF metrics(p.font(), p.device());
    // A name wraps in its cell: never cut so that two read alike, unless it
    // is longer than a page (thousands of characters): then cut with a mark.
    const int wrap = static_cast<int>(Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWrapAnywhere);
    QString name = Q(cells[0]);
    const double nameHeight = pages_.FitHeight(font, wrap, widths_[0] - 4, name, pages_.Height() - 2 * kRow - 3);
    const double h = std::max(kRow, nameHeight + 3);
    if (pages_.Room() < h) {
      pages_.NewPage();
      Heading();
    }
    double x = pages_.Left();
    const double y = pages_.Y();
    p.setPen(Qt::black);
    p.drawText(pages_.Rect(x + 2, y, widths_[0] - 4, h), wrap, name);
    x += widths_[0];
    for (std::size_t c = 1; c < widths_.size(); ++c) {
      const QRectF cell = pages_.Rect(x + 2, y, widths_[c] - 4, h);
      const QString text = metrics.elidedText(Q(cells[c]), Qt::ElideRight, cell.width());
      const Qt::Alignment align = schema_.columns[c].text ? Qt::AlignLeft : Qt::AlignRight;
      p.drawText(cell, static_cast<int>(align | Qt::AlignVCenter), text);
      x += widths_[c];
    }
    Grid(y, h, dotted);
    pages_.Y() += h;
  }

 private:
  static constexpr double kRow = 11;

  void Heading() {
    headed_ = true;
    QPainter& p = pages_.Painter();
    p.setFont(pages_.Font(7));
    p.setPen(Qt::black);
    const double y = pages_.Y();
    p.fillRect(pages_.Rect(pages_.Left(), y, pages_.Width(), 2 * kRow), QColor(QRgb(kHeadingFillRgb)));
    double x = pages_.Left();
    std::size_t column = 0;
    const int centre = static_cast<int>(Qt::AlignCenter);
    for (const HeadingGroup& g : schema_.groups) {
      double w = 0;
      for (std::size_t i = 0; i < g.span; ++i) w += widths_[column + i];
      if (g.span == 1) {
        p.drawText(pages_.Rect(x, y, w, 2 * kRow), centre, QString::fromUtf8(g.text));
        p.drawRect(pages_.Rect(x, y, w, 2 * kRow));
      } else {
        p.drawText(pages_.Rect(x, y, w, kRow), centre, QString::fromUtf8(g.text));
        p.drawRect(pages_.Rect(x, y, w, kRow));
        double sx = x;
        for (std::size_t i = 0; i < g.span; ++i) {
          p.drawText(pages_.Rect(sx, y + kRow, widths_[column + i], kRow), centre,
                     QString::fromUtf8(schema_.columns[column + i].sub_heading));
          p.drawRect(pages_.Rect(sx, y + kRow, widths_[column + i], kRow));
          sx += widths_[column + i];
        }
      }
      x += w;
      column += g.span;
    }
    pages_.Y() += 2 * kRow;
  }

  void Grid(double y, double h, bool dotted) {
    QPainter& p = pages_.Painter();
    QPen pen(Qt::black, 0.5 * kUnitsPerPoint);
    p.setPen(pen);
    double x = pages_.Left();
    for (double w : widths_) {
      p.drawLine(pages_.Rect(x, y, 0, h).topLeft(), pages_.Rect(x, y, 0, h).bottomLeft());
      x += w;
    }
    p.drawLine(pages_.Rect(x, y, 0, h).topLeft(), pages_.Rect(x, y, 0, h).bottomLeft());
    if (dotted) pen.setStyle(Qt::DotLine);
    p.setPen(pen);
    const QRectF r = pages_.Rect(pages_.Left(), y, pages_.Width(), h);
    p.drawLine(r.topLeft(), r.topRight());
    pen.setStyle(Qt::SolidLine);
    p.setPen(pen);
    p.drawLine(r.bottomLeft(), r.bottomRight());
  }

  Pages& pages_;
  const TableSchema& schema_;
  std::vector<double> widths_;
  bool headed_ = false;
};

constexpr double kLine = 13;          // a line of label, value and mark
constexpr double kHeadingPt = 12;     // a section's heading
constexpr double kVerdictPt = 11;     // the overall verdict
constexpr double kGapPt = 8;          // above a heading

void Lines(Pages& pages, const std::vector<SheetLine>& lines) {
  QPainter& p = pages.Painter();
  for (const SheetLine& l : lines) {
    pages.NeedRoom(kLine);
    const double y = pages.Y();
    p.setFont(pages.Font(8.5));
    p.setPen(Qt::black);
    const int left = static_cast<int>(Qt::AlignLeft | Qt::AlignVCenter);
    p.drawText(pages.Rect(pages.Left(), y, 210, kLine), left, Q(l.label));
    p.setFont(pages.NumberFont(8.5));
    // A line without a mark may run to the page's edge (the 粗差检查 block's).
    const bool marked = l.verdict != LineVerdict::kNone;
    const double width = marked ? 330.0 : std::max(330.0, pages.Width() - 215);
    const QRectF value = pages.Rect(pages.Left() + 215, y, width, kLine);
    p.drawText(value, left, QFontMetricsF(p.font(), p.device()).elidedText(Q(l.value), Qt::ElideRight, value.width()));
    if (marked) {
      p.setFont(pages.Font(8.5, true));
      p.setPen(QColor(QRgb(VerdictRgb(l.verdict))));
      p.drawText(pages.Rect(pages.Left() + 550, y, 70, kLine), left, QString::fromUtf8(LineVerdictText(l.verdict)));
    }
    pages.Y() += kLine;
  }
}

void Sketch(Pages& pages, const SketchDrawing& drawing) {
  const double room = pages.Room() - 4;
  const double w = std::min(pages.Width(), room * drawing.width / drawing.height);
  const double h = w * drawing.height / drawing.width;
  PaintSketch(pages.Painter(), drawing, pages.Rect(pages.Left() + (pages.Width() - w) / 2, pages.Y(), w, h));
  pages.Y() += h;
}

// The room a section's blocks take that must stay on one page with its heading.
double SectionHeight(const SheetDocument& doc, std::size_t section) {
  double h = kGapPt + kHeadingPt * 1.6;
  for (std::size_t k = section + 1; k < doc.blocks.size() && doc.blocks[k].kind != BlockKind::kSection; ++k) {
    const Block& b = doc.blocks[k];
    if (b.kind == BlockKind::kLines) h += kLine * static_cast<double>(b.lines.size());
    if (b.kind == BlockKind::kVerdict) h += kVerdictPt * 1.6;
  }
  return h;
}

// A heading and the first lines of what follows it: a heading is never left
// alone at a page's foot.
double HeadingWithFirstLines(const SheetDocument& doc, std::size_t heading) {
  double h = kGapPt + kHeadingPt * 1.6;
  std::size_t k = heading + 1;
  // A small-print note under the heading (严密平差's) goes with what follows it.
  if (k < doc.blocks.size() && doc.blocks[k].kind == BlockKind::kNote) {
    h += 6.5 * 1.6;
    ++k;
  }
  if (k >= doc.blocks.size()) return h;
  const Block& next = doc.blocks[k];
  constexpr double kFirst = 2;  // lines kept with the heading
  switch (next.kind) {
    case BlockKind::kLines: h += kLine * std::min(kFirst, static_cast<double>(next.lines.size())); break;
    case BlockKind::kItems: h += 9 * 1.6 * std::min(kFirst, static_cast<double>(next.items.size())); break;
    case BlockKind::kTable: h += 11 * (2 + kFirst); break;  // its heading and first rows
    case BlockKind::kVerdict: h += kVerdictPt * 1.6; break;
    case BlockKind::kFailure: h += 9 * 1.6; break;
    default: break;
  }
  return h;
}

void Write(const SheetDocument& doc, QPagedPaintDevice& writer, QPainter& painter, const QString& family) {
  Pages pages(writer, painter, family, Q(doc.stamp), Q(doc.page_title.empty() ? kSheetTitle : doc.page_title));
  for (std::size_t i = 0; i < doc.blocks.size(); ++i) {
    const Block& b = doc.blocks[i];
    switch (b.kind) {
      case BlockKind::kTitle: pages.Text(Q(b.text), 16, true, Qt::AlignHCenter); break;
      case BlockKind::kStamp:
        // In every page's top margin (Pages); a job's under its sheet's title
        // and in the margin of the sheet's further pages.
        if (doc.several_sheets) {
          pages.Text(Q(b.text), 12, true, Qt::AlignHCenter, QColor(QRgb(kFailRgb)));
          pages.SetStamp(Q(b.text));
        }
        break;
      case BlockKind::kMeta: pages.Text(Q(b.text), 9, false, Qt::AlignHCenter); break;
      case BlockKind::kPageBreak:
        if (doc.several_sheets) pages.SetStamp(QString());
        pages.NewPage();
        break;
      case BlockKind::kSection:
        if (b.keep_together && b.section != SectionId::kSketch) pages.NeedRoom(SectionHeight(doc, i));
        if (!b.heading_shown) break;
        pages.NeedRoom(HeadingWithFirstLines(doc, i));
        if (pages.Y() > pages.Left()) pages.Y() += kGapPt;
        pages.Text(Q(b.text), kHeadingPt, true);
        break;
      case BlockKind::kSubheading:
        pages.NeedRoom(HeadingWithFirstLines(doc, i));
        pages.Y() += kGapPt;
        pages.Text(Q(b.text), kHeadingPt, true);
        break;
      case BlockKind::kTable: {
        const DocumentTable& table = doc.tables[b.table];
        TableDrawer drawer(pages, *table.schema);
        SheetRow row;
        for (std::size_t r = 0; r < table.rows; ++r) {
          const SheetRowKind kind = table.fill(r, row);
          drawer.Add(row, kind == SheetRowKind::kSum, kind == SheetRowKind::kSide || kind == SheetRowKind::kDirection);
        }
        break;
      }
      case BlockKind::kNote: pages.Text(Q(b.text), 6.5); break;
      case BlockKind::kLines: Lines(pages, b.lines); break;
      case BlockKind::kVerdict:
        pages.Text(Q(b.text), kVerdictPt, true, Qt::AlignLeft, QColor(QRgb(VerdictRgb(b.verdict))));
        break;
      case BlockKind::kItems:
        for (const std::string& item : b.items) pages.Text(Q(item), 9, false, Qt::AlignLeft);
        break;
      case BlockKind::kFailure: pages.Text(Q(b.text), 9, false, Qt::AlignLeft, QColor(QRgb(kFailRgb))); break;
      case BlockKind::kFigure:
        if (doc.figure) Sketch(pages, *doc.figure);
        else if (doc.source) Sketch(pages, DrawSketch(SketchInputOf(*doc.source)));
        break;
    }
  }
}

void CheckPrintable(const SheetTable& table) {
  if (table.points.size() < 2) throw std::runtime_error("计算表是空的，没有可写的内容");
  if (table.summary.n > RowOf(OutputFormat::kPdf).max_sides) {
    throw std::runtime_error("PDF 计算表最多容纳 " + std::to_string(kPdfMaxSides) +
                             " 条边（连同严密平差约 640 页），这条导线有 " + std::to_string(table.summary.n) +
                             " 条边；请改写 .html、.csv 或 .txt");
  }
}

}  // namespace

QColor QtColour(std::uint32_t rgb) { return QColor(QRgb(rgb)); }

void PaintSheet(const SheetTable& table, QPagedPaintDevice& device) {
  CheckPrintable(table);
  PaintDocument(BuildSheetDocument(table), device);
}

void PaintDocument(const SheetDocument& document, QPagedPaintDevice& device) {
  if (device.logicalDpiX() != kResolution || device.logicalDpiY() != kResolution) {
    throw std::runtime_error("程序内部错误：打印设备的分辨率应为 " + std::to_string(kResolution) + " dpi");
  }
  const QString family = ChineseFamily();
  device.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape, QMarginsF()));
  QPainter painter;
  if (!painter.begin(&device)) throw std::runtime_error("无法开始打印");
  Write(document, device, painter, family);
  if (!painter.end()) throw std::runtime_error("打印失败");
}

void WritePdfSheet(const SheetTable& table, const std::string& path, const std::string& shown_as) {
  CheckPrintable(table);
  WritePdfDocument(BuildSheetDocument(table), path, shown_as);
}

void WritePdfDocument(const SheetDocument& document, const std::string& path, const std::string& shown_as) {
  const std::string& shown = shown_as.empty() ? path : shown_as;
  EnsureApplication();
  const QString family = ChineseFamily();
  // A file of our own, so that a write or close error (a full disk) is seen:
  // the writer's own file reports none.
  QFile file(Q(path));
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
    throw std::runtime_error("无法写入文件 " + shown);
  }
  QPdfWriter writer(&file);
  writer.setResolution(kResolution);
  writer.setTitle(Q(document.page_title.empty() ? kSheetTitle : document.page_title));
  writer.setCreator(QStringLiteral("traverse-sheet"));
  writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape, QMarginsF()));
  QPainter painter;
  if (!painter.begin(&writer)) throw std::runtime_error("无法写入文件 " + shown);
  Write(document, writer, painter, family);
  if (!painter.end()) throw std::runtime_error("写入文件 " + shown + " 失败");
  file.flush();
  const bool written = file.error() == QFileDevice::NoError;
  file.close();
  if (!written || file.error() != QFileDevice::NoError) {
    throw std::runtime_error("写入文件 " + shown + " 时出错（磁盘已满或文件超出大小限制）");
  }
}

}  // namespace traverse
