#pragma once
// 导线计算表: the field book in a grid, the known points above it, and the
// computed table, 辅助计算, the sketch and the 严密平差 block beside it,
// recomputed off the interface thread after every edit.

#include <QFutureWatcher>
#include <QMainWindow>
#include <QString>
#include <QTimer>

#include <array>
#include <memory>
#include <vector>

#include "bookgui/book_document.h"
#include "bookgui/book_models.h"
#include "bookgui/recovery.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QStackedWidget;
class QTabWidget;
class QTableView;
class QTableWidget;
class QTextBrowser;

namespace traverse {

class SketchView;
class KnownPointsPane;
class TraversePane;
class ControlTableTab;
class HeightsPane;
class HeightResults;

// The result tabs in their order. Each is a page that says why there is no
// result, over the result's own view; the one place they are built and
// filled, so that another rendering of the sheet replaces them together.
enum class ResultTab { kSheet, kAuxiliary, kSketch, kRigorous };
constexpr std::size_t kResultTabs = 4;

class BookWindow : public QMainWindow {
  Q_OBJECT

 public:
  explicit BookWindow(QWidget* parent = nullptr);
  ~BookWindow() override;

  // Each says what went wrong in a message box and returns false.
  bool OpenFile(const QString& path);
  bool SaveTo(const QString& path);
  bool ExportTo(const QString& path);
  // Pastes the clipboard at the grid's current cell.
  void Paste();
  // Takes a recovery copy left by an ended process: the book comes back
  // unsaved, under the path it had.
  bool Recover(const QString& recoveryFile);
  // This window's own recovery copy (it exists only while there are unsaved edits).
  QString RecoveryFile() const { return recovery_.OwnFile(); }

  BookDocument& Document() { return document_; }
  QTableView& Grid();
  // The latest result shown; current when no computation is outstanding.
  std::shared_ptr<const ComputedBook> Shown() const { return shown_; }
  bool ResultIsCurrent() const;
  QString FilePath() const { return path_; }

  // Recovery copies of processes that ended without removing theirs,
  // newest first; unreadable ones are set aside (their new names in `setAside`).
  static std::vector<RecoveryCopy> OrphanedRecoveryCopies(QStringList* setAside = nullptr);
  static QString RecoveryDirectory();
  // The user guide as installed (or in the sources, for a build tree); empty if missing.
  static QString GuidePath();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void CreateActions();
  void ShowGuide();
  QWidget* CreateKnownPane();
  QWidget* CreateResults();
  void ConnectDocument();

  bool MaybeSave();
  void NewBook();
  void Open();
  bool Save();
  bool SaveAs();
  void Export();
  void Print();
  void PrintPreview();
  void AddRecent(const QString& path);
  void FillRecentMenu();
  void UpdateTitle();

  void CopySelection(bool cut);
  void ClearSelection();
  void InsertRows();
  void DeleteRows();
  void MoveRows(int by);

  void ScheduleCompute();
  void StartCompute();
  void ComputeFinished();
  void Show(std::shared_ptr<const ComputedBook> computed);
  void ShowCellIssue();
  void FitSheetColumns();
  void WriteRecovery();
  void RemoveRecovery();
  // The table to export or print, or null after saying why not.
  const SheetTable* PrintableTable();
  // A job's result: the 成果表 tab instead of the one traverse's tabs.
  void ShowJob(const BookResult& result);
  bool JobShown() const;

  BookDocument document_;
  StationGridModel gridModel_;
  SheetTableModel sheetModel_;
  RigorousTableModel rigorousModel_;

  QTableView* grid_ = nullptr;
  std::array<QLineEdit*, kKnownFields> known_{};
  QComboBox* angleKind_ = nullptr;
  std::vector<QWidget*> settingWidgets_;  // in the order of Settings()
  QLabel* count_ = nullptr;
  QLabel* state_ = nullptr;
  QTabWidget* tabs_ = nullptr;
  std::array<QStackedWidget*, kResultTabs> stacks_{};
  std::array<QLabel*, kResultTabs> why_{};
  QStackedWidget* Stack(ResultTab tab) const { return stacks_[static_cast<std::size_t>(tab)]; }
  QTableView* sheetView_ = nullptr;
  QTableWidget* auxiliary_ = nullptr;
  QLabel* verdict_ = nullptr;
  SketchView* sketch_ = nullptr;
  QTableView* rigorousView_ = nullptr;
  QTableWidget* rigorousLines_ = nullptr;
  QMenu* recentMenu_ = nullptr;
  QTextBrowser* guide_ = nullptr;
  TraversePane* jobPane_ = nullptr;
  KnownPointsPane* knownPane_ = nullptr;
  ControlTableTab* controlTab_ = nullptr;
  HeightsPane* heights_ = nullptr;          // the 高程观测 page beside the station grid
  HeightResults* heightResults_ = nullptr;  // the 高程 tab

  QString path_;
  // The file as it was opened or last saved here: a save over a file that
  // another program has changed since asks first.
  struct DiskStamp {
    bool known = false;
    qint64 size = 0, modified = 0;
    quint64 device = 0, inode = 0;
    bool operator==(const DiskStamp& o) const {
      return known == o.known && size == o.size && modified == o.modified && device == o.device && inode == o.inode;
    }
  };
  static DiskStamp StampOf(const QString& path);
  DiskStamp disk_;
  bool updatingFields_ = false;
  // The known fields visited since the book was made new; an empty field
  // not yet visited is not marked.
  std::array<bool, kKnownFields> touched_{};
  std::size_t lastAzimuth_ = 5;  // TA or TB, whichever was typed last

  QFutureWatcher<std::shared_ptr<const ComputedBook>> watcher_;
  quint64 generation_ = 0;
  bool pending_ = false;
  std::shared_ptr<const ComputedBook> shown_;
  std::size_t shownSides_ = 0;

  QTimer recoveryTimer_;
  RecoveryStore recovery_;
};

}  // namespace traverse
