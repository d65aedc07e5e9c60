#include "bookgui/recovery.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <sstream>
#include <string>

#include "book/field_book.h"
#include "edit/edit_book.h"

namespace traverse {
namespace {

QByteArray Native(const QString& path) { return QFile::encodeName(path); }

QString Errno(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// The folder is ours alone: a link or another user's folder is refused.
QString SafeDirectory(const QString& directory) {
  if (!QDir().mkpath(directory)) return QStringLiteral("无法建立文件夹 %1").arg(directory);
  struct stat st {};
  if (lstat(Native(directory).constData(), &st) != 0) return Errno(errno);
  if (!S_ISDIR(st.st_mode) || st.st_uid != getuid()) {
    return QStringLiteral("文件夹 %1 不是本用户自己的文件夹").arg(directory);
  }
  if ((st.st_mode & 077) != 0) chmod(Native(directory).constData(), 0700);
  return {};
}

// A new file beside `path`, then renamed over it: rename replaces a link
// planted at `path` instead of writing to what it points at.
QString WriteReplacing(const QString& path, const QByteArray& bytes) {
  const QByteArray target = Native(path);
  const QByteArray temporary = target + ".new";
  unlink(temporary.constData());
  const int fd = open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return Errno(errno);
  qsizetype done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.constData() + done, static_cast<std::size_t>(bytes.size() - done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const int error = n < 0 ? errno : ENOSPC;
      close(fd);
      unlink(temporary.constData());
      return Errno(error);
    }
    done += n;
  }
  if (fsync(fd) != 0 || close(fd) != 0) {
    const int error = errno;
    unlink(temporary.constData());
    return Errno(error);
  }
  if (rename(temporary.constData(), target.constData()) != 0) {
    const int error = errno;
    unlink(temporary.constData());
    return Errno(error);
  }
  return {};
}

// A regular file's bytes, not following a link and not waiting on a pipe;
// at most `limit` + 1 bytes. False when it is no regular file or unreadable.
bool ReadRegular(const QString& path, std::size_t limit, QByteArray& bytes) {
  const int fd = open(Native(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return false;
  }
  bytes.clear();
  char buffer[65536];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      close(fd);
      return false;
    }
    if (n == 0) break;
    bytes.append(buffer, n);
    if (static_cast<std::size_t>(bytes.size()) > limit) break;
  }
  close(fd);
  return true;
}

// Whether the process that wrote the copy `base` has ended: nobody holds its
// lock. Copies written before there were locks are named by the process number.
bool OwnerEnded(const QString& base) {
  const int fd = open(Native(base + QStringLiteral(".lock")).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    if (errno != ENOENT) return false;
    bool number = false;
    const qint64 pid = QFileInfo(base).fileName().toLongLong(&number);
    return !number || (kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH);
  }
  const bool free = flock(fd, LOCK_EX | LOCK_NB) == 0;
  close(fd);  // and with it the lock just taken
  return free;
}

QString BaseOf(const QString& copy) {
  QString base = copy;
  base.chop(4);  // ".csv"
  return base;
}

}  // namespace

RecoveryStore::RecoveryStore(QString directory) : directory_(std::move(directory)) {
  static std::atomic<int> windows{0};
  base_ = directory_ + QStringLiteral("/%1-%2-%3")
                           .arg(QCoreApplication::applicationPid())
                           .arg(QDateTime::currentMSecsSinceEpoch(), 0, 36)
                           .arg(windows++);
}

RecoveryStore::~RecoveryStore() {
  if (lock_ < 0) return;
  // A copy left behind keeps its lock file, which the next start finds free.
  if (!QFileInfo::exists(OwnFile())) unlink(Native(base_ + QStringLiteral(".lock")).constData());
  close(lock_);
}

QString RecoveryStore::OwnFile() const { return base_ + QStringLiteral(".csv"); }

bool RecoveryStore::TakeLock() {
  if (lock_ >= 0) return true;
  const int fd = open(Native(base_ + QStringLiteral(".lock")).constData(),
                      O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    close(fd);
    return false;
  }
  lock_ = fd;
  return true;
}

QString RecoveryStore::Write(const QString& bookPath, const QByteArray& book) {
  if (QString why = SafeDirectory(directory_); !why.isEmpty()) return why;
  // The lock before the copy: a copy is never seen without its owner's lock.
  if (!TakeLock()) return QStringLiteral("无法锁定恢复文件：%1").arg(Errno(errno));
  // The path first: a book found without it is recovered untitled.
  if (QString why = WriteReplacing(base_ + QStringLiteral(".path"), bookPath.toUtf8()); !why.isEmpty()) {
    return why;
  }
  return WriteReplacing(OwnFile(), book);
}

void RecoveryStore::Remove() {
  unlink(Native(OwnFile()).constData());
  unlink(Native(base_ + QStringLiteral(".path")).constData());
}

void RecoveryStore::Discard(const QString& copy) {
  const QString base = BaseOf(copy);
  unlink(Native(copy).constData());
  unlink(Native(base + QStringLiteral(".path")).constData());
  unlink(Native(base + QStringLiteral(".lock")).constData());
}

std::vector<RecoveryCopy> RecoveryStore::Orphans(const QString& directory, QStringList* setAside) {
  std::vector<RecoveryCopy> found;
  const QDir dir(directory);
  const QFileInfoList files = dir.entryInfoList({QStringLiteral("*.csv")}, QDir::Files | QDir::System, QDir::Time);
  for (const QFileInfo& info : files) {
    // A link in this folder was planted: never read through it.
    if (info.isSymLink()) continue;
    const QString copy = info.absoluteFilePath();
    const QString base = BaseOf(copy);
    if (!OwnerEnded(base)) continue;
    QByteArray bytes;
    RecoveryCopy c;
    c.file = copy;
    c.written = info.lastModified();
    bool readable = ReadRegular(copy, kMaxFieldBookBytes, bytes) &&
                    static_cast<std::size_t>(bytes.size()) <= kMaxFieldBookBytes;
    if (readable) {
      try {
        std::istringstream in(std::string(bytes.constData(), static_cast<std::size_t>(bytes.size())));
        std::string refused;
        const EditBook book = ReadEditBook(in, "恢复文件", &refused);
        for (const EditRow& row : book.rows) c.stations += row.Blank() ? 0u : 1u;
      } catch (...) {
        readable = false;
      }
    }
    if (!readable) {
      const QString aside = directory + QStringLiteral("/unreadable");
      if (SafeDirectory(aside).isEmpty()) {
        const QString to = aside + QLatin1Char('/') + info.fileName();
        if (rename(Native(copy).constData(), Native(to).constData()) == 0 && setAside) *setAside << to;
        unlink(Native(base + QStringLiteral(".lock")).constData());
      }
      continue;
    }
    QByteArray path;
    if (ReadRegular(base + QStringLiteral(".path"), 1 << 16, path)) c.bookPath = QString::fromUtf8(path);
    found.push_back(std::move(c));
  }
  return found;
}

}  // namespace traverse
