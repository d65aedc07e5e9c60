/*
 * Editing panes and helpers for a job book, in which several traverses share one table of known
 * points. Every edit builds a new rows vector or head and hands a whole new book to
 * BookDocument::ReplaceBookUndoably, so each change is one undo step. The models and panes then
 * refresh through the bookAboutToBeReset and bookReset signals. TraversePane refills from the book
 * on each reset, and its refreshing_ flag keeps its own setters from committing back.
 * ControlTableTab shows a computed Job's control points and text sheets, while JudgeOptionsOf,
 * JobVerdict and ExportJob judge and write such a Job.
 */
#include "bookgui/job_panes.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSplitter>
#include <QTableView>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <set>
#include <sstream>
#include <tuple>

#include "book/settings.h"
#include "bookgui/qt_text.h"
#include "cli/sheet_output.h"
#include "pdf/pdf_sheet.h"
#include "sheet/cass_dat.h"
#include "sheet/cell_text.h"
#include "sheet/dxf_sketch.h"
#include "sheet/job_document.h"
#include "sheet/job_sheet.h"
#include "sheet/job_sketch.h"
#include "sheet/output_formats.h"
#include "sheet/svg_sketch.h"
#include "xlsx/xlsx_sheet.h"

namespace traverse {
namespace {

const QString kProgram = QStringLiteral("导线计算表");
// Background for known-point cells that have an issue.
const QColor kRefused(0xf4, 0xb4, 0xb4);

// 支导线 is already a name of its own.
QString FormItem(TraverseForm form) {
  // Appends the traverse suffix unless the form's Chinese name already ends with it.
  const QString chinese = Q(std::string(NameOf(form).chinese));
  return chinese.endsWith(QStringLiteral("导线")) ? chinese : chinese + QStringLiteral("导线");
}

}  // namespace

// Gives a tip for field 2 and field 5 only, the last of the A fields and the last of the B fields
// as Refresh splits them at 3; an empty string means no tip.
QString KnownFieldTip(std::size_t field) {
  if (field == 2)
    return QStringLiteral("A 指向后视点的方位角（DDD.MMSS）；右键或“作业”菜单可由已知点坐标反算");
  if (field == 5)
    return QStringLiteral("B 指向前视点的方位角（DDD.MMSS）；右键或“作业”菜单可由已知点坐标反算");
  return {};
}

// ---- The known-point table ---------------------------------------------------

KnownPointsModel::KnownPointsModel(BookDocument& document, QObject* parent)
    : QAbstractTableModel(parent), document_(document) {
  // The reset signals bracket each whole-book replacement, so the views drop all rows and reread
  // them.
  connect(&document_, &BookDocument::bookAboutToBeReset, this, [this] { beginResetModel(); });
  connect(&document_, &BookDocument::bookReset, this, [this] { endResetModel(); });
}

// Returns a copy of the known rows to edit, or an empty vector when the book is not a job.
std::vector<EditKnownRow> KnownPointsModel::Rows() const {
  const EditJob* job = JobOf(document_.Book());
  return job ? job->known : std::vector<EditKnownRow>();
}

int KnownPointsModel::rowCount(const QModelIndex& parent) const {
  if (parent.isValid()) return 0;
  const EditJob* job = JobOf(document_.Book());
  // One extra row past the known points is the blank entry row, so an empty table still shows 1
  // row.
  return static_cast<int>(job ? job->known.size() : 0) + 1;
}

int KnownPointsModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(kKnownColumns);
}

QVariant KnownPointsModel::data(const QModelIndex& index, int role) const {
  const EditJob* job = JobOf(document_.Book());
  const std::size_t row = static_cast<std::size_t>(index.row()),
                    column = static_cast<std::size_t>(index.column());
  // Issues are keyed by flattened position, row times kKnownColumns plus column, the same key
  // SetIssues builds.
  const auto issue = issues_.find(row * kKnownColumns + column);
  switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
      // The entry row and any row past the data show as empty.
      if (job && row < job->known.size()) return Q(job->known[row].cells[column]);
      return QString();
    case Qt::TextAlignmentRole:
      return column == 0 ? QVariant(Qt::AlignLeft | Qt::AlignVCenter)
                         : QVariant(Qt::AlignRight | Qt::AlignVCenter);
    case Qt::BackgroundRole: return issue != issues_.end() ? QVariant(kRefused) : QVariant();
    case Qt::ToolTipRole:
    case Qt::AccessibleDescriptionRole: return issue != issues_.end() ? QVariant(issue->second) : QVariant();
    default: return {};
  }
}

