#include "bookgui/book_window.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAbstractItemDelegate>
#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPushButton>
#include <QSaveFile>
#include <QScreen>
#include <QSettings>
#include <QSplitter>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTextBrowser>
#include <QTableView>
#include <QTableWidget>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>
#include <sstream>

#include "base/number_text.h"
#include "book/field_book.h"
#include "book/settings.h"
#include "edit/row_plans.h"
#include "cli/sheet_output.h"
#include "pdf/pdf_sheet.h"
#include "sheet/palette.h"
#include "sheet/sheet_document.h"
#include "sheet/sketch_drawing.h"
#include "bookgui/height_grid.h"
#include "bookgui/height_results.h"
#include "bookgui/qt_text.h"
#include "bookgui/sketch_view.h"
#include "bookgui/job_panes.h"

namespace traverse {
namespace {

const QString kProgram = QStringLiteral("导线计算表");
// Written at most this long after the edit that made the book differ from
// its file: a crash loses less than the time to type a few cells.
constexpr int kRecoveryDelayMs = 5000;
constexpr int kRecentFiles = 8;
const QColor kRefusedColour(0xf4, 0xb4, 0xb4);


bool Trimmed(const std::string& s) { return s.find_first_not_of(" \t") != std::string::npos; }

// The grid as a spreadsheet: Enter moves down, also after an edit.
class StationGrid : public QTableView {
 public:
  using QTableView::QTableView;

 protected:
  void keyPressEvent(QKeyEvent* event) override {
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        state() != QAbstractItemView::EditingState) {
      MoveDown();
      return;
    }
    QTableView::keyPressEvent(event);
  }
  void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override {
    // Enter in an editor ends it with SubmitModelCache; Tab with EditNextItem.
    QTableView::closeEditor(editor, hint == QAbstractItemDelegate::SubmitModelCache
                                        ? QAbstractItemDelegate::NoHint
                                        : hint);
    if (hint == QAbstractItemDelegate::SubmitModelCache) MoveDown();
  }

