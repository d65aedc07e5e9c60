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
#include "sheet/sheet_rows.h"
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
  Pages(QPagedPaintDevice& writer, QPainter& painter, const QString& family, const QString& stamp)
      : writer_(writer), painter_(painter), family_(family), stamp_(stamp) {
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

  // A line of text at the current place, on a new page when this one is full.
  void Text(const QString& text, double size_pt, bool bold = false, Qt::Alignment align = Qt::AlignLeft,
            QColor colour = Qt::black) {
    const double h = size_pt * 1.6;
    NeedRoom(h);
    painter_.setFont(Font(size_pt, bold));
    painter_.setPen(colour);
    painter_.drawText(Rect(Left(), y_, width_, h), static_cast<int>(align | Qt::AlignVCenter), text);
    y_ += h;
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
                      QStringLiteral("附合导线坐标计算表　第 %1 页").arg(page_));
    if (stamp_.isEmpty()) return;
    // In the top margin, so that no page of a failed sheet goes without it.
    painter_.setFont(Font(11, true));
    painter_.setPen(QColor(0xb0, 0, 0));
    painter_.drawText(Rect(Left(), 6, width_, kMarginPt - 8),
                      static_cast<int>(Qt::AlignHCenter | Qt::AlignVCenter), stamp_);
  }

  QPagedPaintDevice& writer_;
  QPainter& painter_;
  QString family_;
  QString stamp_;
  double width_ = 0, height_ = 0, y_ = 0;
  int page_ = 0;
};

// A table with a two-row heading repeated on every page it runs over.
class TableDrawer {
 public:
  TableDrawer(Pages& pages, const std::vector<HeadingGroup>& groups, const char* const* sub,
              std::vector<double> weights)
      : pages_(pages), groups_(groups), sub_(sub) {
    double total = 0;
    for (double w : weights) total += w;
    for (double w : weights) widths_.push_back(w / total * pages.Width());
  }