bool KnownPointsModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (role != Qt::EditRole || !index.isValid()) return false;
  std::vector<EditKnownRow> rows = Rows();
  const std::size_t row = static_cast<std::size_t>(index.row()),
                    column = static_cast<std::size_t>(index.column());
  const std::string text = S(value.toString());
  // Writing back the same text makes no change and so no undo step.
  if (row < rows.size() && rows[row].cells[column] == text) return false;
  if (row >= rows.size()) {
    // Empty text in the entry row adds nothing; otherwise the rows grow to include the edited row.
    if (text.empty()) return false;
    rows.resize(row + 1);
  }
  rows[row].cells[column] = text;
  // The whole book is replaced, and the model refreshes through the reset signals.
  document_.ReplaceBookUndoably(WithKnownRows(document_.Book(), std::move(rows)),
                                QStringLiteral("修改已知点"));
  return true;
}

Qt::ItemFlags KnownPointsModel::flags(const QModelIndex& index) const {
  return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable : Qt::NoItemFlags;
}

QVariant KnownPointsModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (role != Qt::DisplayRole) return {};
  if (orientation == Qt::Horizontal)
    return QString::fromUtf8(KnownColumnName(static_cast<KnownColumn>(section)));
  // The last row is headed "*" to mark it as the entry row; the others are numbered from 1.
  return section + 1 == rowCount() ? QStringLiteral("*") : QString::number(section + 1);
}

void KnownPointsModel::SetIssues(const std::vector<CellIssue>& issues) {
  std::unordered_map<std::size_t, QString> next;
  for (const CellIssue& i : issues) {
    // Only known-point issues are kept; emplace keeps the first message when two issues share a
    // cell.
    if (i.place == IssuePlace::kKnownPoint) next.emplace(i.row * kKnownColumns + i.column, Q(i.message));
  }
  // Nothing highlighted before or after, so no repaint is needed.
  if (next.empty() && issues_.empty()) return;
  issues_ = std::move(next);
  // The whole table is signalled so that cells which lost their issue lose their highlight too.
  if (rowCount() > 0) emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
}

KnownPointsPane::KnownPointsPane(BookDocument& document, QWidget* parent)
    : QWidget(parent), document_(document), model_(document) {
  auto* layout = new QVBoxLayout(this);
  auto* hint =
      new QLabel(QStringLiteral("控制点成果表中的已知点：点名、纵坐标 X、横坐标 Y、高程 H（可空）。可从 "
                                "Excel 或 WPS 复制成果表后粘贴（Ctrl+V），"
                                "有无表头行均可。"));
  hint->setWordWrap(true);
  layout->addWidget(hint);
  table_ = new QTableView;
  table_->setModel(&model_);
  table_->setAccessibleName(QStringLiteral("已知点表"));
  table_->setEditTriggers(QAbstractItemView::AnyKeyPressed | QAbstractItemView::EditKeyPressed |
                          QAbstractItemView::DoubleClicked);
  table_->horizontalHeader()->setDefaultSectionSize(140);
  table_->horizontalHeader()->setStretchLastSection(true);
  table_->verticalHeader()->setDefaultSectionSize(table_->fontMetrics().height() + 6);
  layout->addWidget(table_, 1);
  auto* buttons = new QHBoxLayout;
  auto* paste = new QPushButton(QStringLiteral("粘贴成果表(&P)"));
  paste->setAccessibleName(QStringLiteral("粘贴成果表"));
  connect(paste, &QPushButton::clicked, this, [this] { PasteClipboard(); });
  auto* remove = new QPushButton(QStringLiteral("删除所选已知点(&M)"));
  remove->setAccessibleName(QStringLiteral("删除所选已知点"));
  connect(remove, &QPushButton::clicked, this, [this] { DeleteSelectedRows(); });
  buttons->addWidget(paste);
  buttons->addWidget(remove);
  buttons->addStretch(1);
  layout->addLayout(buttons);
}

bool KnownPointsPane::TableHasFocus() const { return table_->hasFocus(); }