 private:
  void MoveDown() {
    const QModelIndex at = currentIndex();
    const QModelIndex below = model()->index(at.row() + 1, std::max(at.column(), 0));
    if (below.isValid()) setCurrentIndex(below);
  }
};

// A cell of a copied block, quoted as spreadsheets quote it when it holds a
// tab, a line end or a quote.
QString CopiedCell(const QString& text) {
  if (!text.contains(QLatin1Char('\t')) && !text.contains(QLatin1Char('\n')) &&
      !text.contains(QLatin1Char('"'))) {
    return text;
  }
  QString quoted = text;
  quoted.replace(QLatin1String("\""), QLatin1String("\"\""));
  return QLatin1Char('"') + quoted + QLatin1Char('"');
}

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

void FillLines(QTableWidget& table, const std::vector<SheetLine>& lines) {
  table.setRowCount(static_cast<int>(lines.size()));
  for (int r = 0; r < static_cast<int>(lines.size()); ++r) {
    const SheetLine& l = lines[static_cast<std::size_t>(r)];
    table.setItem(r, 0, Item(Q(l.label)));
    table.setItem(r, 1, Item(Q(l.value)));
    table.setItem(r, 2, Item(QString::fromUtf8(LineVerdictText(l.verdict)),
                             l.verdict == LineVerdict::kNone ? QColor() : QtColour(VerdictRgb(l.verdict))));
  }
  table.resizeColumnsToContents();
}

// The document's 辅助计算, 说明 and 粗差检查 as lines of the 辅助计算 tab, in
// the document's order: a section's heading on a line of its own (but the
// first), then its lines, its verdict and its items.
std::vector<SheetLine> DocumentLines(const SheetDocument& document) {
  std::vector<SheetLine> lines;
  bool shown = false;
  for (const Block& b : document.blocks) {
    if (b.kind == BlockKind::kSection) {
      shown = b.section == SectionId::kAuxiliary || b.section == SectionId::kNotes ||
              b.section == SectionId::kBlunders;
      if (shown && b.section != SectionId::kAuxiliary) lines.push_back({b.text, "", LineVerdict::kNone});
      continue;
    }
    if (!shown) continue;
    switch (b.kind) {
      case BlockKind::kLines:
        lines.insert(lines.end(), b.lines.begin(), b.lines.end());
        break;
      case BlockKind::kVerdict: {
        // Labelled once: the label column says 结论, the value is the rest.
        const std::string label = "结论：";
        const bool labelled = b.text.compare(0, label.size(), label) == 0;
        lines.push_back({"结论", labelled ? b.text.substr(label.size()) : b.text, b.verdict});
        break;
      }
      case BlockKind::kItems:
        for (const std::string& item : b.items) lines.push_back({"", item, LineVerdict::kNone});
        break;
      case BlockKind::kTitle:
      case BlockKind::kStamp:
      case BlockKind::kMeta:
      case BlockKind::kSection:
      case BlockKind::kSubheading:
      case BlockKind::kTable:
      case BlockKind::kNote:
      case BlockKind::kFailure:
      case BlockKind::kFigure:
      case BlockKind::kPageBreak:
        break;
    }
  }
  return lines;
}

QTableWidget* LinesTable(const QString& accessibleName) {
  auto* table = new QTableWidget(0, 3);
  table->setHorizontalHeaderLabels({QStringLiteral("项目"), QStringLiteral("数值"), QStringLiteral("结论")});
  table->verticalHeader()->hide();
  table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table->horizontalHeader()->setStretchLastSection(true);
  table->setAccessibleName(accessibleName);
  return table;
}

// Writes the whole file or leaves the old one: QSaveFile renames at commit.
QString WriteWhole(const QString& path, const QByteArray& bytes) {
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return file.errorString();
  if (file.write(bytes) != bytes.size()) {
    const QString why = file.errorString();
    file.cancelWriting();
    return why;
  }
  if (!file.commit()) return file.errorString();
  return {};
}

QByteArray BookBytes(const EditBook& book) {
  std::ostringstream out;
  WriteEditBook(book, out);
  const std::string text = std::move(out).str();
  return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

// ---- Building the window ---------------------------------------------------------

BookWindow::BookWindow(QWidget* parent)
    : QMainWindow(parent),
      gridModel_(document_),
      sheetModel_(this),
      rigorousModel_(this),
      recovery_(RecoveryDirectory()) {
  grid_ = new StationGrid;
  grid_->setModel(&gridModel_);
  grid_->setAccessibleName(QStringLiteral("测站记录"));
  grid_->setEditTriggers(QAbstractItemView::AnyKeyPressed | QAbstractItemView::EditKeyPressed |
                         QAbstractItemView::DoubleClicked);
  grid_->horizontalHeader()->setStretchLastSection(true);
  grid_->horizontalHeader()->setMinimumSectionSize(36);
  grid_->verticalHeader()->setDefaultSectionSize(grid_->fontMetrics().height() + 6);
  grid_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  grid_->setColumnWidth(0, 70);
  grid_->setColumnWidth(1, 96);
  grid_->setColumnWidth(2, 72);

  auto* left = new QWidget;
  auto* leftLayout = new QVBoxLayout(left);
  leftLayout->setContentsMargins(0, 0, 0, 0);
  jobPane_ = new TraversePane(document_);
  leftLayout->addWidget(jobPane_);
  leftLayout->addWidget(CreateKnownPane());
  jobPane_->SetNumberFields(known_);
  jobPane_->Refresh();
  count_ = new QLabel;
  leftLayout->addWidget(count_);
  // The height observations on a page of their own: their grid wants more
  // columns. A tab bar over pages, so that the window has one QTabWidget, the results'.
  auto* inputBar = new QTabBar;
  inputBar->setObjectName(QStringLiteral("inputs"));
  inputBar->setAccessibleName(QStringLiteral("记录页"));
  inputBar->addTab(QStringLiteral("测站记录"));
  inputBar->addTab(QStringLiteral("高程观测"));
  auto* inputs = new QStackedWidget;
  inputs->addWidget(grid_);
  heights_ = new HeightsPane(document_);
  inputs->addWidget(heights_);
  connect(heights_, &HeightsPane::statusMessage, this, [this](const QString& text) { statusBar()->showMessage(text); });
  connect(inputBar, &QTabBar::currentChanged, inputs, &QStackedWidget::setCurrentIndex);
  leftLayout->addWidget(inputBar);
  leftLayout->addWidget(inputs, 1);

  auto* splitter = new QSplitter;
  splitter->addWidget(left);
  splitter->addWidget(CreateResults());
  splitter->setStretchFactor(0, 2);
  splitter->setStretchFactor(1, 3);
  // The table's 14 columns want the room; the grid's four need less.
  splitter->setSizes({350, 1010});
  connect(inputBar, &QTabBar::currentChanged, this, [splitter](int page) {
    const int whole = splitter->sizes().value(0) + splitter->sizes().value(1);
    const int wanted = page == 1 ? 610 : 350;
    if (whole > wanted) splitter->setSizes({wanted, whole - wanted});
  });
  setCentralWidget(splitter);

  state_ = new QLabel;
  statusBar()->addPermanentWidget(state_);
  CreateActions();
  ConnectDocument();
  setAcceptDrops(true);

  recoveryTimer_.setSingleShot(true);
  recoveryTimer_.setInterval(kRecoveryDelayMs);
  connect(&recoveryTimer_, &QTimer::timeout, this, &BookWindow::WriteRecovery);
  connect(&watcher_, &QFutureWatcherBase::finished, this, &BookWindow::ComputeFinished);

  // A 1366×768 laptop holds the whole window, status bar included.
  const QRect screen = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->availableGeometry()
                                                         : QRect(0, 0, 1366, 768);
  resize(std::min(1360, screen.width()), std::min(730, screen.height() - 30));
  grid_->setFocus();
  grid_->setCurrentIndex(gridModel_.index(0, 0));
  UpdateTitle();
  ScheduleCompute();
}

// The recovery file stays: a window closed by the user has removed it (after
// 保存/不保存), one destroyed otherwise (the session ending) keeps the book.
BookWindow::~BookWindow() {
  watcher_.waitForFinished();
  // The undo stack goes last and announces it: nothing here may hear it.
  disconnect(&document_.Undo(), nullptr, this, nullptr);
  disconnect(&document_, nullptr, this, nullptr);
}

QTableView& BookWindow::Grid() { return *grid_; }

QWidget* BookWindow::CreateKnownPane() {
  auto* box = new QGroupBox(QStringLiteral("已知点"));
  box->setAccessibleName(QStringLiteral("已知点"));
  auto* layout = new QGridLayout(box);
  const char* heads[] = {"纵坐标 X (m)", "横坐标 Y (m)", "方位角 DDD.MMSS"};
  for (int c = 0; c < 3; ++c) layout->addWidget(new QLabel(QString::fromUtf8(heads[c])), 0, c + 1);
  layout->addWidget(new QLabel(QStringLiteral("起始点 A")), 1, 0);
  layout->addWidget(new QLabel(QStringLiteral("闭合点 B")), 2, 0);
  for (std::size_t f = 0; f < kKnownFields; ++f) {
    auto* edit = new QLineEdit;
    edit->setAccessibleName(QString::fromUtf8(KnownFieldName(static_cast<KnownField>(f))));
    edit->setToolTip(KnownFieldTip(f));
    if (f % 3 == 2) {
      // 坐标反算 where the azimuth is typed.
      edit->setContextMenuPolicy(Qt::CustomContextMenu);
      connect(edit, &QWidget::customContextMenuRequested, this, [this, edit, f](const QPoint& at) {
        std::unique_ptr<QMenu> menu(edit->createStandardContextMenu());
        menu->addSeparator();
        menu->addAction(QStringLiteral("由已知点坐标反算(&I)…"), this, [this, f] { jobPane_->InverseInto(f == 2); });
        menu->exec(edit->mapToGlobal(at));
      });
    }
    layout->addWidget(edit, 1 + static_cast<int>(f / 3), 1 + static_cast<int>(f % 3));
    known_[f] = edit;
    connect(edit, &QLineEdit::editingFinished, this, [this, f] {
      if (updatingFields_) return;
      touched_[f] = true;
      if (f % 3 == 2 && known_[f]->text() != Q(document_.Field(static_cast<BookField>(f)))) lastAzimuth_ = f;
      document_.SetField(static_cast<BookField>(f), S(known_[f]->text()));
      if (shown_) Show(shown_);
    });
  }
  // Two settings a row: the pane stays narrow enough to leave the table its room.
  auto* settings = new QGridLayout;
  angleKind_ = new QComboBox;
  angleKind_->setAccessibleName(QStringLiteral("观测角"));
  angleKind_->addItem(QStringLiteral("左角"), QStringLiteral("left"));
  angleKind_->addItem(QStringLiteral("右角"), QStringLiteral("right"));
  connect(angleKind_, &QComboBox::currentIndexChanged, this, [this] {
    if (!updatingFields_) document_.SetField(BookField::kAngleKind, S(angleKind_->currentData().toString()));
  });
  auto* angleLabel = new QLabel(QStringLiteral("观测角(&J)"));
  angleLabel->setBuddy(angleKind_);
  settings->addWidget(angleLabel, 0, 0);
  settings->addWidget(angleKind_, 0, 1);
  // The settings table's rows, in its order; each widget writes its text
  // back through the document, which the table's own reader checks.
  QString taken = QStringLiteral("FEVHJWXPM");
  int place = 1;
  for (const Setting& setting : Settings()) {
    const std::string key(setting.key);
    const QString name = Q(std::string(setting.key_zh));
    QString mnemonic;
    for (const char c : setting.key) {
      const QChar letter = QChar(c).toUpper();
      if (letter.isLetter() && !taken.contains(letter)) {
        taken += letter;
        mnemonic = QStringLiteral("(&") + letter + QLatin1Char(')');
        break;
      }
    }
    QWidget* widget = nullptr;
    switch (setting.kind) {
      case SettingKind::kChoice: {
        auto* combo = new QComboBox;
        combo->addItem(QStringLiteral("未选"), QString());
        for (const std::string_view choice : setting.choices) combo->addItem(Q(std::string(choice)), Q(std::string(choice)));
        connect(combo, &QComboBox::currentIndexChanged, this, [this, combo, key] {
          if (!updatingFields_) document_.SetSetting(key, S(combo->currentData().toString()));
        });
        widget = combo;
        break;
      }
      case SettingKind::kNumber:
      case SettingKind::kRefraction:
      case SettingKind::kDistanceSigma:
      case SettingKind::kScale: {
        auto* edit = new QLineEdit;
        edit->setPlaceholderText(QStringLiteral("默认"));
        connect(edit, &QLineEdit::editingFinished, this, [this, edit, key] {
          if (!updatingFields_) document_.SetSetting(key, S(edit->text().trimmed()));
        });
        widget = edit;
        break;
      }
      case SettingKind::kSwitch: {
        const std::string on(setting.choices.empty() ? std::string_view("on") : setting.choices.back());
        auto* check = new QCheckBox(name + QStringLiteral("：") + Q(on) + mnemonic);
        connect(check, &QCheckBox::toggled, this, [this, key, on](bool checked) {
          if (!updatingFields_) document_.SetSetting(key, checked ? on : std::string());
        });
        widget = check;
        break;
      }
    }
    widget->setAccessibleName(name);
    widget->setToolTip(Q(setting.help));
    const int row = place / 2, column = (place % 2) * 2;
    if (setting.kind == SettingKind::kSwitch) {
      settings->addWidget(widget, row, column, 1, 2);
    } else {
      auto* label = new QLabel(name + mnemonic);
      label->setBuddy(widget);
      settings->addWidget(label, row, column);
      settings->addWidget(widget, row, column + 1);
    }
    settingWidgets_.push_back(widget);
    ++place;
  }
  settings->setColumnStretch(1, 1);
  settings->setColumnStretch(3, 1);
  layout->addLayout(settings, 3, 0, 1, 4);
  return box;
}

QWidget* BookWindow::CreateResults() {
  tabs_ = new QTabWidget;
  auto stacked = [this](ResultTab tab, QWidget* view, const QString& title) {
    const std::size_t i = static_cast<std::size_t>(tab);
    auto* stack = new QStackedWidget;
    auto* why = new QLabel;
    why->setWordWrap(true);
    why->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    why->setTextInteractionFlags(Qt::TextSelectableByMouse);
    why->setMargin(12);
    stack->addWidget(why);
    stack->addWidget(view);
    stacks_[i] = stack;
    why_[i] = why;
    tabs_->addTab(stack, title);
  };

  sheetView_ = new QTableView;
  sheetView_->setModel(&sheetModel_);
  sheetView_->setAccessibleName(QStringLiteral("计算表"));
  sheetView_->verticalHeader()->hide();
  sheetView_->verticalHeader()->setDefaultSectionSize(sheetView_->fontMetrics().height() + 6);
  sheetView_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  sheetView_->horizontalHeader()->setDefaultSectionSize(96);
  sheetView_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  sheetView_->setTextElideMode(Qt::ElideNone);
  stacked(ResultTab::kSheet, sheetView_, QStringLiteral("计算表"));

  auxiliary_ = LinesTable(QStringLiteral("辅助计算"));
  stacked(ResultTab::kAuxiliary, auxiliary_, QStringLiteral("辅助计算"));

  sketch_ = new SketchView;
  sketch_->setAccessibleName(QStringLiteral("导线略图"));
  stacked(ResultTab::kSketch, sketch_, QStringLiteral("略图"));

  auto* rigorous = new QWidget;
  auto* rigorousLayout = new QVBoxLayout(rigorous);
  rigorousView_ = new QTableView;
  rigorousView_->setModel(&rigorousModel_);
  rigorousView_->setAccessibleName(QStringLiteral("严密平差"));
  rigorousView_->verticalHeader()->hide();
  rigorousView_->horizontalHeader()->setDefaultSectionSize(96);
  rigorousView_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  rigorousLines_ = LinesTable(QStringLiteral("精度评定"));
  rigorousLayout->addWidget(rigorousView_, 3);
  rigorousLayout->addWidget(rigorousLines_, 2);
  stacked(ResultTab::kRigorous, rigorous, QStringLiteral("严密平差"));
  knownPane_ = new KnownPointsPane(document_);
  tabs_->addTab(knownPane_, QStringLiteral("已知点"));
  connect(knownPane_, &KnownPointsPane::message, this, [this](const QString& text) { statusBar()->showMessage(text, 8000); });
  controlTab_ = new ControlTableTab;
  tabs_->addTab(controlTab_, QStringLiteral("成果表"));
  // Shown for a job only: a book of one traverse looks as it always did.
  auto jobTabs = [this] {
    const bool job = JobOf(document_.Book()) != nullptr;
    tabs_->setTabVisible(tabs_->indexOf(knownPane_), job);
    tabs_->setTabVisible(tabs_->indexOf(controlTab_), job);
  };
  connect(&document_, &BookDocument::bookReset, this, jobTabs);
  jobTabs();
  heightResults_ = new HeightResults;
  tabs_->addTab(heightResults_, QStringLiteral("高程"));

  // The verdict below the tabs: in view whichever tab is shown.
  auto* results = new QWidget;
  auto* resultsLayout = new QVBoxLayout(results);
  resultsLayout->setContentsMargins(0, 0, 0, 0);
  verdict_ = new QLabel;
  verdict_->setObjectName(QStringLiteral("verdict"));
  verdict_->setAccessibleName(QStringLiteral("结论"));
  verdict_->setWordWrap(true);
  verdict_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  verdict_->setFocusPolicy(Qt::TabFocus);
  QFont big = verdict_->font();
  big.setPointSizeF(big.pointSizeF() * 1.2);
  big.setBold(true);
  verdict_->setFont(big);
  resultsLayout->addWidget(tabs_, 1);
  resultsLayout->addWidget(verdict_);
  return results;
}

void BookWindow::CreateActions() {
  auto add = [this](QMenu* menu, const QString& text, const QKeySequence& keys, auto slot) {
    QAction* action = menu->addAction(text);
    action->setShortcut(keys);
    connect(action, &QAction::triggered, this, slot);
    return action;
  };
  QMenu* file = menuBar()->addMenu(QStringLiteral("文件(&F)"));
  add(file, QStringLiteral("新建(&N)"), QKeySequence::New, [this] { NewBook(); });
  add(file, QStringLiteral("打开(&O)…"), QKeySequence::Open, [this] { Open(); });
  recentMenu_ = file->addMenu(QStringLiteral("最近打开的文件(&R)"));
  connect(recentMenu_, &QMenu::aboutToShow, this, &BookWindow::FillRecentMenu);
  add(file, QStringLiteral("保存(&S)"), QKeySequence::Save, [this] { Save(); });
  add(file, QStringLiteral("另存为(&A)…"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S), [this] { SaveAs(); });
  file->addSeparator();
  add(file, QStringLiteral("导出(&E)…"), QKeySequence(Qt::CTRL | Qt::Key_E), [this] { Export(); })
      ->setObjectName(QStringLiteral("export"));
  add(file, QStringLiteral("打印预览(&V)…"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_P), [this] { PrintPreview(); });
  add(file, QStringLiteral("打印(&P)…"), QKeySequence::Print, [this] { Print(); });
  file->addSeparator();
  add(file, QStringLiteral("退出(&Q)"), QKeySequence(Qt::CTRL | Qt::Key_Q), [this] { close(); });

  QMenu* edit = menuBar()->addMenu(QStringLiteral("编辑(&E)"));
  QAction* undo = document_.Undo().createUndoAction(this, QStringLiteral("撤销"));
  undo->setShortcut(QKeySequence::Undo);
  edit->addAction(undo);
  QAction* redo = document_.Undo().createRedoAction(this, QStringLiteral("重做"));
  redo->setShortcuts({QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y)});
  edit->addAction(redo);
  edit->addSeparator();
  add(edit, QStringLiteral("剪切(&T)"), QKeySequence::Cut, [this] { CopySelection(true); });
  add(edit, QStringLiteral("复制(&C)"), QKeySequence::Copy, [this] { CopySelection(false); });
  add(edit, QStringLiteral("粘贴(&P)"), QKeySequence::Paste, [this] { Paste(); });
  add(edit, QStringLiteral("清除单元格(&L)"), QKeySequence::Delete, [this] { ClearSelection(); });
  edit->addSeparator();
  add(edit, QStringLiteral("插入行(&I)"), QKeySequence(Qt::Key_Insert), [this] { InsertRows(); });
  add(edit, QStringLiteral("删除行(&D)"), QKeySequence(Qt::CTRL | Qt::Key_Delete), [this] { DeleteRows(); });
  add(edit, QStringLiteral("上移行(&U)"), QKeySequence(Qt::ALT | Qt::Key_Up), [this] { MoveRows(-1); });
  add(edit, QStringLiteral("下移行(&W)"), QKeySequence(Qt::ALT | Qt::Key_Down), [this] { MoveRows(1); });

  QMenu* job = menuBar()->addMenu(QStringLiteral("作业(&W)"));
  add(job, QStringLiteral("粘贴已知点成果表(&P)"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_V), [this] {
    knownPane_->PasteClipboard();
    tabs_->setCurrentWidget(knownPane_);
  });
  add(job, QStringLiteral("已知点表(&K)"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_K), [this] {
    if (!JobOf(document_.Book())) document_.ReplaceBookUndoably(AsJob(document_.Book()), QStringLiteral("转为控制作业"));
    tabs_->setCurrentWidget(knownPane_);
    knownPane_->Table()->setFocus();
  });
  add(job, QStringLiteral("成果表(&T)"), QKeySequence(), [this] { tabs_->setCurrentWidget(controlTab_); });
  job->addSeparator();
  jobPane_->FillMenu(job);

  QMenu* view = menuBar()->addMenu(QStringLiteral("查看(&V)"));
  add(view, QStringLiteral("测站记录(&G)"), QKeySequence(Qt::CTRL | Qt::Key_G), [this] {
    if (auto* inputs = findChild<QTabBar*>(QStringLiteral("inputs"))) inputs->setCurrentIndex(0);
    grid_->setFocus();
  });
  add(view, QStringLiteral("已知点(&K)"), QKeySequence(Qt::CTRL | Qt::Key_K), [this] { known_[0]->setFocus(); });
  add(view, QStringLiteral("高程观测(&T)"), QKeySequence(Qt::CTRL | Qt::Key_T), [this] {
    if (auto* inputs = findChild<QTabBar*>(QStringLiteral("inputs"))) inputs->setCurrentIndex(1);
    heights_->Grid(HeightList::kTrig).setFocus();
  });
  for (int i = 0; i < tabs_->count(); ++i) {
    const QString title = tabs_->tabText(i) + QStringLiteral("(&%1)").arg(i + 1);
    add(view, title, QKeySequence(Qt::CTRL | (Qt::Key_1 + i)), [this, i] { tabs_->setCurrentIndex(i); });
  }
  add(view, QStringLiteral("略图适合窗口(&F)"), QKeySequence(Qt::CTRL | Qt::Key_0), [this] {
    tabs_->setCurrentIndex(static_cast<int>(ResultTab::kSketch));
    sketch_->Fit();
  });

  QMenu* help = menuBar()->addMenu(QStringLiteral("帮助(&H)"));
  add(help, QStringLiteral("使用说明(&H)"), QKeySequence::HelpContents, [this] { ShowGuide(); })
      ->setObjectName(QStringLiteral("guide"));
  add(help, QStringLiteral("关于导线计算表(&A)"), QKeySequence(), [this] {
    QMessageBox::about(this, QStringLiteral("关于导线计算表"),
                       QStringLiteral("导线计算表 %1\n\n外业记录簿的编辑与附合导线坐标计算表。\n"
                                      "边输入边计算；导出的文件与 traverse-sheet 写出的相同。")
                           .arg(QStringLiteral(TRAVERSE_VERSION)));
  });
}

QString BookWindow::GuidePath() {
  // Installed beside the program's share folder; in a build tree, the sources'.
  const QStringList places = {
      QCoreApplication::applicationDirPath() + QStringLiteral("/../share/doc/traverse-adjust/user-guide.zh-CN.md"),
      QStringLiteral("/usr/share/doc/traverse-adjust/user-guide.zh-CN.md"),
      QStringLiteral(TRAVERSE_SOURCE_GUIDE)};
  for (const QString& place : places) {
    if (QFileInfo(place).isFile()) return QFileInfo(place).canonicalFilePath();
  }
  return {};
}

void BookWindow::ShowGuide() {
  const QString path = GuidePath();
  if (path.isEmpty()) {
    QMessageBox::warning(this, kProgram, QStringLiteral("找不到使用说明 user-guide.zh-CN.md：程序可能没有完整安装。"));
    return;
  }
  if (!guide_) {
    guide_ = new QTextBrowser;
    guide_->setAttribute(Qt::WA_DeleteOnClose, false);
    guide_->setWindowTitle(QStringLiteral("使用说明 — 导线计算表"));
    guide_->setAccessibleName(QStringLiteral("使用说明"));
    guide_->setOpenExternalLinks(true);
    guide_->resize(900, std::min(700, height()));
    guide_->setParent(this, Qt::Window);
  }
  guide_->setSource(QUrl::fromLocalFile(path), QTextDocument::MarkdownResource);
  // This program's chapter.
  guide_->moveCursor(QTextCursor::End);
  guide_->find(QStringLiteral("导线计算表（traverse-book）"), QTextDocument::FindBackward);
  guide_->show();
  guide_->raise();
}

void BookWindow::ConnectDocument() {
  connect(&document_, &BookDocument::changed, this, [this] {
    ScheduleCompute();
    if (!recoveryTimer_.isActive()) recoveryTimer_.start();
  });
  connect(&document_.Undo(), &QUndoStack::cleanChanged, this, [this](bool clean) {
    setWindowModified(!clean);
    if (clean) RemoveRecovery();
  });
  connect(&document_, &BookDocument::fieldChanged, this, [this](BookField field) {
    updatingFields_ = true;
    const QString text = Q(document_.Field(field));
    if (field == BookField::kAngleKind) {
      angleKind_->setCurrentIndex(std::max(0, angleKind_->findData(text)));
    } else {
      QLineEdit* edit = known_[static_cast<std::size_t>(field)];
      if (edit->text() != text) edit->setText(text);
    }
    updatingFields_ = false;
  });
  connect(&document_, &BookDocument::settingChanged, this, [this](const std::string& key) {
    const std::vector<Setting>& table = Settings();
    for (std::size_t i = 0; i < table.size() && i < settingWidgets_.size(); ++i) {
      if (table[i].key != key) continue;
      updatingFields_ = true;
      const QString text = Q(document_.SettingText(key));
      QWidget* widget = settingWidgets_[i];
      if (auto* combo = qobject_cast<QComboBox*>(widget)) {
        // A grade written as its option ("mapping") shows as its name.
        int at = combo->findData(text);
        SheetOptions read;
        if (at < 0 && ApplySetting(table[i], S(text), read).empty()) at = combo->findData(Q(SettingText(table[i], read)));
        combo->setCurrentIndex(std::max(0, at));
      } else if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
        if (edit->text() != text) edit->setText(text);
      } else if (auto* box = qobject_cast<QCheckBox*>(widget)) {
        SheetOptions read;
        box->setChecked(!text.isEmpty() && ApplySetting(table[i], S(text), read).empty() &&
                        !SettingText(table[i], read).empty());
      }
      updatingFields_ = false;
    }
  });
  connect(grid_->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] { ShowCellIssue(); });
}

