/*
 * Keeps the 高程观测 page's two grids and its HA and HB fields in step with the book held by
 * BookDocument. Every edit goes through SetHeightCell, ReplaceHeightRows or SetKnownHeight, which
 * push one undo command onto the document's stack. The command applies the change through the
 * document, and the document's row signals reach HeightGridModel, which turns them into Qt's
 * insert, remove and repaint notifications. HeightGridView adds the spreadsheet keys, the
 * clipboard and the context menu on top of these same edit functions. HeightsPane builds the page,
 * and SetResult lays each computation's refusals and warnings over the cells and fields.
 */
#include "bookgui/height_grid.h"

#include <QAbstractItemDelegate>
#include <QApplication>
#include <QBrush>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QUndoCommand>
#include <QVBoxLayout>

#include <algorithm>
#include <set>
#include <utility>

#include "bookgui/book_document.h"
#include "bookgui/book_models.h"
#include "bookgui/qt_text.h"
#include "edit/edit_job.h"

namespace traverse {
namespace {

// kRefused and kWarned colour the background of a marked cell; kInherited is the text colour of an
// empty mode cell that shows the mode it takes from the rows above.
const QColor kRefused(0xf4, 0xb4, 0xb4);
const QColor kWarned(0xfb, 0xe8, 0x8c);
const QColor kInherited(0x80, 0x80, 0x80);

// The two trigonometric columns whose empty cells mean "as the row above", as indices into a row's
// cells.
constexpr std::size_t kVerticalMode = static_cast<std::size_t>(TrigColumn::kVerticalMode);
constexpr std::size_t kDistanceMode = static_cast<std::size_t>(TrigColumn::kDistanceMode);

// One undo step that replaces count rows from first with the rows it holds. Redo and undo each
// hand their vector to ApplyHeightRows and keep what comes back, so one vector swaps in and out.
// Redo replaces count_ rows with rows_.size() rows; undo then replaces those added_ rows again.
class HeightRowsCommand : public QUndoCommand {
 public:
  HeightRowsCommand(BookDocument& document, HeightList list, std::size_t first, std::size_t count,
                    std::vector<HeightEditRow> rows, const QString& text)
      : QUndoCommand(text), document_(document), list_(list), first_(first), count_(count), rows_(std::move(rows)) {}
  void redo() override {
    // added_ must be read before rows_ is moved away. For example, inserting two rows at 5 over
    // none sets added_ to 2, so undo replaces rows 5 and 6 with what redo got back.
    added_ = rows_.size();
    rows_ = document_.ApplyHeightRows(list_, first_, count_, std::move(rows_));
  }
  void undo() override { rows_ = document_.ApplyHeightRows(list_, first_, added_, std::move(rows_)); }

 private:
  BookDocument& document_;
  HeightList list_;
  std::size_t first_, count_, added_ = 0;
  std::vector<HeightEditRow> rows_;
};

// One undo step for HA (end 0) or HB (any other end). Redo and undo are the same swap: the text
// held and the book's text trade places.
class KnownHeightCommand : public QUndoCommand {
 public:
  KnownHeightCommand(BookDocument& document, std::size_t end, std::string text)
      : QUndoCommand(QStringLiteral("修改已知高程")), document_(document), end_(end), other_(std::move(text)) {}
  void redo() override { Swap(); }
  void undo() override { Swap(); }