void KnownPointsPane::PasteClipboard() {
  const std::string text = S(QGuiApplication::clipboard()->text());
  // An empty block means the clipboard held nothing to paste, and the book is left unchanged.
  const auto block = SplitPastedBlock(text);
  if (block.empty()) {
    emit message(QStringLiteral("剪贴板中没有可粘贴的已知点"));
    return;
  }
  const EditJob* job = JobOf(document_.Book());
  const std::vector<EditKnownRow> rows = job ? job->known : std::vector<EditKnownRow>();
  const QModelIndex at = table_->currentIndex();
  // Into the empty row below the table when no cell is chosen.
  const std::size_t row = at.isValid() ? static_cast<std::size_t>(at.row()) : rows.size();
  const std::size_t column = at.isValid() ? static_cast<std::size_t>(at.column()) : 0;
  bool clipped = false;
  // The paste starts at the chosen cell and may add rows; clipped reports columns that did not
  // fit, which the message mentions.
  std::vector<EditKnownRow> pasted = PasteKnownRows(rows, row, column, block, &clipped);
  // The rows only grow or stay the same, and the guard keeps the unsigned subtraction from
  // wrapping.
  const std::size_t added = pasted.size() > rows.size() ? pasted.size() - rows.size() : 0;
  document_.ReplaceBookUndoably(WithKnownRows(document_.Book(), std::move(pasted)),
                                QStringLiteral("粘贴已知点"));
  QString said = QStringLiteral("已粘贴已知点，新增 %1 行").arg(added);
  if (clipped) said += QStringLiteral("；高程 H 右边的列（等级、备注等）没有粘贴");
  emit message(said);
}

void KnownPointsPane::DeleteSelectedRows() {
  const EditJob* job = JobOf(document_.Book());
  if (!job) return;
  std::set<std::size_t> chosen;
  // selectedIndexes gives one index per cell, and the set keeps each row once; the entry row is
  // past the known rows and is never matched below.
  for (const QModelIndex& i : table_->selectionModel()->selectedIndexes())
    chosen.insert(static_cast<std::size_t>(i.row()));
  // With nothing selected, the row of the current cell is removed instead.
  if (chosen.empty() && table_->currentIndex().isValid())
    chosen.insert(static_cast<std::size_t>(table_->currentIndex().row()));
  std::vector<EditKnownRow> rows;
  for (std::size_t r = 0; r < job->known.size(); ++r) {
    if (!chosen.count(r)) rows.push_back(job->known[r]);
  }
  // Nothing was removed, for instance when only the entry row was chosen, so no undo step is made.
  if (rows.size() == job->known.size()) return;
  document_.ReplaceBookUndoably(WithKnownRows(document_.Book(), std::move(rows)),
                                QStringLiteral("删除已知点"));
}

void KnownPointsPane::CopySelection(bool cut) {
  const QModelIndexList cells = table_->selectionModel()->selectedIndexes();
  if (cells.isEmpty()) return;
  // Copies the bounding rectangle of the selection, so unselected cells inside it are copied too.
  int top = cells.front().row(), bottom = top, left = cells.front().column(), right = left;
  for (const QModelIndex& i : cells) {
    top = std::min(top, i.row()), bottom = std::max(bottom, i.row());
    left = std::min(left, i.column()), right = std::max(right, i.column());
  }
  QString text;
  for (int r = top; r <= bottom; ++r) {
    for (int c = left; c <= right; ++c) {
      // Tab-separated cells with CRLF row ends, the layout spreadsheets put on the clipboard, so a
      // copied block pastes back.
      if (c > left) text += QLatin1Char('\t');
      text += model_.index(r, c).data().toString();
    }
    text += QStringLiteral("\r\n");
  }
  QGuiApplication::clipboard()->setText(text);
  // A cut copies first and then clears the same selection.
  if (cut) ClearSelectedCells();
}

void KnownPointsPane::ClearSelectedCells() {
  const EditJob* job = JobOf(document_.Book());
  if (!job) return;
  std::vector<EditKnownRow> rows = job->known;
  bool changed = false;
  for (const QModelIndex& i : table_->selectionModel()->selectedIndexes()) {
    const std::size_t r = static_cast<std::size_t>(i.row());
    // Rows past the data and cells already empty are skipped, so a selection of empty cells makes
    // no undo step.
    if (r < rows.size() && !rows[r].cells[static_cast<std::size_t>(i.column())].empty()) {
      rows[r].cells[static_cast<std::size_t>(i.column())].clear();
      changed = true;
    }
  }
  if (changed) {
    document_.ReplaceBookUndoably(WithKnownRows(document_.Book(), std::move(rows)),
                                  QStringLiteral("清除已知点"));
  }
}