  template <typename Row>
  void Add(const Row& cells, bool bold, bool dotted) {
    if (pages_.Room() < kRow || !headed_) {
      if (headed_) pages_.NewPage();
      Heading();
    }
    QPainter& p = pages_.Painter();
    p.setFont(pages_.NumberFont(7, bold));
    const QFontMetricsF metrics(p.font(), p.device());
    // A name wraps in its cell, however long: never cut so that two read alike.
    const int wrap = static_cast<int>(Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWrapAnywhere);
    const QString name = Q(cells[0]);
    const double nameHeight =
        metrics.boundingRect(pages_.Rect(0, 0, widths_[0] - 4, kRow), wrap, name).height() / kUnitsPerPoint;
    // A name longer than a page (thousands of characters) is cut at the page.
    const double h = std::min(std::max(kRow, nameHeight + 3), pages_.Height() - 2 * kRow);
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
      p.drawText(cell, static_cast<int>(Qt::AlignRight | Qt::AlignVCenter), text);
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
    p.fillRect(pages_.Rect(pages_.Left(), y, pages_.Width(), 2 * kRow), QColor(0xee, 0xf1, 0xf5));
    double x = pages_.Left();
    std::size_t column = 0;
    const int centre = static_cast<int>(Qt::AlignCenter);
    for (const HeadingGroup& g : groups_) {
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
                     QString::fromUtf8(sub_[column + i]));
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
  const std::vector<HeadingGroup>& groups_;
  const char* const* sub_;
  std::vector<double> widths_;
  bool headed_ = false;
};

void Lines(Pages& pages, const std::vector<SheetLine>& lines) {
  QPainter& p = pages.Painter();
  for (const SheetLine& l : lines) {
    pages.NeedRoom(13);
    const double y = pages.Y();
    p.setFont(pages.Font(8.5));
    p.setPen(Qt::black);
    const int left = static_cast<int>(Qt::AlignLeft | Qt::AlignVCenter);
    p.drawText(pages.Rect(pages.Left(), y, 210, 13), left, Q(l.label));
    p.setFont(pages.NumberFont(8.5));
    // A line without a verdict may run to the page's edge (the 粗差检查 block's).
    const double width = l.verdict.empty() ? std::max(330.0, pages.Width() - 215) : 330.0;
    const QRectF value = pages.Rect(pages.Left() + 215, y, width, 13);
    p.drawText(value, left, QFontMetricsF(p.font(), p.device()).elidedText(Q(l.value), Qt::ElideRight, value.width()));
    if (!l.verdict.empty()) {
      const bool ok = l.verdict == "合格" || l.verdict == "通过";
      p.setFont(pages.Font(8.5, true));
      p.setPen(ok ? QColor(0x0a, 0x6b, 0x0a) : QColor(0xb0, 0, 0));
      p.drawText(pages.Rect(pages.Left() + 550, y, 70, 13), left, Q(l.verdict));
    }
    pages.Y() += 13;
  }
}

void Sketch(Pages& pages, const SheetTable& table) {
  const SketchDrawing drawing = DrawSketch(SketchInputOf(table));
  pages.NewPage();
  pages.Text(QStringLiteral("导线略图"), 12, true);
  const double room = pages.Room() - 4;
  const double w = std::min(pages.Width(), room * drawing.width / drawing.height);
  const double h = w * drawing.height / drawing.width;
  PaintSketch(pages.Painter(), drawing, pages.Rect(pages.Left() + (pages.Width() - w) / 2, pages.Y(), w, h));
  pages.Y() += h;
}

void Write(const SheetTable& table, QPagedPaintDevice& writer, QPainter& painter, const QString& family) {
  Pages pages(writer, painter, family, Unusable(table) ? QString::fromUtf8(kUnusableStamp) : QString());
  pages.Text(QStringLiteral("附合导线坐标计算表"), 16, true, Qt::AlignHCenter);
  std::string meta = "起始点 " + IsolatedName(table.points.front().name) + "　闭合点 " +
                     IsolatedName(table.points.back().name) +
                     "　导线边数 N = " + std::to_string(table.summary.n);
  if (table.verdict) meta += std::string("　等级：") + LimitsOf(table.verdict->grade).name + "导线";
  pages.Text(Q(meta), 9, false, Qt::AlignHCenter);

  TableDrawer classical(pages, SheetHeadingGroups(), SheetSubHeadings().data(),
                        {58, 64, 42, 64, 64, 56, 56, 56, 38, 38, 56, 56, 67, 67});
  const SheetRows rows(table);
  SheetRow row;
  for (std::size_t r = 0; r < rows.size(); ++r) {
    const SheetRowKind kind = rows.Fill(r, row);
    classical.Add(row, kind == SheetRowKind::kSum, kind == SheetRowKind::kSide || kind == SheetRowKind::kDirection);
  }
  if (rows.Printed()) pages.Text(QString::fromUtf8(kRoundingNote), 6.5);

  // 辅助计算 and its verdict on one page: a block that does not fit starts
  // the next page with its heading.
  const std::vector<SheetLine> auxiliary = AuxiliaryLines(table);
  pages.Y() += 8;
  pages.NeedRoom(12 * 1.6 + 13 * static_cast<double>(auxiliary.size()) + (table.verdict ? 11 * 1.6 : 0));
  pages.Text(QStringLiteral("辅助计算"), 12, true);
  Lines(pages, auxiliary);
  if (table.verdict) {
    pages.Text(Q(OverallVerdict(table)), 11, true, Qt::AlignLeft,
               table.verdict->ok() ? QColor(0x0a, 0x6b, 0x0a) : QColor(0xb0, 0, 0));
  }
  if (table.blunders.shown) {
    pages.Y() += 8;
    pages.Text(QStringLiteral("粗差检查"), 12, true);
    Lines(pages, BlunderLines(table));
  }

  const std::vector<std::string> notes = NoteLines(table);
  if (!notes.empty()) {
    pages.Y() += 8;
    pages.Text(QStringLiteral("说明"), 12, true);
    for (const std::string& line : notes) pages.Text(Q(line), 9, false, Qt::AlignLeft);
  }

  Sketch(pages, table);

  if (!table.rigorous && table.rigorous_failure.empty()) return;
  pages.NewPage();
  pages.Text(QStringLiteral("严密平差（最小二乘，与近似平差对照）"), 12, true);
  if (!table.rigorous) {
    pages.Text(Q(table.rigorous_failure), 9, false, Qt::AlignLeft,
               QColor(0xb0, 0, 0));
    return;
  }
  TableDrawer rigorous(pages, RigorousHeadingGroups(), RigorousSubHeadings().data(),
                       {60, 70, 70, 48, 48, 44, 44, 44, 44, 44, 64, 52, 52});
  RigorousRow rrow;
  for (std::size_t k = 0; k < table.rigorous->result.Points.size() && k < table.points.size(); ++k) {
    FillRigorousRow(table, k, rrow);
    rigorous.Add(rrow, false, false);
  }
  pages.Y() += 8;
  pages.Text(QStringLiteral("精度评定"), 12, true);
  Lines(pages, RigorousLines(table));
}

void CheckPrintable(const SheetTable& table) {
  if (table.points.size() < 2) throw std::runtime_error("计算表是空的，没有可写的内容");
  if (table.summary.n > kPdfMaxSides) {
    throw std::runtime_error("PDF 计算表最多容纳 " + std::to_string(kPdfMaxSides) +
                             " 条边（连同严密平差约 640 页），这条导线有 " + std::to_string(table.summary.n) +
                             " 条边；请改写 .html、.csv 或 .txt");
  }
}

}  // namespace

void PaintSheet(const SheetTable& table, QPagedPaintDevice& device) {
  CheckPrintable(table);
  if (device.logicalDpiX() != kResolution || device.logicalDpiY() != kResolution) {
    throw std::runtime_error("程序内部错误：打印设备的分辨率应为 " + std::to_string(kResolution) + " dpi");
  }
  const QString family = ChineseFamily();
  device.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape, QMarginsF()));
  QPainter painter;
  if (!painter.begin(&device)) throw std::runtime_error("无法开始打印");
  Write(table, device, painter, family);
  if (!painter.end()) throw std::runtime_error("打印失败");
}

void WritePdfSheet(const SheetTable& table, const std::string& path) {
  CheckPrintable(table);
  EnsureApplication();
  const QString family = ChineseFamily();
  // A file of our own, so that a write or close error (a full disk) is seen:
  // the writer's own file reports none.
  QFile file(Q(path));
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
    throw std::runtime_error("无法写入文件 " + path);
  }
  QPdfWriter writer(&file);
  writer.setResolution(kResolution);
  writer.setTitle(QStringLiteral("附合导线坐标计算表"));
  writer.setCreator(QStringLiteral("traverse-sheet"));
  writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape, QMarginsF()));
  QPainter painter;
  if (!painter.begin(&writer)) throw std::runtime_error("无法写入文件 " + path);
  Write(table, writer, painter, family);
  if (!painter.end()) throw std::runtime_error("写入文件 " + path + " 失败");
  file.flush();
  const bool written = file.error() == QFileDevice::NoError;
  file.close();
  if (!written || file.error() != QFileDevice::NoError) {
    throw std::runtime_error("写入文件 " + path + " 时出错（磁盘已满或文件超出大小限制）");
  }
}

}  // namespace traverse