// ---- Files ------------------------------------------------------------------

void BookWindow::UpdateTitle() {
  const QString name = path_.isEmpty() ? QStringLiteral("未命名") : QFileInfo(path_).fileName();
  setWindowTitle(name + QStringLiteral("[*] — ") + kProgram);
  setWindowModified(!document_.Undo().isClean());
}

bool BookWindow::MaybeSave() {
  if (document_.Undo().isClean()) return true;
  QMessageBox box(QMessageBox::Warning, kProgram,
                  QStringLiteral("记录簿“%1”已修改。是否保存修改？")
                      .arg(path_.isEmpty() ? QStringLiteral("未命名") : QFileInfo(path_).fileName()),
                  QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, this);
  box.button(QMessageBox::Save)->setText(QStringLiteral("保存(&S)"));
  box.button(QMessageBox::Discard)->setText(QStringLiteral("不保存(&N)"));
  box.button(QMessageBox::Cancel)->setText(QStringLiteral("取消(&C)"));
  box.setDefaultButton(QMessageBox::Save);
  switch (box.exec()) {
    case QMessageBox::Save: return Save();
    case QMessageBox::Discard: return true;
    default: return false;
  }
}

void BookWindow::NewBook() {
  if (!MaybeSave()) return;
  document_.Reset(EditBook());
  path_.clear();
  disk_ = DiskStamp();
  touched_.fill(false);
  UpdateTitle();
}