// ---- The traverse list ------------------------------------------------------------

TraversePane::TraversePane(BookDocument& document, QWidget* parent)
    : QGroupBox(QStringLiteral("导线"), parent), document_(document) {
  setAccessibleName(QStringLiteral("导线"));
  auto* layout = new QGridLayout(this);
  list_ = new QListWidget;
  list_->setAccessibleName(QStringLiteral("导线列表"));
  // Keeps the list about four lines tall.
  list_->setMaximumHeight(list_->fontMetrics().height() * 4 + 8);
  layout->addWidget(list_, 0, 0, 1, 4);
  auto* buttons = new QHBoxLayout;
  // Each tuple is the button text, its accessible name and the member slot it calls.
  for (const auto& [text, name, slot] :
       {std::tuple{QStringLiteral("添加…"), QStringLiteral("添加导线"), &TraversePane::AddTraverse},
        std::tuple{QStringLiteral("删除"), QStringLiteral("删除导线"), &TraversePane::RemoveTraverse},
        std::tuple{QStringLiteral("改名…"), QStringLiteral("导线改名"), &TraversePane::RenameTraverse}}) {
    auto* button = new QPushButton(text);
    button->setAccessibleName(name);
    connect(button, &QPushButton::clicked, this, slot);
    buttons->addWidget(button);
  }
  form_ = new QComboBox;
  form_->setAccessibleName(QStringLiteral("导线形式"));
  for (const FormName& f : FormNames()) form_->addItem(FormItem(f.form), static_cast<int>(f.form));
  auto* formLabel = new QLabel(QStringLiteral("形式(&X)"));
  formLabel->setBuddy(form_);
  buttons->addWidget(formLabel);
  buttons->addWidget(form_, 1);
  layout->addLayout(buttons, 1, 0, 1, 4);
  const char* labels[] = {"起始点 A", "后视点", "闭合点 B", "前视点"};
  const char* names[] = {"起始点 A 的点名", "后视点的点名", "闭合点 B 的点名", "前视点的点名"};
  // ends_ holds A, back sight, B and fore sight in that order; i / 2 picks the grid row and i % 2
  // the label and field pair of columns.
  for (std::size_t i = 0; i < ends_.size(); ++i) {
    auto* edit = new QLineEdit;
    edit->setAccessibleName(QString::fromUtf8(names[i]));
    edit->setPlaceholderText(i % 2 == 0 ? QStringLiteral("已知点名") : QStringLiteral("点名"));
    edit->setToolTip(
        i < 2 ? QStringLiteral(
                    "起始点 A 为已知点时写其点名和后视点名，TA 由坐标反算；空着则用下面的 XA、YA、TA")
              : QStringLiteral(
                    "闭合点 B 为已知点时写其点名和前视点名，TB 由坐标反算；空着则用下面的 XB、YB、TB"));
    auto* label = new QLabel(QString::fromUtf8(labels[i]));
    label->setBuddy(edit);
    layout->addWidget(label, 2 + static_cast<int>(i / 2), static_cast<int>(i % 2) * 2);
    layout->addWidget(edit, 2 + static_cast<int>(i / 2), static_cast<int>(i % 2) * 2 + 1);
    ends_[i] = edit;
    // A field commits when editing finishes, not on every keystroke.
    connect(edit, &QLineEdit::editingFinished, this, [this] { CommitHead(); });
  }
  layout->setColumnStretch(1, 1);
  layout->setColumnStretch(3, 1);
  connect(form_, &QComboBox::currentIndexChanged, this, [this] { CommitHead(); });
  connect(list_, &QListWidget::currentRowChanged, this, [this](int row) {
    const EditJob* job = JobOf(document_.Book());
    // Ignores rows set by Refresh, a non-job book, a cleared list and the traverse already
    // current.
    if (refreshing_ || !job || row < 0 || static_cast<std::size_t>(row) == job->current) return;
    // Queued: the new book refills this list, which must not happen inside its own signal.
    QMetaObject::invokeMethod(
        this,
        [this, row] {
          // The book may have changed before the queued call runs, so the row is checked again.
          const EditJob* now = JobOf(document_.Book());
          if (!now || static_cast<std::size_t>(row) >= now->traverses.size() ||
              static_cast<std::size_t>(row) == now->current)
            return;
          // The file stays as it was: choosing a traverse leaves a saved book saved.
          const bool clean = document_.Undo().isClean();
          document_.ReplaceBookUndoably(SelectTraverse(document_.Book(), static_cast<std::size_t>(row)),
                                        QStringLiteral("选择导线"));
          if (clean) document_.Undo().setClean();
        },
        Qt::QueuedConnection);
  });
  connect(&document_, &BookDocument::bookReset, this, [this] { Refresh(); });
  Refresh();
}

