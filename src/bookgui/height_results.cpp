/*
 * Shows the heights result as a two-page stack: page 0 is a wrapped label saying why there is no
 * table, and page 1 holds the heights table, a three-column list of closure lines and verdicts,
 * and the reductions table. SetResult walks the computed book's sheet document and picks the
 * tables found under the heights and reductions sections. It hands them to two DocumentTableModel
 * instances, which build each row on demand through the table's fill callback. Each model holds
 * the shared ComputedBook, which keeps the DocumentTable it points into alive. The first closure
 * item is kept for Closure() and for the screen-reader description.
 */
#include "bookgui/height_results.h"

#include <QBrush>
#include <QFont>
#include <QHeaderView>
#include <QLabel>
#include <QStackedWidget>
#include <QTableView>
#include <QTableWidget>
#include <QVBoxLayout>

#include "bookgui/book_models.h"
#include "bookgui/qt_text.h"
#include "pdf/pdf_sheet.h"
#include "sheet/palette.h"

namespace traverse {
namespace {

// Builds a read-only, selectable cell; a valid colour also makes the text bold so verdicts stand
// out, while the default invalid QColor leaves the cell plain.
QTableWidgetItem* Item(const QString& text, const QColor& colour = QColor()) {
  auto* item = new QTableWidgetItem(text);
  item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
  if (colour.isValid()) {
    item->setForeground(colour);
    QFont bold = item->font();
    bold.setBold(true);
    item->setFont(bold);
  }
  return item;
}

// Builds a read-only view with no row numbers, a fixed row height of font height plus 6 pixels,
// and no eliding, so long numbers show whole once the columns are resized to their contents.
QTableView* ResultView(QAbstractItemModel* model, const QString& name) {
  auto* view = new QTableView;
  view->setModel(model);
  view->setAccessibleName(name);
  view->verticalHeader()->hide();
  view->verticalHeader()->setDefaultSectionSize(view->fontMetrics().height() + 6);
  view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  view->setEditTriggers(QAbstractItemView::NoEditTriggers);
  view->setTextElideMode(Qt::ElideNone);
  return view;
}

}  // namespace

// ---- A document table -----------------------------------------------------------

void DocumentTableModel::SetTable(std::shared_ptr<const ComputedBook> computed, const DocumentTable* table) {
  beginResetModel();
  // The book is held only while there is a table, because the table pointer lives inside its
  // document; a null table also releases the book.
  computed_ = table ? std::move(computed) : nullptr;
  table_ = table;
  // Invalidates the one-row cache; -1 cast to size_t is the largest value and never a real row
  // index.
  cachedRow_ = static_cast<std::size_t>(-1);
  endResetModel();
}

int DocumentTableModel::rowCount(const QModelIndex& parent) const {
  // The model is flat: a valid parent has no children, and no table means no rows.
  return parent.isValid() || !table_ ? 0 : static_cast<int>(table_->rows);
}

int DocumentTableModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() || !table_ ? 0 : static_cast<int>(table_->schema->columns.size());
}

QVariant DocumentTableModel::data(const QModelIndex& index, int role) const {
  if (!table_ || !index.isValid()) return {};
  const std::size_t r = static_cast<std::size_t>(index.row());
  // Only one row is cached. Views ask for every role of every cell in a row in turn, so with 7
  // columns and 4 roles the 28 calls for one row cost a single fill.
  if (r != cachedRow_) {
    // Cleared before filling so cells left over from the previous row never show in this one.
    cache_ = SheetRow();
    cachedKind_ = table_->fill(r, cache_);
    cachedRow_ = r;
  }
  switch (role) {
    case Qt::DisplayRole:
      // The column indexes cache_ unchecked, so fill must produce one cell per schema column.
      return Q(cache_[static_cast<std::size_t>(index.column())]);
    case Qt::TextAlignmentRole:
      // The first column holds names and reads left; the number columns align right.
      return index.column() == 0 ? QVariant(Qt::AlignLeft | Qt::AlignVCenter)
                                 : QVariant(Qt::AlignRight | Qt::AlignVCenter);
    case Qt::FontRole:
      // Sum rows are bold; other row kinds use the view's font.
      if (cachedKind_ == SheetRowKind::kSum) {
        QFont bold;
        bold.setBold(true);
        return bold;
      }
      return {};
    case Qt::ForegroundRole:
      // Side rows get a fixed blue-grey text; every other kind keeps the default colour.
      return cachedKind_ == SheetRowKind::kSide ? QVariant(QBrush(QColor(0x30, 0x40, 0x80))) : QVariant();
    default:
      return {};
  }
}