 private:
  void Swap() {
    const auto& h = document_.Book().heights;
    // A copy, not a reference: ApplyKnownHeight changes the string that h refers to.
    std::string now = end_ == 0 ? h.start_h : h.end_h;
    document_.ApplyKnownHeight(end_, other_);
    other_ = std::move(now);
  }
  BookDocument& document_;
  std::size_t end_;
  std::string other_;
};

// The headings as the grids show them, with units.
const char* Heading(HeightList list, int column) {
  // Each "\n" splits a heading over two header lines, and the trigonometric header is made two
  // lines tall to fit them.
  static const char* const kTrig[kTrigColumns] = {"起点",         "终点",         "竖直角/天顶距\n(DDD.MMSS)",
                                                  "距离\n(m)",     "仪器高\ni (m)", "目标高\nv (m)",
                                                  "竖直角\n记法", "距离\n种类"};
  static const char* const kLevel[kLevelColumns] = {"起点", "终点", "高差 h (m)"};
  return list == HeightList::kTrig ? kTrig[column] : kLevel[column];
}

// A copied cell, quoted as spreadsheets quote it when it holds a tab, a line
// end or a quote.
QString CopiedCell(const QString& text) {
  // A cell with no tab, line end or quote is copied as it stands.
  if (!text.contains(QLatin1Char('\t')) && !text.contains(QLatin1Char('\n')) && !text.contains(QLatin1Char('"'))) {
    return text;
  }
  QString quoted = text;
  // Inner quotes are doubled before the whole is quoted: a"b becomes "a""b".
  quoted.replace(QLatin1String("\""), QLatin1String("\"\""));
  return QLatin1Char('"') + quoted + QLatin1Char('"');
}

}  // namespace

// ---- Edits ------------------------------------------------------------------------

void ReplaceHeightRows(BookDocument& document, HeightList list, std::size_t first, std::size_t count,
                       std::vector<HeightEditRow> rows, const QString& what) {
  // Clamps the range into the list. For example, with 3 rows, first 5 and count 2 become first 3
  // and count 0, which is an append at the end.
  const std::size_t size = document.Book().heights.Rows(list).size();
  first = std::min(first, size);
  count = std::min(count, size - first);
  // Nothing removed and nothing added: no undo step.
  if (count == 0 && rows.empty()) return;
  document.Undo().push(new HeightRowsCommand(document, list, first, count, std::move(rows), what));
}

void SetHeightCell(BookDocument& document, HeightList list, std::size_t row, std::size_t column,
                   const std::string& text) {
  // A column the list does not have is ignored.
  if (column >= HeightColumns(list)) return;
  const auto& rows = document.Book().heights.Rows(list);
  // A row at or past the end (the * row) starts from an empty row, replaces nothing, and is added
  // at the end. With 4 rows, typing in row 4 gives first 4, count 0 and one row added.
  HeightEditRow edited = row < rows.size() ? rows[row] : HeightEditRow();
  // The same text as before pushes no undo step.
  if (edited.cells[column] == text) return;
  edited.cells[column] = text;
  ReplaceHeightRows(document, list, std::min(row, rows.size()), row < rows.size() ? 1 : 0, {std::move(edited)},
                    QStringLiteral("输入%1第 %2 行 %3")
                        .arg(Q(HeightListName(list)))
                        .arg(row + 1)
                        .arg(Q(HeightColumnName(list, column))));
}

void SetKnownHeight(BookDocument& document, std::size_t end, const std::string& text) {
  const auto& h = document.Book().heights;
  // An unchanged HA or HB pushes no undo step.
  if ((end == 0 ? h.start_h : h.end_h) == text) return;
  document.Undo().push(new KnownHeightCommand(document, end, text));
}

// ---- The model ---------------------------------------------------------------------

HeightGridModel::HeightGridModel(BookDocument& document, HeightList list, QObject* parent)
    : QAbstractTableModel(parent), document_(document), list_(list) {
  // As the station grid: rows added at the end come out of the * row, so the
  // cell being typed in keeps its place.
  connect(&document_, &BookDocument::heightRowsAboutToBeReplaced, this,
          [this](HeightList changed, std::size_t first, std::size_t count, std::size_t added) {
            // Only changes to this model's own list concern it.
            if (changed != list_) return;
            const std::size_t size = Rows().size();
            // An append is a growth whose replaced range ends at the list's end.
            appending_ = added > count && first + count == size;
            const int f = static_cast<int>(first);
            // The * row sits at index size. The new rows are reported after it, from size + 1, so
            // the row being typed in becomes the first new data row rather than moving down. With
            // 4 rows and one row typed in the * row, rows 5 to 5 are inserted and row 4 keeps the
            // edited cell.
            if (appending_) {
              beginInsertRows({}, static_cast<int>(size) + 1, static_cast<int>(size + added - count));
            } else if (added > count) {
              beginInsertRows({}, f + static_cast<int>(count), f + static_cast<int>(added) - 1);
            } else if (count > added) {
              beginRemoveRows({}, f + static_cast<int>(added), f + static_cast<int>(count) - 1);
            }
          });
  connect(&document_, &BookDocument::heightRowsReplaced, this,
          [this](HeightList changed, std::size_t first, std::size_t count, std::size_t added) {
            if (changed != list_) return;
            // The mode cache is rebuilt only when the row count differs. A same-size edit of a
            // mode cell would otherwise keep stale sources, so it is dropped on every change.
            modeFrom_.clear();
            if (added > count) endInsertRows();
            if (count > added) endRemoveRows();
            // The rows that exist both before and after and may hold new text. When appending,
            // this includes the old * row, which now holds data.
            const std::size_t common = appending_ ? count + 1 : std::min(count, added);
            appending_ = false;
            // A mode cell speaks for the rows below it: they repaint too.
            const int last = list_ == HeightList::kTrig ? rowCount() - 1 : static_cast<int>(first + common) - 1;
            if (common > 0 || list_ == HeightList::kTrig) {
              emit dataChanged(index(static_cast<int>(first), 0), index(std::max(last, static_cast<int>(first)), columnCount() - 1));
            }
            // Row numbers from first on can change, and the * heading moves.
            emit headerDataChanged(Qt::Vertical, static_cast<int>(first), rowCount() - 1);
          });
  connect(&document_, &BookDocument::bookAboutToBeReset, this, [this] { beginResetModel(); });
  // Marks are keyed by row, so a new book drops them until its next result.
  connect(&document_, &BookDocument::bookReset, this, [this] {
    marks_.clear();
    modeFrom_.clear();
    endResetModel();
  });
}

const std::vector<HeightEditRow>& HeightGridModel::Rows() const { return document_.Book().heights.Rows(list_); }

int HeightGridModel::rowCount(const QModelIndex& parent) const {
  // One row more than the list: the empty * row to type into.
  return parent.isValid() ? 0 : static_cast<int>(Rows().size()) + 1;
}

int HeightGridModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(HeightColumns(list_));
}