void TraversePane::Refresh() {
  const EditJob* job = JobOf(document_.Book());
  // The pane shows only for a job book.
  setVisible(job != nullptr);
  // Number fields are re-enabled before the early return, so a non-job book leaves them editable;
  // entries may be null and are skipped.
  for (QLineEdit* field : numbers_) {
    if (field) field->setEnabled(true);
  }
  if (!job) return;
  // The setters below emit signals that would otherwise call CommitHead or select a traverse.
  refreshing_ = true;
  list_->clear();
  for (std::size_t k = 0; k < job->traverses.size(); ++k) list_->addItem(Q(TraverseLabel(*job, k)));
  list_->setCurrentRow(static_cast<int>(job->current));
  const EditTraverse& t = job->traverses[job->current];
  form_->setCurrentIndex(std::max(0, form_->findData(static_cast<int>(t.form))));
  const std::string* texts[] = {&t.start.name, &t.start.sighted, &t.end.name, &t.end.sighted};
  for (std::size_t i = 0; i < ends_.size(); ++i) {
    // Only changed fields are set, so unchanged ones are left untouched.
    if (ends_[i]->text() != Q(*texts[i])) ends_[i]->setText(Q(*texts[i]));
  }
  // A closed or open traverse has no B of its own; a named end needs no numbers.
  const bool ownEnd = t.form != TraverseForm::kClosed && t.form != TraverseForm::kOpen;
  ends_[2]->setEnabled(ownEnd);
  // Only a connecting traverse names a fore sight, and an unoriented one has no back sight.
  ends_[3]->setEnabled(t.form == TraverseForm::kConnecting);
  ends_[1]->setEnabled(t.form != TraverseForm::kUnoriented);
  for (std::size_t f = 0; f < kKnownFields; ++f) {
    if (!numbers_[f]) continue;
    // Fields 0–2 belong to end A and the rest to end B; a named end takes its numbers from the
    // known table, and B's fields stay off unless the traverse is connecting.
    const bool a = f < 3;
    const bool named = !(a ? t.start.name : t.end.name).empty();
    numbers_[f]->setEnabled(!named && (a || t.form == TraverseForm::kConnecting));
  }
  refreshing_ = false;
}

void TraversePane::CommitHead() {
  const EditJob* job = JobOf(document_.Book());
  if (refreshing_ || !job) return;
  const EditTraverse& t = job->traverses[job->current];
  const TraverseForm form = static_cast<TraverseForm>(form_->currentData().toInt());
  EditEnd start = t.start, end = t.end;
  start.name = S(ends_[0]->text().trimmed());
  start.sighted = S(ends_[1]->text().trimmed());
  end.name = S(ends_[2]->text().trimmed());
  end.sighted = S(ends_[3]->text().trimmed());
  // No change to the form or the end names makes no undo step.
  if (form == t.form && start.name == t.start.name && start.sighted == t.start.sighted &&
      end.name == t.end.name && end.sighted == t.end.sighted) {
    return;
  }
  document_.ReplaceBookUndoably(WithTraverseHead(document_.Book(), form, t.title, start, end),
                                QStringLiteral("修改导线"));
}

void TraversePane::AddTraverse() {
  QStringList forms;
  for (const FormName& f : FormNames()) forms << FormItem(f.form);
  bool ok = false;
  const QString chosen = QInputDialog::getItem(this, QStringLiteral("添加导线"), QStringLiteral("导线形式："),
                                               forms, 1, false, &ok);
  if (!ok) return;
  const TraverseForm form =
      FormNames()[static_cast<std::size_t>(std::max<qsizetype>(0, forms.indexOf(chosen)))].form;
  const QString title =
      QInputDialog::getText(this, QStringLiteral("添加导线"), QStringLiteral("导线名称（可空）："),
                            QLineEdit::Normal, QString(), &ok);
  if (!ok) return;
  document_.ReplaceBookUndoably(traverse::AddTraverse(document_.Book(), form, S(title.trimmed())),
                                QStringLiteral("添加导线"));
}

