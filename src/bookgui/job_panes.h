#pragma once
// The control job in the book window: the known-point table (typed or pasted
// from a 成果表), the traverse list with each traverse's form and ends, the
// 成果表 tab and the job's export. Each reads the book from the document and
// changes it by whole-book undo steps (edit/edit_job.h); none is shown for a
// book of one traverse.

#include <QAbstractTableModel>
#include <QGroupBox>
#include <QString>
#include <QWidget>

#include <array>
#include <memory>
#include <unordered_map>
#include <vector>

#include "book/job.h"
#include "bookgui/book_document.h"
#include "edit/edit_job.h"

class QComboBox;
class QLineEdit;
class QListWidget;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QTableView;
class QTableWidget;

namespace traverse {

// The tooltip of a known field: what TA and TB are, empty for the others.
QString KnownFieldTip(std::size_t field);

// 点名, X, Y, H and an empty row below the last to type into; a refused cell
// red with the reader's message as tooltip, as in the station grid.
class KnownPointsModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  explicit KnownPointsModel(BookDocument& document, QObject* parent = nullptr);
  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role) override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  void SetIssues(const std::vector<CellIssue>& issues);

 private:
  std::vector<EditKnownRow> Rows() const;
  BookDocument& document_;
  std::unordered_map<std::size_t, QString> issues_;  // row * kKnownColumns + column
};

class KnownPointsPane : public QWidget {
  Q_OBJECT

 public:
  explicit KnownPointsPane(BookDocument& document, QWidget* parent = nullptr);
  // The clipboard's block at the table's current cell (the end when none):
  // one undo step, the book made a job when it was not.
  void PasteClipboard();
  void DeleteSelectedRows();
  // The grid's Ctrl+C / Ctrl+X / Delete while the table has the focus.
  void CopySelection(bool cut);
  void ClearSelectedCells();
  bool TableHasFocus() const;
  QTableView* Table() const { return table_; }
  KnownPointsModel& Model() { return model_; }

 signals:
  void message(const QString& text);

 private:
  BookDocument& document_;
  KnownPointsModel model_;
  QTableView* table_ = nullptr;
};

// The traverse list and the shown traverse's form, title and named ends.
class TraversePane : public QGroupBox {
  Q_OBJECT

 public:
  explicit TraversePane(BookDocument& document, QWidget* parent = nullptr);
  // The X, Y, T fields of A and B: those a named end stands for are disabled.
  void SetNumberFields(const std::array<QLineEdit*, kKnownFields>& fields) { numbers_ = fields; }
  void AddTraverse();
  void RemoveTraverse();
  void RenameTraverse();
  // 坐标反算 into TA (a_end) or TB from two points of the known table.
  void InverseInto(bool a_end);
  void FillMenu(QMenu* menu);
  void Refresh();

 private:
  void CommitHead();
  BookDocument& document_;
  QListWidget* list_ = nullptr;
  QComboBox* form_ = nullptr;
  std::array<QLineEdit*, 4> ends_{};  // 起始点, 后视点, 闭合点, 前视点
  std::array<QLineEdit*, kKnownFields> numbers_{};
  bool refreshing_ = false;
};

// The job's 控制点成果表 and each traverse's sheet as traverse-sheet writes it.
class ControlTableTab : public QWidget {
  Q_OBJECT

 public:
  explicit ControlTableTab(QWidget* parent = nullptr);
  void SetJob(std::shared_ptr<const Job> job, const JudgeOptions& options);
  // No result: why not, where the sheets would be.
  void SetWhy(const QString& why);

 private:
  QTableWidget* table_ = nullptr;
  QPlainTextEdit* sheets_ = nullptr;
};

JudgeOptions JudgeOptionsOf(const EditBook& book);
// "导线 1（闭合）合格；导线 2（支导线）无检核", and whether all passed.
QString JobVerdict(const Job& job, const JudgeOptions& options, bool* ok);

// The job written to `path` in the format of its extension by the writers
// traverse-sheet uses; empty, or why not (Chinese).
QString ExportJob(const Job& job, const JudgeOptions& options, const QString& path, const QString& bookPath);

}  // namespace traverse