void BookWindow::Open() {
  if (!MaybeSave()) return;
  const QString path = QFileDialog::getOpenFileName(
      this, QStringLiteral("打开外业记录簿"), QFileInfo(path_).absolutePath(),
      QStringLiteral("外业记录簿 (*.csv *.txt *.tsv);;所有文件 (*)"));
  if (!path.isEmpty()) OpenFile(path);
}

BookWindow::DiskStamp BookWindow::StampOf(const QString& path) {
  DiskStamp stamp;
  struct stat st {};
  if (path.isEmpty() || stat(QFile::encodeName(path).constData(), &st) != 0) return stamp;
  stamp.known = true;
  stamp.size = static_cast<qint64>(st.st_size);
  stamp.modified = static_cast<qint64>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  stamp.device = static_cast<quint64>(st.st_dev);
  stamp.inode = static_cast<quint64>(st.st_ino);
  return stamp;
}

bool BookWindow::OpenFile(const QString& path) {
  // Opened without waiting for a writer (a pipe) and checked once open: only
  // a regular file is a field book; a device would be read for ever.
  const int fd = open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    QMessageBox::warning(this, kProgram,
                         QStringLiteral("无法打开输入文件 %1：%2").arg(path, QString::fromLocal8Bit(strerror(errno))));
    return false;
  }
  QFile file;
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    QMessageBox::warning(this, kProgram,
                         S_ISDIR(st.st_mode) ? QStringLiteral("输入文件 %1 是一个目录。").arg(path)
                                             : QStringLiteral("输入文件 %1 不是普通文件（设备、管道或套接字），不能打开。").arg(path));
    return false;
  }
  if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
    ::close(fd);
    QMessageBox::warning(this, kProgram, QStringLiteral("无法打开输入文件 %1：%2").arg(path, file.errorString()));
    return false;
  }
  // The reader's own bound: one byte more tells a file that is too long.
  // Read straight into the text the reader takes: a large book is held once.
  std::string text;
  try {
    const std::size_t bound = kMaxFieldBookBytes + 1;
    text.reserve(std::min<std::size_t>(static_cast<std::size_t>(std::max<qint64>(st.st_size, 0)) + 1, bound));
    char piece[1 << 16];
    for (qint64 got; text.size() < bound && (got = file.read(piece, static_cast<qint64>(std::min(sizeof piece, bound - text.size())))) > 0;) {
      text.append(piece, static_cast<std::size_t>(got));
    }
  } catch (const std::bad_alloc&) {
    QMessageBox::warning(this, kProgram, QStringLiteral("内存不足，无法打开文件 %1。").arg(path));
    return false;
  }
  if (text.size() > kMaxFieldBookBytes) {
    QMessageBox::warning(this, kProgram,
                         QStringLiteral("文件 %1 超过 %2 MB，不是外业记录簿。").arg(path).arg(kMaxFieldBookBytes >> 20));
    return false;
  }
  std::string refused;
  try {
    document_.Reset(ReadEditBookText(std::move(text), S(QFileInfo(path).fileName()), &refused));
  } catch (const FieldBookError& e) {
    QMessageBox::warning(this, kProgram, Q(e.what()));
    return false;
  } catch (const std::bad_alloc&) {
    QMessageBox::warning(this, kProgram, QStringLiteral("内存不足，无法打开文件 %1。").arg(path));
    return false;
  }
  path_ = QFileInfo(path).absoluteFilePath();
  disk_ = StampOf(path_);
  touched_.fill(true);
  AddRecent(path_);
  UpdateTitle();
  grid_->setCurrentIndex(gridModel_.index(0, 0));
  if (refused.empty()) {
    // The reader's guess between two encodings stays in view until saved.
    const std::string& note = document_.Book().encoding_note;
    if (note.empty()) {
      statusBar()->showMessage(QStringLiteral("已打开 %1").arg(path_), 5000);
    } else {
      statusBar()->showMessage(QStringLiteral("注意：") + Q(note));
    }
  } else {
    // traverse-sheet refuses this file; here it opens so that it can be mended.
    QMessageBox::warning(this, kProgram,
                         QStringLiteral("记录簿已按原样打开，但其中有读不懂的值（标红的单元格），改正后才有计算结果：\n\n%1")
                             .arg(Q(refused)));
  }
  return true;
}