QVariant HeightGridModel::data(const QModelIndex& index, int role) const {
  const auto& rows = Rows();
  const std::size_t r = static_cast<std::size_t>(index.row());
  const std::size_t c = static_cast<std::size_t>(index.column());
  // Only the trigonometric list has mode columns.
  const bool mode = list_ == HeightList::kTrig && (c == kVerticalMode || c == kDistanceMode);
  // An empty mode cell shows, in grey, the mode it takes from the rows above.
  auto inherited = [&] {
    // Rebuilt lazily from data(), hence the mutable cache.
    if (modeFrom_.size() != rows.size()) {
      // Each row's nearest mode cell above, found once per change of the rows.
      modeFrom_.assign(rows.size(), {kNone, kNone});
      // last[0] follows the vertical-angle mode column and last[1] the distance mode column. Each
      // row takes the sources found above it before its own cells count. If only row 0 holds a
      // vertical mode, rows 1 and 2 take it from row 0, while row 0's own source stays kNone.
      std::array<std::size_t, 2> last{kNone, kNone};
      for (std::size_t k = 0; k < rows.size(); ++k) {
        modeFrom_[k] = last;
        if (!rows[k].cells[kVerticalMode].empty()) last[0] = k;
        if (!rows[k].cells[kDistanceMode].empty()) last[1] = k;
      }
    }
    const std::size_t from = modeFrom_[r][c == kVerticalMode ? 0 : 1];
    if (from != kNone) return Q(rows[from].cells[c]);
    // With no mode cell above, the defaults are a vertical angle and a slope distance.
    return c == kVerticalMode ? QStringLiteral("竖直角") : QStringLiteral("斜距");
  };
  switch (role) {
    case Qt::DisplayRole:
      // The * row shows nothing.
      if (r >= rows.size()) return QString();
      if (mode && rows[r].cells[c].empty()) return inherited();
      return Q(rows[r].cells[c]);
    case Qt::EditRole:
      // Editing and copying use the raw text, so an empty mode cell edits and copies as empty, not
      // as the grey inherited mode.
      return r < rows.size() ? Q(rows[r].cells[c]) : QString();
    case Qt::ForegroundRole:
      if (mode && r < rows.size() && rows[r].cells[c].empty()) return QBrush(kInherited);
      return {};
    case Qt::BackgroundRole:
    case Qt::ToolTipRole: {
      // Both lists use the kTrigColumns stride, which is wide enough for the level list's columns
      // too.
      const auto it = marks_.find(r * kTrigColumns + c);
      if (it == marks_.end()) {
        // An unmarked mode cell still explains in its tooltip what a blank means.
        if (role == Qt::ToolTipRole && mode) {
          return c == kVerticalMode ? QStringLiteral("竖直角 或 天顶距；空白：同上一行")
                                    : QStringLiteral("斜距 或 平距；空白：同上一行");
        }
        return {};
      }
      // A marked cell's message is its tooltip, and its background is red when refused and yellow
      // when only warned.
      if (role == Qt::ToolTipRole) return it->second.message;
      return QBrush(it->second.refused ? kRefused : kWarned);
    }
    case Qt::TextAlignmentRole:
      // Columns from 2 on hold numbers and align right, apart from the two mode columns. In the
      // level list that is the height difference.
      return c >= 2 && !mode ? QVariant(Qt::AlignRight | Qt::AlignVCenter) : QVariant();
    default:
      return {};
  }
}

