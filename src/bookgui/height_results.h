#pragma once
// The 高程 result tab: the sheet document's 高程计算表 and 边长归算 sections
// as tables, with the closure, its limit and the verdict below them, from the
// same document every writer renders.

#include <QAbstractTableModel>
#include <QWidget>

#include <cstddef>
#include <memory>

#include "sheet/sheet_document.h"

class QLabel;
class QStackedWidget;
class QTableView;
class QTableWidget;

namespace traverse {

struct ComputedBook;

// A table of the sheet document, rows made on demand.
class DocumentTableModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  using QAbstractTableModel::QAbstractTableModel;
  // `table` belongs to computed's document; null for none.
  void SetTable(std::shared_ptr<const ComputedBook> computed, const DocumentTable* table);

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

 private:
  std::shared_ptr<const ComputedBook> computed_;
  const DocumentTable* table_ = nullptr;
  mutable std::size_t cachedRow_ = static_cast<std::size_t>(-1);
  mutable SheetRow cache_;
  mutable SheetRowKind cachedKind_ = SheetRowKind::kPoint;
};

class HeightResults : public QWidget {
  Q_OBJECT

 public:
  explicit HeightResults(QWidget* parent = nullptr);
  void SetResult(std::shared_ptr<const ComputedBook> computed);
  // The closure line as shown (for tests and the status bar); empty without heights.
  QString Closure() const { return closure_; }

 private:
  QStackedWidget* stack_ = nullptr;
  QLabel* why_ = nullptr;
  QTableView* heightsView_ = nullptr;
  QTableView* reductionsView_ = nullptr;
  QTableWidget* lines_ = nullptr;
  DocumentTableModel heightsModel_, reductionsModel_;
  QString closure_;
};

}  // namespace traverse