void TraversePane::RemoveTraverse() {
  const EditJob* job = JobOf(document_.Book());
  if (!job) return;
  const std::size_t k = job->current;
  // The removal is computed before asking, and it returns nothing when the book has only one
  // traverse left.
  std::optional<EditBook> removed = traverse::RemoveTraverse(document_.Book(), k);
  if (!removed) {
    QMessageBox::information(this, kProgram, QStringLiteral("记录簿至少要有一条导线。"));
    return;
  }
  if (QMessageBox::question(
          this, kProgram,
          QStringLiteral("删除%1及其全部测站吗？（可以撤销）").arg(Q(TraverseLabel(*job, k)))) !=
      QMessageBox::Yes) {
    return;
  }
  document_.ReplaceBookUndoably(std::move(*removed), QStringLiteral("删除导线"));
}

void TraversePane::RenameTraverse() {
  const EditJob* job = JobOf(document_.Book());
  if (!job) return;
  const EditTraverse& t = job->traverses[job->current];
  bool ok = false;
  const QString title =
      QInputDialog::getText(this, QStringLiteral("导线改名"), QStringLiteral("导线名称（可空）："),
                            QLineEdit::Normal, Q(t.title), &ok);
  // Cancelling, or keeping the same trimmed title, makes no change.
  if (!ok || S(title.trimmed()) == t.title) return;
  document_.ReplaceBookUndoably(
      WithTraverseHead(document_.Book(), t.form, S(title.trimmed()), t.start, t.end),
      QStringLiteral("导线改名"));
}

void TraversePane::InverseInto(bool a_end) {
  const EditJob* job = JobOf(document_.Book());
  QStringList names;
  if (job) {
    for (const EditKnownRow& row : job->known) {
      // Offers the trimmed names of the non-blank known rows; the inverse needs two points.
      if (!row.Blank()) names << Q(row.cells[0]).trimmed();
    }
  }
  if (names.size() < 2) {
    QMessageBox::information(
        this, kProgram,
        QStringLiteral("坐标反算要用已知点表中的两个点：请先在“已知点”页输入或粘贴已知点（作业菜单）。"));
    return;
  }
  QDialog dialog(this);
  dialog.setWindowTitle(a_end ? QStringLiteral("坐标反算 TA") : QStringLiteral("坐标反算 TB"));
  auto* form = new QFormLayout(&dialog);
  auto* from = new QComboBox;
  auto* to = new QComboBox;
  for (QComboBox* box : {from, to}) {
    box->setEditable(true);
    box->addItems(names);
  }
  from->setAccessibleName(a_end ? QStringLiteral("起始点 A") : QStringLiteral("闭合点 B"));
  to->setAccessibleName(a_end ? QStringLiteral("后视点") : QStringLiteral("前视点"));
  // Prefills the end's own names; the second box falls back to the second known name.
  if (job) {
    const EditTraverse& t = job->traverses[job->current];
    const EditEnd& end = a_end ? t.start : t.end;
    if (!end.name.empty()) from->setCurrentText(Q(end.name));
    to->setCurrentText(Q(end.sighted.empty() ? S(names.value(1)) : end.sighted));
  }
  form->addRow(new QLabel(a_end ? QStringLiteral("TA 是 A 指向后视点的方位角。")
                                : QStringLiteral("TB 是 B 指向前视点的方位角。")));
  form->addRow(a_end ? QStringLiteral("起始点 A(&A)") : QStringLiteral("闭合点 B(&B)"), from);
  form->addRow(a_end ? QStringLiteral("后视点(&S)") : QStringLiteral("前视点(&S)"), to);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("反算(&O)"));
  buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("取消"));
  connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  form->addRow(buttons);
  if (dialog.exec() != QDialog::Accepted) return;
  std::string why;
  const std::optional<std::string> azimuth =
      InverseAzimuthText(*job, S(from->currentText()), S(to->currentText()), &why);
  if (!azimuth) {
    QMessageBox::warning(this, kProgram, QStringLiteral("无法坐标反算：") + Q(why) + QStringLiteral("。"));
    return;
  }
  // The point's own coordinates too, where its fields are still empty: one undo step.
  document_.Undo().beginMacro(QStringLiteral("坐标反算"));
  const std::string name = S(from->currentText().trimmed());
  for (const EditKnownRow& row : job->known) {
    // Only the first known row with the chosen name is used.
    if (Q(row.cells[0]).trimmed() != Q(name)) continue;
    const BookField x = a_end ? BookField::kXa : BookField::kXb, y = a_end ? BookField::kYa : BookField::kYb;
    // X and Y are filled only where the book's fields are still empty, so numbers already typed
    // are kept.
    if (Q(document_.Field(x)).trimmed().isEmpty()) document_.SetField(x, S(Q(row.cells[1]).trimmed()));
    if (Q(document_.Field(y)).trimmed().isEmpty()) document_.SetField(y, S(Q(row.cells[2]).trimmed()));
    break;
  }
  document_.SetField(a_end ? BookField::kTa : BookField::kTb, *azimuth);
  document_.Undo().endMacro();
}

