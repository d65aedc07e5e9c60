#pragma once
// The book being edited and its undo stack: every change goes through a
// QUndoCommand pushed here, and every change is announced, so the grid, the
// top pane and the computation follow.

#include <QObject>
#include <QUndoStack>

#include <cstddef>
#include <string>
#include <vector>

#include "edit/edit_book.h"

namespace traverse {

// The fields of the top pane: the six known values, then the settings.
enum class BookField {
  kXa, kYa, kTa, kXb, kYb, kTb, kGrade, kSigmaAngle, kSigmaDistance, kAngleKind, kMapScale, kBlunders
};
constexpr int kBookFields = 12;

class BookDocument : public QObject {
  Q_OBJECT

 public:
  explicit BookDocument(QObject* parent = nullptr);

  const EditBook& Book() const { return book_; }
  QUndoStack& Undo() { return undo_; }
  // kAngleKind reads "left" or "right", as the field book's angle row;
  // kBlunders "1" when the 粗差检查 block is always shown, else empty.
  std::string Field(BookField field) const;

  // Each pushes one undo step (nothing when nothing changes).
  void SetCell(std::size_t row, std::size_t column, const std::string& text);
  void SetField(BookField field, const std::string& text);
  void ReplaceRowsUndoably(std::size_t first, std::size_t count, std::vector<EditRow> rows,
                           const QString& what);
  void ReplaceBookUndoably(EditBook book, const QString& what);
  // A book opened or new: the undo history starts over, clean.
  void Reset(EditBook book);

  // For the undo commands only.
  std::vector<EditRow> ApplyRows(std::size_t first, std::size_t count, std::vector<EditRow> rows);
  void ApplyField(BookField field, const std::string& text);
  void ApplyBook(EditBook& book);  // swaps

 signals:
  void rowsAboutToBeReplaced(std::size_t first, std::size_t count, std::size_t added);
  void rowsReplaced(std::size_t first, std::size_t count, std::size_t added);
  void bookAboutToBeReset();
  void bookReset();
  void fieldChanged(traverse::BookField field);
  void changed();

 private:
  EditBook book_;
  QUndoStack undo_;
};

}  // namespace traverse
