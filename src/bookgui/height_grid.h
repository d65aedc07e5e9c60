#pragma once
// The 高程观测 page: HA and HB, the trigonometric sights and the levelled
// differences, each list a grid as a spreadsheet is (Tab, Enter, paste of a
// tab-separated block, a header row skipped), every edit one undo step of
// the book's stack. A refused cell is red, a warned one yellow, its message
// the tooltip and the status line.

#include <QAbstractTableModel>
#include <QTableView>
#include <QWidget>

#include <array>
#include <cstddef>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "edit/edit_book.h"

class QLineEdit;

namespace traverse {

class BookDocument;
struct ComputedBook;

// Each pushes one undo step; nothing when nothing changes.
void SetHeightCell(BookDocument& document, HeightList list, std::size_t row, std::size_t column,
                   const std::string& text);
void ReplaceHeightRows(BookDocument& document, HeightList list, std::size_t first, std::size_t count,
                       std::vector<HeightEditRow> rows, const QString& what);
void SetKnownHeight(BookDocument& document, std::size_t end, const std::string& text);

// One list as a grid, with an empty * row below the last to type into.
class HeightGridModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  HeightGridModel(BookDocument& document, HeightList list, QObject* parent = nullptr);
  HeightList List() const { return list_; }

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role) override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  // Refused (red: the book's issues and the rows the heights cannot take)
  // and warned (yellow) cells of the latest result.
  void SetMarks(const BookResult& result);
  QString MarkAt(int row, int column) const;

 private:
  const std::vector<HeightEditRow>& Rows() const;
  BookDocument& document_;
  HeightList list_;
  bool appending_ = false;
  struct Mark {
    QString message;
    bool refused = true;
  };
  std::unordered_map<std::size_t, Mark> marks_;  // row * kTrigColumns + column
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  mutable std::vector<std::array<std::size_t, 2>> modeFrom_;  // the rows whose mode cells a row takes
};

// The grid's keys: Enter moves down as in a spreadsheet; Ctrl+C, Ctrl+X,
// Ctrl+V, Delete, Insert and Ctrl+Delete act on this grid even though the
// window's menu has the same keys for the station grid.
class HeightGridView : public QTableView {
  Q_OBJECT

 public:
  HeightGridView(BookDocument& document, HeightGridModel& model, QWidget* parent = nullptr);
  void Paste(const QString& text);
  QString CopiedText() const;
  void ClearSelected();
  void InsertRows();
  void DeleteRows();

 signals:
  void statusMessage(const QString& text);

 protected:
  bool event(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  std::vector<std::size_t> SelectedRows() const;
  BookDocument& document_;
  HeightGridModel& model_;
};

class HeightsPane : public QWidget {
  Q_OBJECT

 public:
  explicit HeightsPane(BookDocument& document, QWidget* parent = nullptr);
  HeightGridView& Grid(HeightList list) { return list == HeightList::kTrig ? *trigView_ : *levelView_; }
  void SetResult(const ComputedBook& computed);

 signals:
  void statusMessage(const QString& text);

 private:
  void ShowKnownHeights();
  BookDocument& document_;
  HeightGridModel trigModel_, levelModel_;
  HeightGridView* trigView_ = nullptr;
  HeightGridView* levelView_ = nullptr;
  std::array<QLineEdit*, 2> known_{};
  bool updating_ = false;
};

}  // namespace traverse