bool BookWindow::Save() { return path_.isEmpty() ? SaveAs() : SaveTo(path_); }

bool BookWindow::SaveAs() {
  QFileDialog dialog(this, QStringLiteral("另存为"), path_.isEmpty() ? QDir::homePath() : path_,
                     QStringLiteral("外业记录簿 (*.csv)"));
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setDefaultSuffix(QStringLiteral("csv"));
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
  return SaveTo(dialog.selectedFiles().front());
}

bool BookWindow::SaveTo(const QString& path) {
  if (!path_.isEmpty() && QFileInfo(path).absoluteFilePath() == path_ && disk_.known && !(StampOf(path_) == disk_)) {
    QMessageBox box(QMessageBox::Warning, kProgram,
                    QStringLiteral("文件“%1”在打开之后已被其他程序修改。保存会覆盖那些修改。仍然保存吗？")
                        .arg(QFileInfo(path_).fileName()),
                    QMessageBox::Save | QMessageBox::Cancel, this);
    box.button(QMessageBox::Save)->setText(QStringLiteral("仍然保存(&S)"));
    box.button(QMessageBox::Cancel)->setText(QStringLiteral("取消(&C)"));
    box.setDefaultButton(QMessageBox::Cancel);
    if (box.exec() != QMessageBox::Save) return false;
  }
  const QString why = WriteWhole(path, BookBytes(document_.Book()));
  if (!why.isEmpty()) {
    QMessageBox::warning(this, kProgram, QStringLiteral("无法保存文件 %1：%2").arg(path, why));
    return false;
  }
  path_ = QFileInfo(path).absoluteFilePath();
  disk_ = StampOf(path_);
  document_.Undo().setClean();
  document_.ForgetEncodingNote();
  RemoveRecovery();
  AddRecent(path_);
  UpdateTitle();
  statusBar()->showMessage(QStringLiteral("已保存 %1").arg(path_), 5000);
  return true;
}

void BookWindow::AddRecent(const QString& path) {
  QSettings settings;
  QStringList recent = settings.value(QStringLiteral("recentFiles")).toStringList();
  recent.removeAll(path);
  recent.prepend(path);
  while (recent.size() > kRecentFiles) recent.removeLast();
  settings.setValue(QStringLiteral("recentFiles"), recent);
}

void BookWindow::FillRecentMenu() {
  recentMenu_->clear();
  const QStringList recent = QSettings().value(QStringLiteral("recentFiles")).toStringList();
  if (recent.isEmpty()) recentMenu_->addAction(QStringLiteral("（无）"))->setEnabled(false);
  for (int i = 0; i < recent.size(); ++i) {
    const QString path = recent[i];
    QAction* action = recentMenu_->addAction(QStringLiteral("&%1 %2").arg(i + 1).arg(path));
    action->setShortcut(QKeySequence(QKeyCombination(Qt::CTRL | Qt::ALT, static_cast<Qt::Key>(Qt::Key_1 + i))));
    connect(action, &QAction::triggered, this, [this, path] {
      if (MaybeSave()) OpenFile(path);
    });
  }
}

const SheetTable* BookWindow::PrintableTable() {
  if (!ResultIsCurrent() || !shown_) {
    QMessageBox::information(this, kProgram, QStringLiteral("计算尚未完成，请稍候再试。"));
    return nullptr;
  }
  if (shown_->result.job) {
    QMessageBox::information(this, kProgram, QStringLiteral("多条导线的作业记录簿请导出为 PDF 后打印（文件→导出）。"));
    return nullptr;
  }
  if (!shown_->result.Ok()) {
    const std::string& why =
        shown_->result.issues.empty() ? shown_->result.failure : shown_->result.issues.front().message;
    QMessageBox::warning(this, kProgram, QStringLiteral("记录簿有误，没有计算表：%1").arg(Q(why)));
    return nullptr;
  }
  return &shown_->result.table;
}

bool BookWindow::ExportTo(const QString& path) {
  if (JobShown()) {
    const QString why = ExportJob(*shown_->result.job, JudgeOptionsOf(document_.Book()), path, path_);
    if (!why.isEmpty()) {
      QMessageBox::warning(this, kProgram, why);
      return false;
    }
    statusBar()->showMessage(QStringLiteral("已导出 %1").arg(path), 5000);
    return true;
  }
  const SheetTable* table = PrintableTable();
  if (!table) return false;
  try {
    const std::optional<OutputFormat> format = FormatOfPath(S(path));
    if (!format) throw OutputError("无法识别导出文件的格式：" + S(path));
    const PdfWriter pdf(
        [](const SheetTable& t, const std::string& p, const std::string& shown) { WritePdfSheet(t, p, shown); },
        kPdfMaxSides);
    // The open book is the export's input: never written over.
    WriteOutputs(*table, ResolveOutputs({Output{S(path), *format}}, S(path_)), pdf);
  } catch (const OutputError& e) {
    QMessageBox::warning(this, kProgram, Q(e.what()));
    return false;
  }
  statusBar()->showMessage(QStringLiteral("已导出 %1").arg(path), 5000);
  return true;
}