void TraversePane::FillMenu(QMenu* menu) {
  // Adds a menu action with its shortcut and connects it to the given slot.
  auto add = [&](const QString& text, const QKeySequence& keys, auto slot) {
    QAction* action = menu->addAction(text);
    action->setShortcut(keys);
    connect(action, &QAction::triggered, this, slot);
    return action;
  };
  add(QStringLiteral("添加导线(&N)…"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_N),
      [this] { AddTraverse(); });
  add(QStringLiteral("删除导线(&D)"), QKeySequence(), [this] { RemoveTraverse(); });
  add(QStringLiteral("导线改名(&R)…"), QKeySequence(), [this] { RenameTraverse(); });
  add(QStringLiteral("起始点和后视点(&S)"), QKeySequence(), [this] {
    // A plain book is first converted into a job, so the A field exists to focus.
    if (!JobOf(document_.Book()))
      document_.ReplaceBookUndoably(AsJob(document_.Book()), QStringLiteral("转为控制作业"));
    ends_[0]->setFocus();
    ends_[0]->selectAll();
  });
  menu->addSeparator();
  add(QStringLiteral("坐标反算 TA(&A)…"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_A),
      [this] { InverseInto(true); });
  add(QStringLiteral("坐标反算 TB(&B)…"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_B),
      [this] { InverseInto(false); });
}

// ---- The 成果表 tab ------------------------------------------------------------------

ControlTableTab::ControlTableTab(QWidget* parent) : QWidget(parent) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* split = new QSplitter(Qt::Vertical);
  // Seven columns, in the same order as the cells array in SetJob.
  table_ = new QTableWidget(0, 7);
  table_->setAccessibleName(QStringLiteral("控制点成果表"));
  table_->setHorizontalHeaderLabels({QStringLiteral("点名"), QStringLiteral("X (m)"), QStringLiteral("Y (m)"),
                                     QStringLiteral("H (m)"), QStringLiteral("等级"), QStringLiteral("导线"),
                                     QStringLiteral("备注")});
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table_->verticalHeader()->hide();
  table_->verticalHeader()->setDefaultSectionSize(table_->fontMetrics().height() + 6);
  table_->horizontalHeader()->setStretchLastSection(true);
  sheets_ = new QPlainTextEdit;
  sheets_->setReadOnly(true);
  sheets_->setAccessibleName(QStringLiteral("各导线计算表"));
  sheets_->setLineWrapMode(QPlainTextEdit::NoWrap);
  sheets_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  split->addWidget(table_);
  split->addWidget(sheets_);
  split->setStretchFactor(0, 2);
  split->setStretchFactor(1, 3);
  layout->addWidget(split);
}

void ControlTableTab::SetWhy(const QString& why) {
  table_->setRowCount(0);
  sheets_->setPlainText(why);
}

void ControlTableTab::SetJob(std::shared_ptr<const Job> job, const JudgeOptions& options) {
  // A null job clears both the table and the sheets.
  if (!job) {
    table_->setRowCount(0);
    sheets_->clear();
    return;
  }
  table_->setRowCount(static_cast<int>(job->control.size()));
  for (int r = 0; r < table_->rowCount(); ++r) {
    const ControlPointRow& p = job->control[static_cast<std::size_t>(r)];
    const std::string cells[] = {
        p.name,  CoordinateText(p.x), CoordinateText(p.y), p.h ? MetresText(*p.h) : "", p.grade, p.traverse,
        p.remark};
    for (int c = 0; c < 7; ++c) {
      auto* item = new QTableWidgetItem(Q(cells[c]));
      item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
      // The X, Y and H columns align right.
      if (c >= 1 && c <= 3) item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
      table_->setItem(r, c, item);
    }
  }
  table_->resizeColumnsToContents();
  std::ostringstream text;
  WriteJobText(*job, text, options);
  // The scroll position is kept across the refill, so a recomputed sheet stays where the reader
  // was.
  const int scroll = sheets_->verticalScrollBar() ? sheets_->verticalScrollBar()->value() : 0;
  sheets_->setPlainText(Q(text.str()));
  if (sheets_->verticalScrollBar()) sheets_->verticalScrollBar()->setValue(scroll);
}