QVariant DocumentTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
  // Only horizontal display headings are given; the views hide the vertical header anyway.
  if (role != Qt::DisplayRole || orientation != Qt::Horizontal || !table_) return {};
  return HeadingText(*table_->schema, section);
}

// ---- The tab ---------------------------------------------------------------------------

HeightResults::HeightResults(QWidget* parent) : QWidget(parent), heightsModel_(this), reductionsModel_(this) {
  // The page order matters: the label is added first as index 0 and the tables page second as
  // index 1, and SetResult switches by these numbers.
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  stack_ = new QStackedWidget;
  why_ = new QLabel;
  why_->setWordWrap(true);
  why_->setAlignment(Qt::AlignTop | Qt::AlignLeft);
  why_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  why_->setMargin(12);
  stack_->addWidget(why_);

  auto* page = new QWidget;
  auto* layout = new QVBoxLayout(page);
  heightsView_ = ResultView(&heightsModel_, QStringLiteral("高程计算表"));
  reductionsView_ = ResultView(&reductionsModel_, QStringLiteral("边长归算"));
  lines_ = new QTableWidget(0, 3);
  lines_->setHorizontalHeaderLabels({QStringLiteral("项目"), QStringLiteral("数值"), QStringLiteral("结论")});
  lines_->verticalHeader()->hide();
  lines_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  lines_->horizontalHeader()->setStretchLastSection(true);
  lines_->setAccessibleName(QStringLiteral("高程闭合差"));
  // Stretch factors 4:2:2 give the heights table half the page height, and the lines and the
  // reductions a quarter each.
  layout->addWidget(heightsView_, 4);
  layout->addWidget(lines_, 2);
  layout->addWidget(reductionsView_, 2);
  stack_->addWidget(page);
  outer->addWidget(stack_);
  setAccessibleName(QStringLiteral("高程"));
}

