#include "bookgui/book_document.h"

#include <QUndoCommand>

#include <utility>

#include "book/settings.h"

namespace traverse {
namespace {

// One command for every row edit: a typed cell, an insertion, a deletion, a
// move and a paste all replace a range of rows, and the undo puts the rows
// taken out back in place of the rows put in.
class ReplaceRowsCommand : public QUndoCommand {
 public:
  ReplaceRowsCommand(BookDocument& document, std::size_t first, std::size_t count,
                     std::vector<EditRow> rows, const QString& text)
      : QUndoCommand(text), document_(document), first_(first), count_(count), rows_(std::move(rows)) {}

  void redo() override {
    added_ = rows_.size();
    rows_ = document_.ApplyRows(first_, count_, std::move(rows_));
  }
  void undo() override { rows_ = document_.ApplyRows(first_, added_, std::move(rows_)); }

 private:
  BookDocument& document_;
  std::size_t first_, count_, added_ = 0;
  std::vector<EditRow> rows_;  // to put in on redo, or to put back on undo
};

class FieldCommand : public QUndoCommand {
 public:
  FieldCommand(BookDocument& document, BookField field, std::string text, const QString& what)
      : QUndoCommand(what), document_(document), field_(field), other_(std::move(text)) {}
  void redo() override { Swap(); }
  void undo() override { Swap(); }

 private:
  void Swap() {
    std::string now = document_.Field(field_);
    document_.ApplyField(field_, other_);
    other_ = std::move(now);
  }
  BookDocument& document_;
  BookField field_;
  std::string other_;
};

class SettingCommand : public QUndoCommand {
 public:
  SettingCommand(BookDocument& document, std::string key, std::string text)
      : QUndoCommand(QStringLiteral("修改设置")), document_(document), key_(std::move(key)), other_(std::move(text)) {}
  void redo() override { Swap(); }
  void undo() override { Swap(); }

 private:
  void Swap() {
    std::string now = document_.SettingText(key_);
    document_.ApplySettingText(key_, other_);
    other_ = std::move(now);
  }
  BookDocument& document_;
  std::string key_;
  std::string other_;
};

class BookCommand : public QUndoCommand {
 public:
  BookCommand(BookDocument& document, EditBook book, const QString& what)
      : QUndoCommand(what), document_(document), other_(std::move(book)) {}
  void redo() override { document_.ApplyBook(other_); }
  void undo() override { document_.ApplyBook(other_); }

 private:
  BookDocument& document_;
  EditBook other_;
};

}  // namespace

BookDocument::BookDocument(QObject* parent) : QObject(parent), undo_(this) {}

std::string BookDocument::Field(BookField field) const {
  if (field == BookField::kAngleKind) return book_.angle_kind == AngleKind::kRight ? "right" : "left";
  return book_.known[static_cast<std::size_t>(field)];
}

void BookDocument::SetCell(std::size_t row, std::size_t column, const std::string& text) {
  if (column >= kBookColumns) return;
  // Typing below the last row adds a row.
  EditRow edited = row < book_.rows.size() ? book_.rows[row] : EditRow();
  if (edited.cells[column] == text) return;
  edited.cells[column] = text;
  const std::size_t first = std::min(row, book_.rows.size());
  undo_.push(new ReplaceRowsCommand(*this, first, row < book_.rows.size() ? 1 : 0, {std::move(edited)},
                                    QStringLiteral("输入第 %1 行 %2").arg(row + 1).arg(
                                        QString::fromUtf8(BookColumnName(static_cast<BookColumn>(column))))));
}

void BookDocument::SetField(BookField field, const std::string& text) {
  if (Field(field) == text) return;
  undo_.push(new FieldCommand(*this, field, text, QStringLiteral("修改已知数据")));
}

void BookDocument::SetSetting(const std::string& key, const std::string& text) {
  if (SettingText(key) == text) return;
  undo_.push(new SettingCommand(*this, key, text));
}

void BookDocument::ReplaceRowsUndoably(std::size_t first, std::size_t count, std::vector<EditRow> rows,
                                       const QString& what) {
  first = std::min(first, book_.rows.size());
  count = std::min(count, book_.rows.size() - first);
  if (count == 0 && rows.empty()) return;
  undo_.push(new ReplaceRowsCommand(*this, first, count, std::move(rows), what));
}

void BookDocument::ReplaceBookUndoably(EditBook book, const QString& what) {
  undo_.push(new BookCommand(*this, std::move(book), what));
}

void BookDocument::Reset(EditBook book) {
  undo_.clear();
  ApplyBook(book);
  undo_.setClean();
}

void BookDocument::ForgetEncodingNote() {
  if (book_.encoding_note.empty()) return;
  book_.encoding_note.clear();
  emit changed();
}

std::vector<EditRow> BookDocument::ApplyRows(std::size_t first, std::size_t count,
                                             std::vector<EditRow> rows) {
  const std::size_t added = rows.size();
  emit rowsAboutToBeReplaced(first, count, added);
  std::vector<EditRow> taken = ReplaceRows(book_, first, count, std::move(rows));
  emit rowsReplaced(first, count, added);
  emit changed();
  return taken;
}

void BookDocument::ApplyField(BookField field, const std::string& text) {
  if (field == BookField::kAngleKind) {
    book_.angle_kind = text == "right" ? AngleKind::kRight : AngleKind::kLeft;
  } else {
    book_.known[static_cast<std::size_t>(field)] = text;
  }
  emit fieldChanged(field);
  emit changed();
}

void BookDocument::ApplySettingText(const std::string& key, const std::string& text) {
  if (text.empty()) {
    book_.settings.erase(key);
  } else {
    book_.settings[key] = text;
  }
  emit settingChanged(key);
  emit changed();
}

std::vector<HeightEditRow> BookDocument::ApplyHeightRows(HeightList list, std::size_t first, std::size_t count,
                                                        std::vector<HeightEditRow> rows) {
  auto& all = book_.heights.Rows(list);
  const std::size_t added = rows.size();
  emit heightRowsAboutToBeReplaced(list, first, count, added);
  const auto at = all.begin() + static_cast<std::ptrdiff_t>(first);
  std::vector<HeightEditRow> taken(std::make_move_iterator(at), std::make_move_iterator(at + static_cast<std::ptrdiff_t>(count)));
  const auto gap = all.erase(at, at + static_cast<std::ptrdiff_t>(count));
  all.insert(gap, std::make_move_iterator(rows.begin()), std::make_move_iterator(rows.end()));
  emit heightRowsReplaced(list, first, count, added);
  emit changed();
  return taken;
}

void BookDocument::ApplyKnownHeight(std::size_t end, const std::string& text) {
  (end == 0 ? book_.heights.start_h : book_.heights.end_h) = text;
  emit knownHeightChanged(end);
  emit changed();
}

void BookDocument::ApplyBook(EditBook& book) {
  emit bookAboutToBeReset();
  std::swap(book_, book);
  emit bookReset();
  for (int f = 0; f < kBookFields; ++f) emit fieldChanged(static_cast<BookField>(f));
  for (const Setting& setting : Settings()) emit settingChanged(std::string(setting.key));
  emit changed();
}

}  // namespace traverse
