#pragma once
// Table models that serve rows on demand: the station grid over the book
// being edited, the computed table and the 严密平差 table over one result.
// Nothing is held per cell, so a million rows scroll as ten do.

#include <QAbstractTableModel>

#include <cstddef>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "edit/edit_book.h"
#include "sheet/sheet_document.h"
#include "sheet/sheet_rows.h"
#include "sheet/sketch_drawing.h"

namespace traverse {

class BookDocument;

// One state of the book computed off the interface thread.
struct ComputedBook {
  quint64 generation = 0;
  BookResult result;
  std::shared_ptr<const SketchDrawing> sketch;  // when the result is good
  // The sheet as every writer sees it, over result.table (when good): the
  // tabs show its rows and lines instead of composing their own.
  std::shared_ptr<const SheetDocument> document;
};

// The grid: 点号, 角, 边长, 备注 and one empty row below the last to type
// into. A refused cell is red, its message the tooltip.
class StationGridModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  explicit StationGridModel(BookDocument& document, QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role) override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  // The issues (red) and warnings (yellow) of the latest result; a cell's
  // message or empty.
  void SetIssues(const std::vector<CellIssue>& issues, const std::vector<CellIssue>& warnings);
  QString IssueAt(int row, int column) const;
  // The observations the 粗差检查 block suspects: their cells get a
  // background of their own and the suspicion as tooltip, unless refused or
  // warned about (that colour belongs to the cell).
  void SetSuspects(const std::vector<SuspectRow>& suspects);
  QString SuspectAt(int row) const;

 private:
  BookDocument& document_;
  bool appending_ = false;  // between the two signals of one replacement
  std::unordered_map<std::size_t, QString> suspects_;  // row * kBookColumns + column
  struct Mark {
    QString message;
    bool refused = true;  // else a warning
  };
  std::unordered_map<std::size_t, Mark> issues_;  // row * kBookColumns + column
};

// The 14 columns of the paper form, the heading's two rows in one header cell.
class SheetTableModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  using QAbstractTableModel::QAbstractTableModel;
  void SetResult(std::shared_ptr<const ComputedBook> computed);  // null: empty

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

 private:
  std::shared_ptr<const ComputedBook> computed_;
  std::shared_ptr<const SheetRows> rows_;  // the document's
  // A view asks for a row's cells one by one: the row is filled once.
  mutable std::size_t cachedRow_ = static_cast<std::size_t>(-1);
  mutable SheetRow cache_;
  mutable SheetRowKind cachedKind_ = SheetRowKind::kPoint;
};

class RigorousTableModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  using QAbstractTableModel::QAbstractTableModel;
  void SetResult(std::shared_ptr<const ComputedBook> computed);

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

 private:
  std::shared_ptr<const ComputedBook> computed_;
  mutable std::size_t cachedRow_ = static_cast<std::size_t>(-1);
  mutable RigorousRow cache_;
};

// A column's two-row heading from its schema as one header text.
QString HeadingText(const TableSchema& schema, int column);

}  // namespace traverse