void HeightResults::SetResult(std::shared_ptr<const ComputedBook> computed) {
  // Cleared first so Closure() is empty on every path that shows no heights.
  closure_.clear();
  const BookResult& result = computed->result;
  // On failure or with no document, both models are emptied, which also drops their hold on the
  // book.
  if (!result.Ok() || !computed->document) {
    heightsModel_.SetTable(nullptr, nullptr);
    reductionsModel_.SetTable(nullptr, nullptr);
    // The heights' own mistakes here; the plane's are on the other pages,
    // which know which of them to show yet.
    QString heightIssues;
    int count = 0;
    // Every height issue is counted, but only the first 20 messages are listed; with 25 issues the
    // heading says 25 and 20 lines follow.
    for (const CellIssue& i : result.issues) {
      const bool height = i.place == IssuePlace::kKnownHeight || i.place == IssuePlace::kTrigCell ||
                          i.place == IssuePlace::kLevelCell;
      if (height && ++count <= 20) heightIssues += Q(i.message) + QLatin1Char('\n');
    }
    QString why = QStringLiteral("平面计算表算出之后，这里是高程计算表。");
    // Priority: height issues first, then the failure text, then the job notice; otherwise the
    // default text stays.
    if (count > 0) {
      why = QStringLiteral("高程观测有 %1 处错误，改正后才有高程计算表：\n\n").arg(count) + heightIssues;
    } else if (!result.failure.empty()) {
      why = QStringLiteral("无法计算：") + Q(result.failure);
    } else if (result.job) {
      why = QStringLiteral("这是作业记录簿：各导线的高程计算表在“成果表”页该导线的计算表之后，成果表的 H 为平差后的高程。");
    }
    why_->setText(why);
    stack_->setCurrentIndex(0);
    return;
  }
  const SheetDocument& document = *computed->document;
  const DocumentTable* heights = nullptr;
  const DocumentTable* reductions = nullptr;
  struct Line {
    QString label, value;
    LineVerdict verdict = LineVerdict::kNone;
  };
  std::vector<Line> lines;
  // Starting outside the two sections skips every block before the first section marker.
  SectionId section = SectionId::kClassical;
  bool any = false;
  // A section block switches the current section, and the blocks after it belong to that section
  // until the next section block.
  for (const Block& b : document.blocks) {
    if (b.kind == BlockKind::kSection) section = b.section;
    if (section != SectionId::kHeights && section != SectionId::kReductions) continue;
    any = true;
    switch (b.kind) {
      case BlockKind::kTable:
        (section == SectionId::kHeights ? heights : reductions) = &document.tables[b.table];
        break;
      case BlockKind::kItems:
        for (const std::string& item : b.items) {
          lines.push_back({QString(), Q(item)});
          // rfind at position 0 is a prefix test; only the first item that starts with the closure
          // prefix is kept.
          if (closure_.isEmpty() && item.rfind("高程闭合差", 0) == 0) closure_ = Q(item);
        }
        break;
      case BlockKind::kFailure:
        lines.push_back({QStringLiteral("无法计算高程"), Q(b.text)});
        break;
      case BlockKind::kVerdict:
        lines.push_back({QStringLiteral("结论"), Q(b.text), b.verdict});
        break;
      case BlockKind::kLines:
        for (const SheetLine& l : b.lines) lines.push_back({Q(l.label), Q(l.value), l.verdict});
        break;
      default:
        break;
    }
  }
  // No block fell under either section, so the explanation page is shown instead of empty tables.
  if (!any) {
    why_->setText(QStringLiteral("这本记录簿没有高程观测：在左边“高程观测”页给出起始点 A 的高程 HA（和闭合点 B 的 HB），"
                                 "再输入各边的三角高程观测或水准高差，这里就是高程计算表。"));
    stack_->setCurrentIndex(0);
    heightsModel_.SetTable(nullptr, nullptr);
    reductionsModel_.SetTable(nullptr, nullptr);
    return;
  }
  // Passing computed keeps the document alive for the table pointers; a null table leaves that
  // model empty.
  heightsModel_.SetTable(computed, heights);
  reductionsModel_.SetTable(computed, reductions);
  // A section without a table hides its view rather than showing an empty grid.
  heightsView_->setVisible(heights != nullptr);
  reductionsView_->setVisible(reductions != nullptr);
  // The rows are rebuilt on every result; setItem owns each new item and replaces the old one.
  lines_->setRowCount(static_cast<int>(lines.size()));
  for (int r = 0; r < static_cast<int>(lines.size()); ++r) {
    const Line& l = lines[static_cast<std::size_t>(r)];
    lines_->setItem(r, 0, Item(l.label));
    lines_->setItem(r, 1, Item(l.value));
    // The verdict cell is coloured only when there is a verdict; kNone gets an invalid colour and
    // stays plain.
    lines_->setItem(r, 2, Item(Q(LineVerdictText(l.verdict)),
                               l.verdict == LineVerdict::kNone ? QColor() : QtColour(VerdictRgb(l.verdict))));
  }
  lines_->resizeColumnsToContents();
  heightsView_->resizeColumnsToContents();
  reductionsView_->resizeColumnsToContents();
  // The closure in a screen reader's words too, as the verdict below the tabs.
  lines_->setAccessibleDescription(closure_);
  stack_->setCurrentIndex(1);
}

}  // namespace traverse