void BookWindow::Export() {
  if (!JobShown() && !PrintableTable()) return;
  // The format table's list; each filter's first pattern gives the suffix.
  const QStringList filters = Q(DialogFilters()).split(QStringLiteral(";;"));
  QStringList suffixes;
  for (const QString& filter : filters) {
    const qsizetype from = filter.indexOf(QStringLiteral("(*.")) + 3;
    qsizetype to = from;
    while (to < filter.size() && filter[to] != QLatin1Char(' ') && filter[to] != QLatin1Char(')')) ++to;
    suffixes.push_back(filter.mid(from, to - from));
  }
  // Never the book's own name: with the CSV filter it would be the book.
  QFileDialog dialog(this, QStringLiteral("导出"),
                     path_.isEmpty() ? QDir::homePath() + QStringLiteral("/计算表")
                                     : QFileInfo(path_).absolutePath() + QLatin1Char('/') +
                                           QFileInfo(path_).completeBaseName() + QStringLiteral("-计算表"));
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setNameFilters(filters);
  dialog.setDefaultSuffix(suffixes.front());
  connect(&dialog, &QFileDialog::filterSelected, &dialog, [&](const QString& filter) {
    dialog.setDefaultSuffix(suffixes[std::max(0, static_cast<int>(filters.indexOf(filter)))]);
  });
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
  QString path = dialog.selectedFiles().front();
  if (!FormatOfPath(S(path))) path += QLatin1Char('.') + dialog.defaultSuffix();
  ExportTo(path);
}

void BookWindow::Print() {
  const SheetTable* table = PrintableTable();
  if (!table) return;
  QPrinter printer(QPrinter::HighResolution);
  printer.setResolution(kPdfResolution);
  QPrintDialog dialog(&printer, this);
  if (dialog.exec() != QDialog::Accepted) return;
  try {
    PaintSheet(*table, printer);
  } catch (const std::exception& e) {
    QMessageBox::warning(this, kProgram, Q(e.what()));
  }
}

void BookWindow::PrintPreview() {
  const SheetTable* table = PrintableTable();
  if (!table) return;
  // The preview keeps the table it was opened with, whatever is typed meanwhile.
  const std::shared_ptr<const ComputedBook> keep = shown_;
  QPrinter printer(QPrinter::HighResolution);
  printer.setResolution(kPdfResolution);
  QPrintPreviewDialog dialog(&printer, this);
  dialog.setWindowTitle(QStringLiteral("打印预览"));
  connect(&dialog, &QPrintPreviewDialog::paintRequested, this, [this, keep](QPrinter* p) {
    try {
      PaintSheet(keep->result.table, *p);
    } catch (const std::exception& e) {
      QMessageBox::warning(this, kProgram, Q(e.what()));
    }
  });
  dialog.exec();
}

void BookWindow::closeEvent(QCloseEvent* event) {
  if (MaybeSave()) {
    RemoveRecovery();
    event->accept();
  } else {
    event->ignore();
  }
}

void BookWindow::dragEnterEvent(QDragEnterEvent* event) {
  const QMimeData* mime = event->mimeData();
  if (mime->hasUrls() && !mime->urls().isEmpty() && mime->urls().front().isLocalFile()) {
    event->acceptProposedAction();
  }
}

void BookWindow::dropEvent(QDropEvent* event) {
  const QString path = event->mimeData()->urls().front().toLocalFile();
  event->acceptProposedAction();
  if (MaybeSave()) OpenFile(path);
}

// ---- Grid edits ------------------------------------------------------------------

void BookWindow::Paste() {
  if (knownPane_->TableHasFocus()) {
    knownPane_->PasteClipboard();
    return;
  }
  const QString text = QGuiApplication::clipboard()->text();
  if (text.isEmpty()) return;
  const std::string bytes = S(text);
  if (LooksLikeFieldBook(bytes)) {
    if (QMessageBox::question(this, kProgram,
                              QStringLiteral("剪贴板中是一本完整的外业记录簿。把它作为一本新的（未命名的）记录簿打开吗？")) !=
        QMessageBox::Yes) {
      return;
    }
    std::istringstream in(bytes);
    EditBook pasted;
    try {
      std::string refused;
      pasted = ReadEditBook(in, "剪贴板", &refused);
    } catch (const FieldBookError& e) {
      QMessageBox::warning(this, kProgram, Q(e.what()));
      return;
    }
    // Another book: Ctrl+S must not write it over this one's file.
    if (!MaybeSave()) return;
    document_.Reset(EditBook());
    path_.clear();
    disk_ = DiskStamp();
    touched_.fill(true);
    document_.ReplaceBookUndoably(std::move(pasted), QStringLiteral("粘贴记录簿"));
    UpdateTitle();
    return;
  }
  // The menu's 粘贴 while a height grid has the focus is that grid's.
  if (auto* heights = qobject_cast<HeightGridView*>(QApplication::focusWidget())) return heights->Paste(text);
  const auto block = SplitPastedBlock(bytes);
  if (block.empty()) return;
  QModelIndex at = grid_->currentIndex();
  const std::size_t row = at.isValid() ? static_cast<std::size_t>(at.row()) : 0;
  const std::size_t column = at.isValid() ? static_cast<std::size_t>(at.column()) : 0;
  PastePlan plan = PlanPaste(document_.Book(), row, column, block);
  const bool clipped = plan.clipped;
  const std::size_t rows = plan.rows.size();
  document_.ReplaceRowsUndoably(plan.first, plan.count, std::move(plan.rows), QStringLiteral("粘贴"));
  std::size_t width = 0;
  for (const auto& r : block) width = std::max(width, r.size());
  const int lastColumn = static_cast<int>(std::min(column + width, kBookColumns)) - 1;
  grid_->selectionModel()->select(
      QItemSelection(gridModel_.index(static_cast<int>(row), static_cast<int>(column)),
                     gridModel_.index(static_cast<int>(row + rows) - 1, std::max(lastColumn, 0))),
      QItemSelectionModel::ClearAndSelect);
  if (clipped) statusBar()->showMessage(QStringLiteral("备注右边的列没有粘贴：记录簿只有点号、角、边长、备注四列"), 8000);
}

void BookWindow::CopySelection(bool cut) {
  if (knownPane_->TableHasFocus()) return knownPane_->CopySelection(cut);
  if (auto* heights = qobject_cast<HeightGridView*>(QApplication::focusWidget())) {
    QGuiApplication::clipboard()->setText(heights->CopiedText());
    if (cut) heights->ClearSelected();
    return;
  }
  const QModelIndexList cells = grid_->selectionModel()->selectedIndexes();
  if (cells.isEmpty()) return;
  int top = cells.front().row(), bottom = top, leftmost = cells.front().column(), rightmost = leftmost;
  for (const QModelIndex& i : cells) {
    top = std::min(top, i.row()), bottom = std::max(bottom, i.row());
    leftmost = std::min(leftmost, i.column()), rightmost = std::max(rightmost, i.column());
  }
  QString text;
  for (int r = top; r <= bottom; ++r) {
    for (int c = leftmost; c <= rightmost; ++c) {
      if (c > leftmost) text += QLatin1Char('\t');
      text += CopiedCell(gridModel_.index(r, c).data().toString());
    }
    text += QLatin1Char('\n');
  }
  QGuiApplication::clipboard()->setText(text);
  if (cut) ClearSelection();
}

void BookWindow::ClearSelection() {
  if (knownPane_->TableHasFocus()) return knownPane_->ClearSelectedCells();
  if (auto* heights = qobject_cast<HeightGridView*>(QApplication::focusWidget())) return heights->ClearSelected();
  std::vector<std::pair<std::size_t, std::size_t>> cells;
  for (const QModelIndex& i : grid_->selectionModel()->selectedIndexes()) {
    cells.emplace_back(static_cast<std::size_t>(i.row()), static_cast<std::size_t>(i.column()));
  }
  if (std::optional<RowPlan> plan = PlanClear(document_.Book(), cells)) {
    document_.ReplaceRowsUndoably(plan->first, plan->count, std::move(plan->rows), QStringLiteral("清除单元格"));
  }
}

namespace {

// The selected rows of the book as runs [first, last], top first.
std::vector<std::pair<std::size_t, std::size_t>> SelectedRuns(QTableView& grid, std::size_t size) {
  std::set<std::size_t> rows;
  for (const QModelIndex& i : grid.selectionModel()->selectedIndexes()) rows.insert(static_cast<std::size_t>(i.row()));
  if (rows.empty() && grid.currentIndex().isValid()) rows.insert(static_cast<std::size_t>(grid.currentIndex().row()));
  std::vector<std::pair<std::size_t, std::size_t>> runs;
  for (const std::size_t r : rows) {
    if (r >= size) continue;
    if (!runs.empty() && runs.back().second + 1 == r) {
      runs.back().second = r;
    } else {
      runs.emplace_back(r, r);
    }
  }
  return runs;
}

}  // namespace

