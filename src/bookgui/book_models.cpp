#include "bookgui/book_models.h"

#include <QBrush>
#include <QColor>
#include <QFont>

#include "bookgui/book_document.h"
#include "bookgui/qt_text.h"

namespace traverse {
namespace {


const QColor kRefused(0xf4, 0xb4, 0xb4);
const QColor kWarned(0xfb, 0xe8, 0x8c);
const QColor kSuspected(0xe4, 0xcc, 0xf4);  // neither refused nor warned: the book computes

}  // namespace

QString HeadingText(const TableSchema& schema, int column) {
  if (column < 0 || static_cast<std::size_t>(column) >= schema.columns.size()) return {};
  int first = 0;
  for (const HeadingGroup& g : schema.groups) {
    const int span = static_cast<int>(g.span);
    if (column < first + span) {
      // The unit on a line of its own: columns as wide as their numbers.
      QString top = QString::fromUtf8(g.text);
      top.replace(QLatin1Char('('), QStringLiteral("\n("));
      const QString below = QString::fromUtf8(schema.columns[static_cast<std::size_t>(column)].sub_heading);
      return below.isEmpty() ? top : top + QLatin1Char('\n') + below;
    }
    first += span;
  }
  return {};
}

// ---- The grid ---------------------------------------------------------------

StationGridModel::StationGridModel(BookDocument& document, QObject* parent)
    : QAbstractTableModel(parent), document_(document) {
  // Rows added at the end come out of the * row: the * row becomes the first
  // of them and the others go below it, so the cell being typed in keeps its
  // place (Tab goes on along the same new station) instead of sliding down
  // with the * row.
  connect(&document_, &BookDocument::rowsAboutToBeReplaced, this,
          [this](std::size_t first, std::size_t count, std::size_t added) {
            const std::size_t size = document_.Book().rows.size();
            appending_ = added > count && first + count == size;
            const int f = static_cast<int>(first);
            if (appending_) {
              beginInsertRows({}, static_cast<int>(size) + 1, static_cast<int>(size + added - count));
            } else if (added > count) {
              beginInsertRows({}, f + static_cast<int>(count), f + static_cast<int>(added) - 1);
            } else if (count > added) {
              beginRemoveRows({}, f + static_cast<int>(added), f + static_cast<int>(count) - 1);
            }
          });
  connect(&document_, &BookDocument::rowsReplaced, this,
          [this](std::size_t first, std::size_t count, std::size_t added) {
            if (added > count) endInsertRows();
            if (count > added) endRemoveRows();
            // When appending, the old * row now holds a station too.
            const std::size_t common = appending_ ? count + 1 : std::min(count, added);
            appending_ = false;
            if (common > 0) {
              emit dataChanged(index(static_cast<int>(first), 0),
                               index(static_cast<int>(first + common) - 1, kBookColumns - 1));
            }
            // N and the point letters below the edit follow.
            emit headerDataChanged(Qt::Vertical, static_cast<int>(first), rowCount() - 1);
          });
  connect(&document_, &BookDocument::fieldChanged, this, [this](BookField field) {
    if (field == BookField::kAngleKind) emit headerDataChanged(Qt::Horizontal, 1, 1);
  });
  connect(&document_, &BookDocument::bookAboutToBeReset, this, [this] { beginResetModel(); });
  connect(&document_, &BookDocument::bookReset, this, [this] {
    issues_.clear();
    suspects_.clear();
    endResetModel();
  });
}

int StationGridModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(document_.Book().rows.size()) + 1;
}

int StationGridModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(kBookColumns);
}