JudgeOptions JudgeOptionsOf(const EditBook& book) {
  const SheetOptions options = OptionsOf(book);
  // Takes the judging settings from the book's sheet options.
  return {options.grade, options.map_scale, options.alpha, options.concealed};
}

QString JobVerdict(const Job& job, const JudgeOptions& options, bool* ok) {
  QStringList parts;
  bool all = true;
  for (std::size_t k = 0; k < job.traverses.size(); ++k) {
    const JobTraverse& t = job.traverses[k];
    const FormJudgement j = JudgeForm(t.result, options);
    QString said;
    // Only judged traverses count toward the result; with one traverse in limits and one open
    // traverse not judged, ok comes out true.
    if (j.Judged()) {
      said = j.ok() ? QStringLiteral("合格") : QStringLiteral("超限");
      all = all && j.ok();
    } else {
      said = t.form == TraverseForm::kOpen ? QStringLiteral("无检核") : QStringLiteral("未评定");
    }
    parts << Q(t.title) + QStringLiteral("（") + FormItem(t.form) + QStringLiteral("）") + said;
  }
  // ok may be null when only the text is wanted.
  if (ok) *ok = all;
  return QStringLiteral("结论：") + parts.join(QStringLiteral("；"));
}

QString ExportJob(const Job& job, const JudgeOptions& options, const QString& path, const QString& bookPath) {
  const std::optional<OutputFormat> format = FormatOfPath(S(path));
  // The format comes from the path; an unknown one is reported and nothing is written.
  if (!format) return QStringLiteral("无法识别导出文件的格式：") + path;
  // The printed forms hold the sides of all traverses together, as traverse-sheet counts them.
  if (*format == OutputFormat::kPdf || *format == OutputFormat::kXlsx) {
    std::size_t sides = 0;
    // For example, traverses of 30 and 25 sides make 55, and a form limited to fewer sides is
    // refused with the capacity message.
    for (const JobTraverse& t : job.traverses) sides += t.result.sides;
    const std::size_t most = RowOf(*format).max_sides;
    if (sides > most) return Q(CapacityMessage(*format, most, sides));
  }
  // Writers may throw; the exception text is returned as the error, and an empty string means
  // success.
  try {
    WriteJobOutputs(ResolveOutputs({Output{S(path), *format}}, S(bookPath)),
                    [&](OutputFormat f, std::ostream& out) {
                      // Streamed formats go to their own writer, and any other format is written
                      // as plain text.
                      switch (f) {
                        case OutputFormat::kCsv: WriteJobCsv(job, out); return;
                        case OutputFormat::kJson: WriteJobJson(job, out, options); return;
                        case OutputFormat::kCassDat: WriteCassDat(job.control, out); return;
                        case OutputFormat::kCassDatUtf8:
                          WriteCassDat(job.control, out, CassEncoding::kUtf8);
                          return;
                        case OutputFormat::kDxf: WriteDxfSketch(JobSketch(job), out); return;
                        case OutputFormat::kSvg: WriteSvgSketch(DrawJobSketch(job), out); return;
                        case OutputFormat::kHtml: WriteJobHtml(job, out, options); return;
                        default: WriteJobText(job, out, options); return;
                      }
                    },
                    nullptr,
                    [&](OutputFormat f, const std::string& file, const std::string& shown_as) {
                      // PDF and XLSX are written to a file from the job's sheet document, which is
                      // built for each file.
                      const SheetDocument document = BuildJobDocument(job, options);
                      if (f == OutputFormat::kPdf) WritePdfDocument(document, file, shown_as);
                      else WriteXlsxDocument(document, file);
                    });
  } catch (const std::exception& e) {
    return Q(e.what());
  }
  return {};
}

}  // namespace traverse