void BookWindow::InsertRows() {
  if (knownPane_->TableHasFocus()) return;  // the known table grows by its * row
  if (auto* heights = qobject_cast<HeightGridView*>(QApplication::focusWidget())) return heights->InsertRows();
  const QModelIndex at = grid_->currentIndex();
  const std::size_t size = document_.Book().rows.size();
  const auto runs = SelectedRuns(*grid_, size);
  const std::size_t row = at.isValid() ? std::min(static_cast<std::size_t>(at.row()), size) : size;
  const std::size_t count = runs.size() == 1 ? runs.front().second - runs.front().first + 1 : 1;
  const std::size_t first = runs.size() == 1 ? runs.front().first : row;
  document_.ReplaceRowsUndoably(first, 0, std::vector<EditRow>(count), QStringLiteral("插入行"));
  grid_->setCurrentIndex(gridModel_.index(static_cast<int>(first), std::max(at.column(), 0)));
}

void BookWindow::DeleteRows() {
  if (knownPane_->TableHasFocus()) return knownPane_->DeleteSelectedRows();
  if (auto* heights = qobject_cast<HeightGridView*>(QApplication::focusWidget())) return heights->DeleteRows();
  const auto runs = SelectedRuns(*grid_, document_.Book().rows.size());
  if (runs.empty()) return;
  document_.Undo().beginMacro(QStringLiteral("删除行"));
  for (auto run = runs.rbegin(); run != runs.rend(); ++run) {
    document_.ReplaceRowsUndoably(run->first, run->second - run->first + 1, {}, QStringLiteral("删除行"));
  }
  document_.Undo().endMacro();
}

void BookWindow::MoveRows(int by) {
  if (knownPane_->TableHasFocus()) return;
  const std::size_t size = document_.Book().rows.size();
  const auto runs = SelectedRuns(*grid_, size);
  if (runs.size() != 1) return;
  const auto [first, last] = runs.front();
  std::optional<RowPlan> plan = PlanMove(document_.Book(), first, last, by);
  if (!plan) return;
  const int column = std::max(grid_->currentIndex().column(), 0);
  document_.ReplaceRowsUndoably(plan->first, plan->count, std::move(plan->rows),
                                by < 0 ? QStringLiteral("上移行") : QStringLiteral("下移行"));
  const int top = static_cast<int>(first) + by, bottom = static_cast<int>(last) + by;
  grid_->setCurrentIndex(gridModel_.index(top, column));
  grid_->selectionModel()->select(QItemSelection(gridModel_.index(top, 0), gridModel_.index(bottom, kBookColumns - 1)),
                                  QItemSelectionModel::ClearAndSelect);
}

// ---- Results ----------------------------------------------------------------------

bool BookWindow::ResultIsCurrent() const { return shown_ && shown_->generation == generation_; }

void BookWindow::ScheduleCompute() {
  ++generation_;
  const std::size_t stations = document_.Book().rows.Filled();
  count_->setText(stations > 0 ? QStringLiteral("测站 %1 个，导线边数 N = %2").arg(stations).arg(stations - 1)
                               : QStringLiteral("还没有测站"));
  state_->setText(QStringLiteral("正在计算…"));
  if (watcher_.isRunning()) {
    pending_ = true;
  } else {
    StartCompute();
  }
}

void BookWindow::StartCompute() {
  pending_ = false;
  const quint64 generation = generation_;
  watcher_.setFuture(QtConcurrent::run([book = document_.Book(), generation]() mutable {
    auto computed = std::make_shared<ComputedBook>();
    computed->generation = generation;
    computed->result = EvaluateBook(std::move(book));
    if (computed->result.Ok() && !computed->result.job) {
      computed->sketch = std::make_shared<const SketchDrawing>(DrawSketch(SketchInputOf(computed->result.table)));
      computed->document = std::make_shared<const SheetDocument>(BuildSheetDocument(computed->result.table));
    }
    return std::shared_ptr<const ComputedBook>(std::move(computed));
  }));
}

void BookWindow::ComputeFinished() {
  std::shared_ptr<const ComputedBook> computed = watcher_.result();
  if (pending_) StartCompute();
  // A result for a book that has changed since is dropped.
  if (computed->generation == generation_) Show(std::move(computed));
}

void BookWindow::Show(std::shared_ptr<const ComputedBook> computed) {
  shown_ = computed;
  const BookResult& result = computed->result;
  heights_->SetResult(*computed);
  heightResults_->SetResult(computed);
  // A field left empty and never visited is no mistake yet: a new book is
  // not red before anything is typed.
  const bool anyTouched =
      std::any_of(touched_.begin(), touched_.end(), [](bool t) { return t; }) || !document_.Book().rows.empty();
  auto shownIssue = [&](const CellIssue& i) {
    if (i.place == IssuePlace::kKnown) return touched_[i.row] || Trimmed(document_.Book().known[i.row]);
    if (i.place == IssuePlace::kBook) return anyTouched;
    return true;
  };
  std::vector<CellIssue> issues;
  for (const CellIssue& i : result.issues) {
    if (shownIssue(i)) issues.push_back(i);
  }
  gridModel_.SetIssues(result.issues, result.warnings);
  gridModel_.SetSuspects(result.suspects);
  knownPane_->Model().SetIssues(result.issues);
  for (std::size_t f = 0; f < kKnownFields; ++f) {
    QString why, colour;
    for (const CellIssue& w : result.warnings) {
      // A reversed TA or TB: the field typed last is the one to look at.
      const std::size_t at = w.reversed_azimuth ? lastAzimuth_ : w.row;
      if (w.place != IssuePlace::kKnown || at != f) continue;
      why = Q(w.message);
      if (w.reversed_azimuth && at != w.row) why.replace(Q(KnownFieldName(static_cast<KnownField>(w.row))), Q(KnownFieldName(static_cast<KnownField>(at))));
      colour = QStringLiteral("#fbe88c");
    }
    for (const CellIssue& i : issues) {
      if (i.place == IssuePlace::kKnown && i.row == f) why = Q(i.message), colour = QStringLiteral("#f4b4b4");
    }
    known_[f]->setToolTip(why.isEmpty() ? KnownFieldTip(f) : why);
    known_[f]->setStyleSheet(why.isEmpty() ? QString() : QStringLiteral("background: ") + colour);
  }
  const std::vector<Setting>& settingTable = Settings();
  for (std::size_t s = 0; s < settingTable.size() && s < settingWidgets_.size(); ++s) {
    QString why;
    for (const CellIssue& i : result.issues) {
      if (i.place == IssuePlace::kSetting && i.row == s) why = Q(i.message);
    }
    settingWidgets_[s]->setToolTip(why.isEmpty() ? Q(settingTable[s].help) : why);
    settingWidgets_[s]->setStyleSheet(why.isEmpty() ? QString() : QStringLiteral("background: #f4b4b4"));
  }

  if (!result.Ok()) {
    // Never an earlier book's table under this book's name: the views go.
    sheetModel_.SetResult(nullptr);
    rigorousModel_.SetResult(nullptr);
    sketch_->SetSketch(nullptr, true);
    QString why;
    const bool fresh = result.failure.empty() && issues.empty();
    if (fresh) {
      why = QStringLiteral("新记录簿：在左边输入已知点 A、B 和各测站的点号、角、边长，计算表随输入生成。");
    } else if (!issues.empty()) {
      why = QStringLiteral("记录簿有 %1%2 处错误，改正后才有计算结果：\n\n")
                .arg(issues.size())
                .arg(issues.size() >= kMaxIssues ? QStringLiteral(" 多") : QString());
      for (std::size_t i = 0; i < issues.size() && i < 20; ++i) why += Q(issues[i].message) + "\n";
    } else {
      why = QStringLiteral("无法计算：") + Q(result.failure);
    }
    for (QLabel* label : why_) label->setText(why);
    controlTab_->SetWhy(why);
    for (QStackedWidget* stack : stacks_) stack->setCurrentIndex(0);
    verdict_->setText(QString());
    verdict_->setAccessibleDescription(QString());
    if (fresh) {
      state_->setText(QStringLiteral("新记录簿"));
      statusBar()->clearMessage();
    } else {
      const QString first = issues.empty() ? Q(result.failure) : Q(issues.front().message);
      state_->setText(QStringLiteral("<span style='color:#b00000'>记录簿有误</span>"));
      statusBar()->showMessage(first);
    }
    shownSides_ = 0;
    return;
  }

  if (result.job) {
    ShowJob(result);
    return;
  }
  const SheetTable& table = result.table;
  sheetModel_.SetResult(computed);
  rigorousModel_.SetResult(computed);
  const std::vector<SheetLine> auxiliary = DocumentLines(*computed->document);
  FillLines(*auxiliary_, auxiliary);
  if (table.verdict) {
    verdict_->setText(Q(OverallVerdict(table)));
    verdict_->setStyleSheet(QStringLiteral("color: %1").arg(QtColour(VerdictRgb(OverallMark(table))).name()));
  } else {
    verdict_->setText(QStringLiteral("未选等级：只计算，不评定。"));
    verdict_->setStyleSheet(QString());
  }
  // A screen reader reads the name (结论) and then this: the verdict itself.
  verdict_->setAccessibleDescription(verdict_->text());
  if (QAccessible::isActive()) {
    QAccessibleEvent event(verdict_, QAccessible::DescriptionChanged);
    QAccessible::updateAccessibility(&event);
  }
  FitSheetColumns();
  const bool refit = table.summary.n != shownSides_;
  shownSides_ = table.summary.n;
  sketch_->SetSketch(computed->sketch, refit);
  if (table.rigorous) {
    FillLines(*rigorousLines_, RigorousLines(table));
    Stack(ResultTab::kRigorous)->setCurrentIndex(1);
  } else {
    why_[static_cast<std::size_t>(ResultTab::kRigorous)]->setText(table.rigorous_failure.empty() ? QStringLiteral("没有严密平差。")
                                                    : QStringLiteral("严密平差未能完成：") + Q(table.rigorous_failure));
    Stack(ResultTab::kRigorous)->setCurrentIndex(0);
  }
  for (const ResultTab tab : {ResultTab::kSheet, ResultTab::kAuxiliary, ResultTab::kSketch}) Stack(tab)->setCurrentIndex(1);
  // K as the sheet's 辅助计算 gives it: f/[S] itself once f reaches [S].
  QString relative = QStringLiteral("K = ") + Q(table.summary.relative_text);
  for (const SheetLine& line : auxiliary) {
    if (line.label.rfind("相对闭合差", 0) == 0) {
      relative = line.value.rfind("f/[S]", 0) == 0 ? Q(line.value) : QStringLiteral("K = ") + Q(line.value);
    }
  }
  state_->setText(QStringLiteral("f = %1　%2").arg(Q(FixedText(table.summary.f_mm, 2)) + QStringLiteral(" mm"), relative));
  if (result.warnings.empty()) {
    const std::string& note = document_.Book().encoding_note;
    if (note.empty()) {
      statusBar()->clearMessage();
    } else {
      statusBar()->showMessage(QStringLiteral("注意：") + Q(note));
    }
  } else {
    statusBar()->showMessage(QStringLiteral("注意：") + Q(result.warnings.front().message) +
                             (result.warnings.size() > 1 ? QStringLiteral("（共 %1 处）").arg(result.warnings.size())
                                                         : QString()));
  }
  ShowCellIssue();
}