QVariant StationGridModel::data(const QModelIndex& index, int role) const {
  const auto& rows = document_.Book().rows;
  const std::size_t r = static_cast<std::size_t>(index.row());
  const std::size_t c = static_cast<std::size_t>(index.column());
  switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
      return r < rows.size() ? Q(rows[r].cells[c]) : QString();
    case Qt::BackgroundRole:
    case Qt::ToolTipRole: {
      const auto it = issues_.find(r * kBookColumns + c);
      if (it == issues_.end()) {
        // The mark on the suspected observation's own cell, not its row.
        const auto suspect = suspects_.find(r * kBookColumns + c);
        if (suspect == suspects_.end()) return {};
        if (role == Qt::ToolTipRole) return suspect->second;
        return QBrush(kSuspected);
      }
      if (role == Qt::ToolTipRole) return it->second.message;
      return QBrush(it->second.refused ? kRefused : kWarned);
    }
    case Qt::TextAlignmentRole:
      return c == 1 || c == 2 ? QVariant(Qt::AlignRight | Qt::AlignVCenter) : QVariant();
    default:
      return {};
  }
}

bool StationGridModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (role != Qt::EditRole || !index.isValid()) return false;
  document_.SetCell(static_cast<std::size_t>(index.row()), static_cast<std::size_t>(index.column()),
                    value.toString().toStdString());
  return true;
}

Qt::ItemFlags StationGridModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  return Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsEditable;
}

QVariant StationGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (role != Qt::DisplayRole) return {};
  if (orientation == Qt::Horizontal) {
    // The angle as observed: a book of right angles is typed as 右角.
    static const char* const kHeadings[kBookColumns] = {"点号", "角 (DDD.MMSS)", "边长 (m)", "备注"};
    if (section == 1 && document_.Book().angle_kind == AngleKind::kRight) return QStringLiteral("右角 (DDD.MMSS)");
    return QString::fromUtf8(kHeadings[section]);
  }
  return section < static_cast<int>(document_.Book().rows.size()) ? QString::number(section + 1)
                                                                   : QStringLiteral("*");
}

void StationGridModel::SetIssues(const std::vector<CellIssue>& issues, const std::vector<CellIssue>& warnings) {
  std::unordered_map<std::size_t, Mark> next;
  for (const CellIssue& issue : issues) {
    if (issue.place == IssuePlace::kCell) next.emplace(issue.row * kBookColumns + issue.column, Mark{Q(issue.message), true});
  }
  // A cell refused and warned about shows the refusal.
  for (const CellIssue& w : warnings) {
    if (w.place == IssuePlace::kCell) next.emplace(w.row * kBookColumns + w.column, Mark{Q(w.message), false});
  }
  if (next.empty() && issues_.empty()) return;
  // Repaint only the cells whose colour changes.
  std::vector<std::size_t> touched;
  for (const auto& [key, text] : issues_) touched.push_back(key);
  for (const auto& [key, text] : next) touched.push_back(key);
  issues_ = std::move(next);
  for (const std::size_t key : touched) {
    const QModelIndex i = index(static_cast<int>(key / kBookColumns), static_cast<int>(key % kBookColumns));
    if (i.isValid()) emit dataChanged(i, i, {Qt::BackgroundRole, Qt::ToolTipRole});
  }
}

QString StationGridModel::IssueAt(int row, int column) const {
  const auto it = issues_.find(static_cast<std::size_t>(row) * kBookColumns + static_cast<std::size_t>(column));
  return it == issues_.end() ? QString() : it->second.message;
}

// ---- The computed table -----------------------------------------------------------

void SheetTableModel::SetResult(std::shared_ptr<const ComputedBook> computed) {
  beginResetModel();
  rows_.reset();
  computed_ = std::move(computed);
  if (computed_ && computed_->result.Ok()) {
    rows_ = computed_->document ? computed_->document->classical
                                : std::make_shared<const SheetRows>(computed_->result.table);
  }
  cachedRow_ = static_cast<std::size_t>(-1);
  endResetModel();
}

int SheetTableModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() || !rows_ ? 0 : static_cast<int>(rows_->size());
}

int SheetTableModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(kSheetColumns);
}