// The text is trimmed before it reaches the book. The repaint comes from the document's signals,
// not from here, and true is returned even when nothing changed.
bool HeightGridModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (role != Qt::EditRole || !index.isValid()) return false;
  SetHeightCell(document_, list_, static_cast<std::size_t>(index.row()), static_cast<std::size_t>(index.column()),
                S(value.toString().trimmed()));
  return true;
}

Qt::ItemFlags HeightGridModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  // Every cell is editable, the * row included, so typing there adds a row.
  return Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsEditable;
}

QVariant HeightGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (role != Qt::DisplayRole) return {};
  if (orientation == Qt::Horizontal) return Q(Heading(list_, section));
  return section < static_cast<int>(Rows().size()) ? QString::number(section + 1) : QStringLiteral("*");
}

// Refusals come from both the book's issues and the height failures; warnings come from the
// result's warnings. Only issues placed in this model's list are kept.
void HeightGridModel::SetMarks(const BookResult& result) {
  const IssuePlace place = list_ == HeightList::kTrig ? IssuePlace::kTrigCell : IssuePlace::kLevelCell;
  std::unordered_map<std::size_t, Mark> next;
  for (const std::vector<CellIssue>* refused : {&result.issues, &result.height_failures}) {
    for (const CellIssue& i : *refused) {
      // emplace keeps the first mark for a cell, and refusals go in before warnings, so a cell
      // both refused and warned stays red.
      if (i.place == place) next.emplace(i.row * kTrigColumns + i.column, Mark{Q(i.message), true});
    }
  }
  for (const CellIssue& w : result.warnings) {
    if (w.place == place) next.emplace(w.row * kTrigColumns + w.column, Mark{Q(w.message), false});
  }
  // Old and new marks are both repainted, so a cell whose mark went away loses its colour.
  if (next.empty() && marks_.empty()) return;
  std::vector<std::size_t> touched;
  for (const auto& [key, mark] : marks_) touched.push_back(key);
  for (const auto& [key, mark] : next) touched.push_back(key);
  marks_ = std::move(next);
  for (const std::size_t key : touched) {
    const QModelIndex i = index(static_cast<int>(key / kTrigColumns), static_cast<int>(key % kTrigColumns));
    // A mark whose row no longer exists gives an invalid index and is skipped.
    if (i.isValid()) emit dataChanged(i, i, {Qt::BackgroundRole, Qt::ToolTipRole});
  }
}

// An empty string means the cell is unmarked.
QString HeightGridModel::MarkAt(int row, int column) const {
  const auto it = marks_.find(static_cast<std::size_t>(row) * kTrigColumns + static_cast<std::size_t>(column));
  return it == marks_.end() ? QString() : it->second.message;
}

// ---- The view -------------------------------------------------------------------------