void BookWindow::FitSheetColumns() {
  sheetView_->resizeColumnsToContents();
  // The Σ row is the last and seldom among the rows sampled: measured itself.
  const int rows = sheetModel_.rowCount();
  const QFontMetrics bold(QFont(sheetView_->font().family(), sheetView_->font().pointSize(), QFont::Bold));
  for (int r = std::max(0, rows - 3); r < rows; ++r) {
    for (int c = 0; c < sheetModel_.columnCount(); ++c) {
      const int width = bold.horizontalAdvance(sheetModel_.index(r, c).data().toString()) + 16;
      if (width > sheetView_->columnWidth(c)) sheetView_->setColumnWidth(c, width);
    }
  }
}

void BookWindow::ShowCellIssue() {
  const QModelIndex at = grid_->currentIndex();
  if (!at.isValid()) return;
  QString why = gridModel_.IssueAt(at.row(), at.column());
  if (why.isEmpty()) why = gridModel_.SuspectAt(at.row());
  if (!why.isEmpty()) statusBar()->showMessage(why);
}

// ---- A job ---------------------------------------------------------------------------

bool BookWindow::JobShown() const { return ResultIsCurrent() && shown_->result.job; }

void BookWindow::ShowJob(const BookResult& result) {
  sheetModel_.SetResult(nullptr);
  rigorousModel_.SetResult(nullptr);
  sketch_->SetSketch(nullptr, true);
  const JudgeOptions options = JudgeOptionsOf(document_.Book());
  controlTab_->SetJob(result.job, options);
  for (QLabel* label : why_) {
    label->setText(QStringLiteral("这是有 %1 条导线的作业记录簿：各导线的计算表和控制点成果表在“成果表”页。")
                       .arg(result.job->traverses.size()));
  }
  for (QStackedWidget* stack : stacks_) stack->setCurrentIndex(0);
  bool ok = true;
  const QString verdict = JobVerdict(*result.job, options, &ok);
  verdict_->setText(verdict);
  verdict_->setStyleSheet(ok ? QString() : QStringLiteral("color: #b00000"));
  verdict_->setAccessibleDescription(verdict);
  state_->setText(QStringLiteral("控制点 %1 个").arg(result.job->control.size()));
  if (result.warnings.empty()) {
    statusBar()->clearMessage();
  } else {
    statusBar()->showMessage(QStringLiteral("注意：") + Q(result.warnings.front().message));
  }
  shownSides_ = 0;
  ShowCellIssue();
}

// ---- Recovery -----------------------------------------------------------------------

QString BookWindow::RecoveryDirectory() {
  return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) + QStringLiteral("/recovery");
}

std::vector<RecoveryCopy> BookWindow::OrphanedRecoveryCopies(QStringList* setAside) {
  return RecoveryStore::Orphans(RecoveryDirectory(), setAside);
}

void BookWindow::WriteRecovery() {
  if (document_.Undo().isClean()) return;
  const QString why = recovery_.Write(path_, BookBytes(document_.Book()));
  if (!why.isEmpty()) statusBar()->showMessage(QStringLiteral("无法写恢复文件：%1").arg(why), 8000);
}

void BookWindow::RemoveRecovery() {
  recoveryTimer_.stop();
  recovery_.Remove();
}

bool BookWindow::Recover(const QString& recoveryFile) {
  QFile file(recoveryFile);
  if (QFileInfo(recoveryFile).isSymLink() || !file.open(QIODevice::ReadOnly)) return false;
  const QByteArray bytes = file.read(static_cast<qint64>(kMaxFieldBookBytes) + 1);
  QString base = recoveryFile;
  base.chop(4);
  QFile pathFile(base + QStringLiteral(".path"));
  const QString original = pathFile.open(QIODevice::ReadOnly) ? QString::fromUtf8(pathFile.readAll()) : QString();
  std::istringstream in(std::string(bytes.constData(), static_cast<std::size_t>(bytes.size())));
  try {
    // Recovered as it was typed, mistakes included.
    std::string refused;
    EditBook book = ReadEditBook(in, "恢复文件", &refused);
    document_.Reset(EditBook());
    document_.ReplaceBookUndoably(std::move(book), QStringLiteral("恢复"));
  } catch (const std::exception& e) {
    QMessageBox::warning(this, kProgram, QStringLiteral("恢复文件无法读取：%1").arg(Q(e.what())));
    return false;
  }
  path_ = original;
  disk_ = StampOf(path_);
  touched_.fill(true);
  UpdateTitle();
  // This window writes its own recovery file from now on.
  WriteRecovery();
  RecoveryStore::Discard(recoveryFile);
  return true;
}

}  // namespace traverse