QVariant SheetTableModel::data(const QModelIndex& index, int role) const {
  if (!rows_ || !index.isValid()) return {};
  const std::size_t r = static_cast<std::size_t>(index.row());
  if (r != cachedRow_) {
    cachedKind_ = rows_->Fill(r, cache_);
    cachedRow_ = r;
  }
  switch (role) {
    case Qt::DisplayRole:
      return Q(cache_[static_cast<std::size_t>(index.column())]);
    case Qt::TextAlignmentRole:
      return index.column() == 0 ? QVariant(Qt::AlignLeft | Qt::AlignVCenter)
                                 : QVariant(Qt::AlignRight | Qt::AlignVCenter);
    case Qt::FontRole:
      if (cachedKind_ == SheetRowKind::kSum) {
        QFont bold;
        bold.setBold(true);
        return bold;
      }
      return {};
    case Qt::ForegroundRole:
      return cachedKind_ == SheetRowKind::kSide || cachedKind_ == SheetRowKind::kDirection
                 ? QVariant(QBrush(QColor(0x30, 0x40, 0x80)))
                 : QVariant();
    default:
      return {};
  }
}

QVariant SheetTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (role != Qt::DisplayRole || orientation != Qt::Horizontal) return {};
  // A book of right angles prints them as observed: the heading says so.
  return HeadingText(rows_ ? rows_->Schema() : ClassicalSchema(false), section);
}

// ---- The 严密平差 table ------------------------------------------------------------

void RigorousTableModel::SetResult(std::shared_ptr<const ComputedBook> computed) {
  beginResetModel();
  computed_ = std::move(computed);
  cachedRow_ = static_cast<std::size_t>(-1);
  endResetModel();
}

int RigorousTableModel::rowCount(const QModelIndex& parent) const {
  if (parent.isValid() || !computed_ || !computed_->result.Ok() || !computed_->result.table.rigorous) return 0;
  return static_cast<int>(std::min(computed_->result.table.rigorous->result.Points.size(),
                                   computed_->result.table.points.size()));
}

int RigorousTableModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(kRigorousColumns);
}

QVariant RigorousTableModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount()) return {};
  if (role == Qt::TextAlignmentRole) {
    return index.column() == 0 ? QVariant(Qt::AlignLeft | Qt::AlignVCenter)
                               : QVariant(Qt::AlignRight | Qt::AlignVCenter);
  }
  if (role != Qt::DisplayRole) return {};
  const std::size_t r = static_cast<std::size_t>(index.row());
  if (r != cachedRow_) {
    FillRigorousRow(computed_->result.table, r, cache_);
    cachedRow_ = r;
  }
  return Q(cache_[static_cast<std::size_t>(index.column())]);
}

QVariant RigorousTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (role != Qt::DisplayRole || orientation != Qt::Horizontal) return {};
  return HeadingText(RigorousSchema(), section);
}

}  // namespace traverse

namespace traverse {

void StationGridModel::SetSuspects(const std::vector<SuspectRow>& suspects) {
  std::unordered_map<std::size_t, QString> next;
  for (const SuspectRow& s : suspects) {
    QString& text = next[s.row * kBookColumns + s.column];
    text += (text.isEmpty() ? QString() : QStringLiteral("\n")) + Q(s.message);
  }
  if (next.empty() && suspects_.empty()) return;
  std::vector<std::size_t> touched;
  for (const auto& [key, text] : suspects_) touched.push_back(key);
  for (const auto& [key, text] : next) touched.push_back(key);
  suspects_ = std::move(next);
  for (const std::size_t key : touched) {
    const QModelIndex i = index(static_cast<int>(key / kBookColumns), static_cast<int>(key % kBookColumns));
    if (i.isValid()) emit dataChanged(i, i, {Qt::BackgroundRole, Qt::ToolTipRole});
  }
}

QString StationGridModel::SuspectAt(int row) const {
  QString text;
  for (std::size_t c = 0; c < kBookColumns; ++c) {
    const auto it = suspects_.find(static_cast<std::size_t>(row) * kBookColumns + c);
    if (it != suspects_.end()) text += (text.isEmpty() ? QString() : QStringLiteral("\n")) + it->second;
  }
  return text;
}

}  // namespace traverse