HeightGridView::HeightGridView(BookDocument& document, HeightGridModel& model, QWidget* parent)
    : QTableView(parent), document_(document), model_(model) {
  setModel(&model_);
  // Any key starts editing the current cell, as in a spreadsheet.
  setEditTriggers(QAbstractItemView::AnyKeyPressed | QAbstractItemView::EditKeyPressed |
                  QAbstractItemView::DoubleClicked);
  horizontalHeader()->setMinimumSectionSize(36);
  horizontalHeader()->setStretchLastSection(true);
  // Rows have a fixed height of one line of text plus 6 pixels.
  verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  setWordWrap(false);
  // Moving onto a marked cell puts its message on the status line.
  connect(selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex& at) {
    const QString why = model_.MarkAt(at.row(), at.column());
    if (!why.isEmpty()) emit statusMessage(why);
  });
}

bool HeightGridView::event(QEvent* e) {
  // These keys are the window's shortcuts for the station grid: here they
  // belong to this grid.
  if (e->type() == QEvent::ShortcutOverride) {
    // Accepting the override makes Qt deliver the key to this grid as a key press instead of
    // firing the window's shortcut. While an editor is open the event passes on, so the editor
    // keeps its own clipboard keys.
    auto* key = static_cast<QKeyEvent*>(e);
    if (key->matches(QKeySequence::Paste) || key->matches(QKeySequence::Copy) || key->matches(QKeySequence::Cut) ||
        key->matches(QKeySequence::Delete) || key->key() == Qt::Key_Insert ||
        (key->key() == Qt::Key_Delete && key->modifiers() == Qt::ControlModifier)) {
      if (state() != QAbstractItemView::EditingState) {
        e->accept();
        return true;
      }
    }
  }
  return QTableView::event(e);
}

void HeightGridView::keyPressEvent(QKeyEvent* e) {
  if (state() != QAbstractItemView::EditingState) {
    // None of these keys apply while a cell is being edited; the editor gets them.
    if (e->matches(QKeySequence::Paste)) return Paste(QApplication::clipboard()->text());
    if (e->matches(QKeySequence::Copy) || e->matches(QKeySequence::Cut)) {
      QApplication::clipboard()->setText(CopiedText());
      if (e->matches(QKeySequence::Cut)) ClearSelected();
      return;
    }
    // Ctrl+Delete has no standard sequence, so it is matched by key and modifiers.
    if (e->key() == Qt::Key_Delete && e->modifiers() == Qt::ControlModifier) return DeleteRows();
    if (e->matches(QKeySequence::Delete)) return ClearSelected();
    if (e->key() == Qt::Key_Insert) return InsertRows();
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
      const QModelIndex at = currentIndex();
      // Enter moves down one row and keeps the column. With no current cell, row -1 + 1 gives 0
      // and column -1 becomes 0, so it moves to the first cell. From the * row there is no row
      // below and nothing moves.
      const QModelIndex below = model()->index(at.row() + 1, std::max(at.column(), 0));
      if (below.isValid()) setCurrentIndex(below);
      return;
    }
  }
  QTableView::keyPressEvent(e);
}

void HeightGridView::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) {
  // An editor closed by Enter arrives with SubmitModelCache. It closes as with no hint, and the
  // current cell then moves one row down, as Enter does outside an editor.
  QTableView::closeEditor(editor, hint == QAbstractItemDelegate::SubmitModelCache ? QAbstractItemDelegate::NoHint
                                                                                  : hint);
  if (hint == QAbstractItemDelegate::SubmitModelCache) {
    const QModelIndex at = currentIndex();
    const QModelIndex below = model()->index(at.row() + 1, std::max(at.column(), 0));
    // After typing in the * row, the row below is the new * row, so entry can go on row after row.
    if (below.isValid()) setCurrentIndex(below);
  }
}

void HeightGridView::contextMenuEvent(QContextMenuEvent* e) {
  // The menu offers the same edits as the keys.
  QMenu menu(this);
  menu.addAction(QStringLiteral("复制(&C)"), this, [this] { QApplication::clipboard()->setText(CopiedText()); });
  menu.addAction(QStringLiteral("粘贴(&P)"), this, [this] { Paste(QApplication::clipboard()->text()); });
  menu.addAction(QStringLiteral("清除单元格(&L)"), this, [this] { ClearSelected(); });
  menu.addSeparator();
  menu.addAction(QStringLiteral("插入行(&I)"), this, [this] { InsertRows(); });
  menu.addAction(QStringLiteral("删除行(&D)"), this, [this] { DeleteRows(); });
  menu.exec(e->globalPos());
}

