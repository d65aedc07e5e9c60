#pragma once
// The book being edited and its undo stack: every change goes through a
// QUndoCommand pushed here, and every change is announced, so the grid, the
// top pane and the computation follow.

#include <QObject>
#include <QUndoStack>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "edit/edit_book.h"

namespace traverse {

// The fields of the top pane: the six known values and what the angles are.
// The settings go by their key in the settings table.
enum class BookField { kXa, kYa, kTa, kXb, kYb, kTb, kAngleKind };
constexpr int kBookFields = 7;

class BookDocument : public QObject {
  Q_OBJECT

 public:
  explicit BookDocument(QObject* parent = nullptr);

  const EditBook& Book() const { return book_; }
  QUndoStack& Undo() { return undo_; }
  // kAngleKind reads "left" or "right", as the field book's angle row.
  std::string Field(BookField field) const;
  const std::string& SettingText(std::string_view key) const { return book_.SettingOf(key); }

  // Each pushes one undo step (nothing when nothing changes).
  void SetCell(std::size_t row, std::size_t column, const std::string& text);
  void SetField(BookField field, const std::string& text);
  void SetSetting(const std::string& key, const std::string& text);
  void ReplaceRowsUndoably(std::size_t first, std::size_t count, std::vector<EditRow> rows,
                           const QString& what);
  void ReplaceBookUndoably(EditBook book, const QString& what);
  // A book opened or new: the undo history starts over, clean.
  void Reset(EditBook book);
  // Saved as UTF-8: the reader's guess between encodings no longer applies.
  void ForgetEncodingNote();

  // For the undo commands only.
  std::vector<EditRow> ApplyRows(std::size_t first, std::size_t count, std::vector<EditRow> rows);
  void ApplyField(BookField field, const std::string& text);
  void ApplySettingText(const std::string& key, const std::string& text);
  void ApplyBook(EditBook& book);  // swaps
  // The height rows and HA, HB, for their undo commands (bookgui/height_grid.h).
  std::vector<HeightEditRow> ApplyHeightRows(HeightList list, std::size_t first, std::size_t count,
                                             std::vector<HeightEditRow> rows);
  void ApplyKnownHeight(std::size_t end, const std::string& text);

 signals:
  void rowsAboutToBeReplaced(std::size_t first, std::size_t count, std::size_t added);
  void rowsReplaced(std::size_t first, std::size_t count, std::size_t added);
  void bookAboutToBeReset();
  void bookReset();
  void fieldChanged(traverse::BookField field);
  void settingChanged(const std::string& key);
  void changed();
  void heightRowsAboutToBeReplaced(traverse::HeightList list, std::size_t first, std::size_t count, std::size_t added);
  void heightRowsReplaced(traverse::HeightList list, std::size_t first, std::size_t count, std::size_t added);
  void knownHeightChanged(std::size_t end);

 private:
  EditBook book_;
  QUndoStack undo_;
};

}  // namespace traverse
