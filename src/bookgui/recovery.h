#pragma once
// Copies of unsaved books, so that a crash loses little: each window writes
// its own copy a few seconds after an edit and holds a lock beside it for as
// long as its process lives. A copy whose lock nobody holds belongs to a
// process that has ended (reaped or not, its number reused or not) and is
// offered at the next start.

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <vector>

namespace traverse {

struct RecoveryCopy {
  QString file;      // the copy itself
  QString bookPath;  // the file the book had; empty for an untitled book
  QDateTime written;
  std::size_t stations = 0;
};

class RecoveryStore {
 public:
  explicit RecoveryStore(QString directory);
  ~RecoveryStore();
  RecoveryStore(const RecoveryStore&) = delete;
  RecoveryStore& operator=(const RecoveryStore&) = delete;

  // Replaces this window's copy; empty on success, else why not. Never
  // writes through a link someone left in the folder.
  QString Write(const QString& bookPath, const QByteArray& book);
  void Remove();
  QString OwnFile() const;

  // The copies of ended processes, newest first. A copy that cannot be read
  // is moved to the folder's "unreadable" subfolder (its new name goes to
  // `setAside`) instead of hiding the others.
  static std::vector<RecoveryCopy> Orphans(const QString& directory, QStringList* setAside = nullptr);
  // Removes a copy and the files beside it.
  static void Discard(const QString& copy);

 private:
  bool TakeLock();

  QString directory_;
  QString base_;  // the folder and this window's name in it, without suffix
  int lock_ = -1;
};

}  // namespace traverse