void HeightGridView::Paste(const QString& text) {
  if (text.isEmpty()) return;
  // A whole field book on the clipboard is not taken as height rows; the status line points to the
  // station grid instead.
  if (LooksLikeFieldBook(S(text))) {
    emit statusMessage(QStringLiteral("剪贴板中是一本完整的外业记录簿，不是高程观测：请在测站记录中粘贴（Ctrl+G），它会作为新的记录簿打开"));
    return;
  }
  const auto block = SplitPastedBlock(S(text));
  if (block.empty()) return;
  const QModelIndex at = currentIndex();
  // With no current cell the block goes in at row 0, column 0.
  const std::size_t row = at.isValid() ? static_cast<std::size_t>(at.row()) : 0;
  const std::size_t column = at.isValid() ? static_cast<std::size_t>(at.column()) : 0;
  HeightPastePlan plan = PlanHeightPaste(document_.Book().heights, model_.List(), row, column, block);
  // Read before plan.rows is moved away.
  const bool clipped = plan.clipped;
  const std::size_t rows = plan.rows.size();
  if (rows == 0) return;
  ReplaceHeightRows(document_, model_.List(), plan.first, plan.count, std::move(plan.rows), QStringLiteral("粘贴"));
  const int lastColumn = model_.columnCount() - 1;
  // The pasted rows are selected from the paste column to the last column.
  selectionModel()->select(QItemSelection(model_.index(static_cast<int>(plan.first), static_cast<int>(column)),
                                          model_.index(static_cast<int>(plan.first + rows) - 1, lastColumn)),
                           QItemSelectionModel::ClearAndSelect);
  if (clipped) {
    emit statusMessage(QStringLiteral("多出的列没有粘贴：%1只有 %2 列")
                           .arg(Q(HeightListName(model_.List())))
                           .arg(model_.columnCount()));
  }
}

QString HeightGridView::CopiedText() const {
  const QModelIndexList cells = selectionModel()->selectedIndexes();
  if (cells.isEmpty()) return {};
  // Copies the bounding rectangle of the selection, so unselected cells inside it come along.
  // Every row, the last included, ends with a line end.
  int top = cells.front().row(), bottom = top, left = cells.front().column(), right = left;
  for (const QModelIndex& i : cells) {
    top = std::min(top, i.row()), bottom = std::max(bottom, i.row());
    left = std::min(left, i.column()), right = std::max(right, i.column());
  }
  QString text;
  for (int r = top; r <= bottom; ++r) {
    for (int c = left; c <= right; ++c) {
      if (c > left) text += QLatin1Char('\t');
      text += CopiedCell(model_.index(r, c).data(Qt::EditRole).toString());
    }
    text += QLatin1Char('\n');
  }
  return text;
}

std::vector<std::size_t> HeightGridView::SelectedRows() const {
  std::set<std::size_t> rows;
  // Distinct rows in ascending order; with no selection, the current row.
  for (const QModelIndex& i : selectionModel()->selectedIndexes()) rows.insert(static_cast<std::size_t>(i.row()));
  if (rows.empty() && currentIndex().isValid()) rows.insert(static_cast<std::size_t>(currentIndex().row()));
  const std::size_t size = document_.Book().heights.Rows(model_.List()).size();
  std::vector<std::size_t> out;
  for (const std::size_t r : rows) {
    // The * row is dropped, since it holds no data.
    if (r < size) out.push_back(r);
  }
  return out;
}

void HeightGridView::ClearSelected() {
  const auto& rows = document_.Book().heights.Rows(model_.List());
  const QModelIndexList cells = selectionModel()->selectedIndexes();
  // top starts past the end and bottom at 0, so no selected data row leaves top > bottom. An empty
  // list gives top 0 and bottom 0, which the second test on the next line catches.
  std::size_t top = rows.size(), bottom = 0;
  for (const QModelIndex& i : cells) {
    const std::size_t r = static_cast<std::size_t>(i.row());
    if (r < rows.size()) top = std::min(top, r), bottom = std::max(bottom, r);
  }
  if (top > bottom || top >= rows.size()) return;
  // The whole span from top to bottom is replaced in one undo step. Unselected rows inside it go
  // back unchanged.
  std::vector<HeightEditRow> cleared(rows.begin() + static_cast<std::ptrdiff_t>(top),
                                     rows.begin() + static_cast<std::ptrdiff_t>(bottom) + 1);
  bool any = false;
  for (const QModelIndex& i : cells) {
    const std::size_t r = static_cast<std::size_t>(i.row());
    if (r >= rows.size()) continue;
    std::string& cell = cleared[r - top].cells[static_cast<std::size_t>(i.column())];
    any = any || !cell.empty();
    cell.clear();
  }
  // Only a span with at least one non-empty selected cell pushes a step.
  if (any) ReplaceHeightRows(document_, model_.List(), top, cleared.size(), std::move(cleared), QStringLiteral("清除单元格"));
}

void HeightGridView::InsertRows() {
  const std::vector<std::size_t> rows = SelectedRows();
  const std::size_t size = document_.Book().heights.Rows(model_.List()).size();
  // Inserts as many empty rows as the span from the first to the last selected row covers, gaps
  // included, before the first. Rows 2 and 5 selected give 4 empty rows at 2. With nothing
  // selected, one row is added at the end.
  const std::size_t first = rows.empty() ? size : rows.front();
  const std::size_t count = rows.empty() ? 1 : rows.back() - rows.front() + 1;
  ReplaceHeightRows(document_, model_.List(), first, 0, std::vector<HeightEditRow>(count), QStringLiteral("插入行"));
  setCurrentIndex(model_.index(static_cast<int>(first), std::max(currentIndex().column(), 0)));
}

void HeightGridView::DeleteRows() {
  const std::vector<std::size_t> rows = SelectedRows();
  if (rows.empty()) return;
  document_.Undo().beginMacro(QStringLiteral("删除行"));
  // Rows are deleted from the bottom up, so the indices not yet deleted stay valid. The macro
  // makes the whole deletion one undo step.
  for (auto r = rows.rbegin(); r != rows.rend(); ++r) {
    ReplaceHeightRows(document_, model_.List(), *r, 1, {}, QStringLiteral("删除行"));
  }
  document_.Undo().endMacro();
}

// ---- The page -------------------------------------------------------------------------

HeightsPane::HeightsPane(BookDocument& document, QWidget* parent)
    : QWidget(parent),
      document_(document),
      trigModel_(document, HeightList::kTrig),
      levelModel_(document, HeightList::kLevel) {
  setAccessibleName(QStringLiteral("高程观测"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(4, 4, 4, 4);

  auto* known = new QHBoxLayout;
  // e 0 is HA, e 1 is HB. An empty HB means there is no check at the far end.
  for (std::size_t e = 0; e < 2; ++e) {
    auto* edit = new QLineEdit;
    edit->setAccessibleName(Q(KnownHeightName(e)));
    edit->setPlaceholderText(e == 0 ? QStringLiteral("米") : QStringLiteral("米（空白：不检核）"));
    auto* label = new QLabel(e == 0 ? QStringLiteral("A 的高程 HA(&U)") : QStringLiteral("B 的高程 HB(&W)"));
    label->setBuddy(edit);
    known->addWidget(label);
    known->addWidget(edit, 1);
    known_[e] = edit;
    connect(edit, &QLineEdit::editingFinished, this, [this, e] {
      // Ignored while ShowKnownHeights is setting the fields from the book.
      if (!updating_) SetKnownHeight(document_, e, S(known_[e]->text().trimmed()));
    });
  }
  layout->addLayout(known);

  auto grid = [&](HeightGridModel& model, const QString& title, const QString& help, int stretch) {
    auto* label = new QLabel(title);
    label->setToolTip(help);
    auto* view = new HeightGridView(document_, model);
    // The accessible name drops the mnemonic part "(&M)" of the title.
    view->setAccessibleName(title.left(title.indexOf(QLatin1Char('('))));
    view->setAccessibleDescription(help);
    view->setToolTip(help);
    label->setBuddy(view);
    connect(view, &HeightGridView::statusMessage, this, &HeightsPane::statusMessage);
    layout->addWidget(label);
    layout->addWidget(view, stretch);
    return view;
  };
  trigView_ = grid(trigModel_, QStringLiteral("三角高程观测(&M)"),
                   QStringLiteral("每次观测一行：往测 A→B 与返测 B→A（对向观测）各记一行。"
                                  "竖直角带符号；记天顶距、平距时在“竖直角记法”“距离种类”中注明，下面各行同上。"),
                   3);
  // The help stays on the label and in the accessible description; the grid itself keeps only the
  // cells' own tooltips.
  trigView_->setToolTip(QString());
  trigView_->setColumnWidth(0, 56);
  trigView_->setColumnWidth(1, 56);
  trigView_->setColumnWidth(2, 96);
  trigView_->setColumnWidth(3, 80);
  trigView_->setColumnWidth(4, 66);
  trigView_->setColumnWidth(5, 66);
  trigView_->setColumnWidth(6, 60);
  // Two text lines tall, for the headings split by "\n".
  trigView_->horizontalHeader()->setMinimumHeight(trigView_->fontMetrics().height() * 2 + 8);
  levelView_ = grid(levelModel_, QStringLiteral("水准高差(&L)"),
                    QStringLiteral("水准测量或仪器算出的高差，起点至终点，单位米；有高差的边不再用三角高程。"), 1);
  levelView_->setToolTip(QString());
  levelView_->setColumnWidth(0, 52);
  levelView_->setColumnWidth(1, 52);

  // The fields follow undo, redo and a new book.
  connect(&document_, &BookDocument::knownHeightChanged, this, [this] { ShowKnownHeights(); });
  connect(&document_, &BookDocument::bookReset, this, [this] { ShowKnownHeights(); });
  ShowKnownHeights();
}

void HeightsPane::ShowKnownHeights() {
  // updating_ makes the fields' editingFinished handler ignore anything raised while the fields
  // are set here.
  updating_ = true;
  const auto& h = document_.Book().heights;
  const std::string* texts[2] = {&h.start_h, &h.end_h};
  for (std::size_t e = 0; e < 2; ++e) {
    // Only a field whose text differs is set, so the one being typed in keeps its cursor.
    if (known_[e]->text() != Q(*texts[e])) known_[e]->setText(Q(*texts[e]));
  }
  // A job's HA and HB are its known points' H; a plain book opened after a
  // job takes them typed again at once, before its first result.
  const bool job = JobOf(document_.Book()) != nullptr;
  // In a job a field is greyed only while empty, so a value already typed can still be changed or
  // cleared.
  for (QLineEdit* edit : known_) edit->setEnabled(!job || !edit->text().isEmpty());
  updating_ = false;
}

void HeightsPane::SetResult(const ComputedBook& computed) {
  const BookResult& result = computed.result;
  trigModel_.SetMarks(result);
  levelModel_.SetMarks(result);
  // Both grids are marked first; then each known field gets its reason, or none.
  const EditHeights& heights = document_.Book().heights;
  const bool observed = !heights.trig.empty() || !heights.level.empty();
  for (std::size_t e = 0; e < 2; ++e) {
    QString why;
    // The heights are carried from A: without HA there is no 高程计算表.
    // A job's heights of A and B are its known points' H.
    const bool job = JobOf(document_.Book()) != nullptr;
    // HA is asked for only when there are observations and the book is not a job.
    if (e == 0 && observed && !job && heights.start_h.empty()) why = QStringLiteral("缺少起始点 A 的高程 HA：高程由 A 起算。");
    known_[e]->setEnabled(!job || !known_[e]->text().isEmpty());
    for (const CellIssue& i : result.issues) {
      // A known-height issue for this end replaces the message about the missing HA.
      if (i.place == IssuePlace::kKnownHeight && i.row == e) why = Q(i.message);
    }
    known_[e]->setToolTip(why);
    // Any reason turns the field red with it as the tooltip; no reason clears both.
    known_[e]->setStyleSheet(why.isEmpty() ? QString() : QStringLiteral("background: #f4b4b4"));
  }
}

}  // namespace traverse
