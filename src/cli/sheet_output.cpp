#include "cli/sheet_output.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fstream>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include "base/number_text.h"
#include "base/run_failure.h"
#include "book/control_table.h"
#include "sheet/cass_dat.h"
#include "sheet/csv_sheet.h"
#include "sheet/dxf_sketch.h"
#include "sheet/html_sheet.h"
#include "sheet/json_sheet.h"
#include "sheet/svg_sketch.h"
#include "xlsx/xlsx_sheet.h"

namespace traverse {

std::string AsSentence(const std::string& clause) {
  const std::string stop = "。";
  if (clause.size() >= stop.size() && clause.compare(clause.size() - stop.size(), stop.size(), stop) == 0) {
    return clause;
  }
  return clause + stop;
}

namespace {

std::string Quoted(const std::string& s) { return QuoteTyped(s); }

// errno in words a user reads; the C library's own text is English.
std::string Reason(int error) {
  switch (error) {
    case ENOENT: return "目录不存在";
    case EACCES:
    case EPERM: return "没有写入权限";
    case ENOSPC: return "磁盘空间不足";
    case EDQUOT: return "超出磁盘配额";
    case EFBIG: return "文件超出大小限制";
    case EIO: return "磁盘读写出错";
    case EROFS: return "文件系统只读";
    case EISDIR: return "这是一个目录";
    case ENOTDIR: return "路径中有一部分不是目录";
    case ENAMETOOLONG: return "文件名太长";
    case ELOOP: return "符号链接层数太多";
    case EBUSY: return "文件正被占用（例如是挂载点）";
    case EXDEV: return "不在同一个文件系统上";
    default: return "系统错误 " + GeneralText(error);
  }
}

// ---- Temporary files and the signals that end a run -------------------------

// A signal handler reaches only what is static: the names it removes are
// fixed before it can see them and never move while it can. One set at a time.
// Each name is removed in the directory it was made in, held open, so that
// a directory renamed away meanwhile keeps nothing behind.
struct PendingTemps {
  std::atomic<std::atomic<const char*>*> names{nullptr};  // within their directory
  std::atomic<std::atomic<int>*> directories{nullptr};
  std::atomic<std::size_t> count{0};
  // While outputs are renamed a signal waits, so that the set is never half
  // replaced; it is raised again when the renames are done or undone.
  std::atomic<bool> deferring{false};
  std::atomic<int> deferred{0};
};
PendingTemps g_pending;

constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP};

void RemovePendingTemps() {
  std::atomic<const char*>* names = g_pending.names.load();
  std::atomic<int>* directories = g_pending.directories.load();
  const std::size_t count = g_pending.count.load();
  for (std::size_t i = 0; names && directories && i < count; ++i) {
    if (const char* name = names[i].load()) unlinkat(directories[i].load(), name, 0);
  }
}

extern "C" void EndBySignal(int signal_number) {
  if (g_pending.deferring.load()) {
    g_pending.deferred.store(signal_number);
    return;
  }
  RemovePendingTemps();
  // The signal's own exit, so that a shell or make sees what ended the run.
  ::signal(signal_number, SIG_DFL);
  ::raise(signal_number);
}

// The temporary files of one WriteOutputs, removed on every way out. Each is
// locked (flock) while it is this run's, so that a later run tells the
// leftovers of a killed one (SIGKILL, a power cut) from a live run's files.
class TempFiles {
 public:
  explicit TempFiles(std::size_t capacity)
      : paths_(capacity), nameAt_(capacity, 0), locks_(capacity, -1),
        names_(new std::atomic<const char*>[capacity]), directories_(new std::atomic<int>[capacity]) {
    for (std::size_t i = 0; i < capacity; ++i) {
      names_[i].store(nullptr);
      directories_[i].store(-1);
    }
    g_pending.count.store(0);
    g_pending.deferred.store(0);
    g_pending.directories.store(directories_.get());
    g_pending.names.store(names_.get());
    struct sigaction action {};
    action.sa_handler = EndBySignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_NODEFER;  // so that the raise in the handler ends the run
    for (std::size_t i = 0; i < std::size(kEndingSignals); ++i) {
      sigaction(kEndingSignals[i], nullptr, &old_[i]);
      // A run under nohup keeps ignoring the hangup.
      if (old_[i].sa_handler != SIG_IGN) sigaction(kEndingSignals[i], &action, nullptr);
    }
    // Past a file size limit (ulimit -f) a write fails with EFBIG and is
    // reported, instead of the process dying with its temporary files.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGXFSZ, &ignore, &oldXfsz_);
  }

  ~TempFiles() {
    RemoveAll();
    for (std::size_t i = 0; i < std::size(kEndingSignals); ++i) {
      if (old_[i].sa_handler != SIG_IGN) sigaction(kEndingSignals[i], &old_[i], nullptr);
    }
    sigaction(SIGXFSZ, &oldXfsz_, nullptr);
    g_pending.names.store(nullptr);
    g_pending.directories.store(nullptr);
    g_pending.count.store(0);
    for (const int fd : locks_) {
      if (fd >= 0) close(fd);
    }
    for (std::size_t i = 0; i < paths_.size(); ++i) {
      if (directories_[i].load() >= 0) close(directories_[i].load());
    }
  }

  TempFiles(const TempFiles&) = delete;
  TempFiles& operator=(const TempFiles&) = delete;

  // Makes and locks the temporary file for slot i, named from a mkstemp
  // pattern in `directory`; its descriptor stays open for Lock(i). False with
  // errno when it cannot be made.
  bool Make(std::size_t i, const std::string& directory, const std::string& pattern) {
    const int dir = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return false;
    directories_[i].store(dir);
    nameAt_[i] = directory.size() + 1;
    for (int attempt = 0; attempt < 8; ++attempt) {
      paths_[i] = directory + "/" + pattern;
      // Known to the handler before the file exists: mkstemp fills the name in
      // place, so a signal right after it made the file still removes it.
      names_[i].store(paths_[i].c_str() + nameAt_[i]);
      if (g_pending.count.load() < i + 1) g_pending.count.store(i + 1);
      const int fd = mkostemp(paths_[i].data(), O_CLOEXEC);
      if (fd < 0) {
        names_[i].store(nullptr);  // the name tried may be another's file
        return false;
      }
      // Another run's sweep may have taken the file between mkstemp and the
      // lock: then it is gone, and a new one is made.
      struct stat mine {}, there {};
      if (flock(fd, LOCK_EX) == 0 && fstat(fd, &mine) == 0 &&
          fstatat(dir, paths_[i].c_str() + nameAt_[i], &there, AT_SYMLINK_NOFOLLOW) == 0 &&
          mine.st_dev == there.st_dev && mine.st_ino == there.st_ino) {
        locks_[i] = fd;
        return true;
      }
      close(fd);
    }
    names_[i].store(nullptr);
    errno = EAGAIN;
    return false;
  }

  const std::string& Path(std::size_t i) const { return paths_[i]; }
  int Descriptor(std::size_t i) const { return locks_[i]; }

  // The file at slot i is no longer ours (renamed into place).
  void Forget(std::size_t i) { names_[i].store(nullptr); }

  void RemoveAll() {
    for (std::size_t i = 0; i < paths_.size(); ++i) {
      if (const char* name = names_[i].load()) unlinkat(directories_[i].load(), name, 0);
      names_[i].store(nullptr);
    }
  }

 private:
  std::vector<std::string> paths_;
  std::vector<std::size_t> nameAt_;  // where the name starts in paths_[i]
  std::vector<int> locks_;
  std::unique_ptr<std::atomic<const char*>[]> names_;
  std::unique_ptr<std::atomic<int>[]> directories_;
  struct sigaction old_[std::size(kEndingSignals)] {};
  struct sigaction oldXfsz_ {};
};

// The temporary names an output may have had: ".NAME.tmp-XXXXXX", or the
// short ".traverse-sheet.tmp-XXXXXX".
bool TempNameOf(const std::string& entry, const std::string& name) {
  constexpr std::size_t kRandom = 6;
  for (const std::string& prefix : {"." + name + ".tmp-", std::string(".traverse-sheet.tmp-")}) {
    if (entry.size() == prefix.size() + kRandom && entry.compare(0, prefix.size(), prefix) == 0) return true;
  }
  return false;
}

// Temporary files beside the outputs that no run holds locked are a killed
// run's leftovers (up to the size of its outputs): removed. Only this user's
// regular files by the names this program gives them; a directory another
// run is renaming in is left for the next time.
void RemoveStaleTemps(const std::vector<OutputTarget>& outputs) {
  for (std::size_t k = 0; k < outputs.size(); ++k) {
    bool seen = false;
    for (std::size_t j = 0; j < k; ++j) {
      seen |= outputs[j].dir_device == outputs[k].dir_device && outputs[j].dir_inode == outputs[k].dir_inode;
    }
    if (seen) continue;
    const int dir = open(outputs[k].directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) continue;
    // Only with the directory's lock, never waiting for it: a run renaming
    // there holds an old file under a temporary name, unlocked, to swap back.
    if (flock(dir, LOCK_EX | LOCK_NB) != 0) {
      close(dir);
      continue;
    }
    DIR* entries = fdopendir(dir);
    if (!entries) {
      close(dir);
      continue;
    }
    while (const dirent* e = readdir(entries)) {
      const std::string entry = e->d_name;
      if (entry.empty() || entry[0] != '.') continue;
      bool ours = false;
      for (const OutputTarget& o : outputs) {
        ours |= o.dir_device == outputs[k].dir_device && o.dir_inode == outputs[k].dir_inode &&
                TempNameOf(entry, o.name);
      }
      if (!ours) continue;
      const int fd = openat(dir, entry.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
      if (fd < 0) continue;
      struct stat st {}, there {};
      if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() &&
          flock(fd, LOCK_EX | LOCK_NB) == 0 &&
          fstatat(dir, entry.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0 && st.st_ino == there.st_ino &&
          st.st_dev == there.st_dev) {
        unlinkat(dir, entry.c_str(), 0);
      }
      close(fd);
    }
    closedir(entries);
  }
}

// A directory renamed or removed while its output was written: said as such,
// instead of the path's "does not exist".
void RequireDirectoryStays(const OutputTarget& o) {
  struct stat dir {};
  if (stat(o.directory.c_str(), &dir) == 0 && dir.st_dev == o.dir_device && dir.st_ino == o.dir_inode) return;
  throw OutputError("输出文件 " + o.output.path + " 所在的目录 " + o.directory +
                    " 在写出时被移走、改名或删除了：没有写出任何文件");
}

// ---- The lock of the output directories -------------------------------------

// Two runs writing the same outputs at once would otherwise leave one run's
// CSV beside the other's JSON. The lock covers the renames, so a second run
// waits only for them. Taken in the order of (device, inode), never two runs
// waiting for each other. A directory that cannot be locked (some network
// file systems) is written without.
class DirectoryLocks {
 public:
  DirectoryLocks(const std::vector<OutputTarget>& outputs, const OutputWaiting& waiting) {
    std::vector<const OutputTarget*> dirs;
    for (const OutputTarget& o : outputs) dirs.push_back(&o);
    const auto key = [](const OutputTarget* o) { return std::make_pair(o->dir_device, o->dir_inode); };
    std::sort(dirs.begin(), dirs.end(), [&](auto* a, auto* b) { return key(a) < key(b); });
    dirs.erase(std::unique(dirs.begin(), dirs.end(), [&](auto* a, auto* b) { return key(a) == key(b); }),
               dirs.end());
    for (const OutputTarget* o : dirs) {
      const int fd = open(o->directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      if (fd < 0) continue;
      fds_.push_back(fd);
      if (flock(fd, LOCK_EX | LOCK_NB) == 0 || errno != EWOULDBLOCK) continue;
      if (waiting) waiting("另一个 traverse-sheet 正在写出目录 " + o->directory + " 中的文件，等它写完");
      while (flock(fd, LOCK_EX) != 0 && errno == EINTR) {
      }
    }
  }
  ~DirectoryLocks() {
    for (const int fd : fds_) close(fd);  // releases the lock
  }
  DirectoryLocks(const DirectoryLocks&) = delete;
  DirectoryLocks& operator=(const DirectoryLocks&) = delete;

 private:
  std::vector<int> fds_;
};

// ---- Writing and replacing ---------------------------------------------------

// A name (a mkstemp pattern) beside the target; a shorter one when the
// target's name leaves no room for the suffix.
std::string TempPattern(const OutputTarget& o) {
  long nameMax = pathconf(o.directory.c_str(), _PC_NAME_MAX);
  if (nameMax <= 0) nameMax = NAME_MAX;
  const std::string suffix = ".tmp-XXXXXX";
  std::string name = "." + o.name + suffix;
  if (name.size() > static_cast<std::size_t>(nameMax)) name = ".traverse-sheet" + suffix;
  return name;
}

// The data on the disk, not only in the cache: a full disk or a failing
// device is reported now, not after the old file is gone.
void Sync(int fd, const std::string& temp, const std::string& path) {
  // A writer that made its file anew under the name: that file is synced.
  struct stat held {}, named {};
  int target = fd;
  if (fstat(fd, &held) == 0 && stat(temp.c_str(), &named) == 0 &&
      (held.st_dev != named.st_dev || held.st_ino != named.st_ino)) {
    target = open(temp.c_str(), O_WRONLY | O_CLOEXEC);
    if (target < 0) throw OutputError("写入输出文件 " + path + " 失败：" + Reason(errno));
  }
  const bool synced = fsync(target) == 0 || errno == EINVAL;  // EINVAL: a file system without
  const int error = errno;
  if (target != fd) close(target);
  if (!synced) throw OutputError("写入输出文件 " + path + " 失败：" + Reason(error));
}

void WriteOne(const SheetTable& table, const Output& output, const std::string& temp, int fd,
              const PdfWriter& pdf, const XlsxWriter& xlsx, const WriteProgress& progress,
              std::ofstream* opened) {
  const std::string& path = output.path;
  if (output.format == OutputFormat::kXlsx) {
    try {
      xlsx(table, temp);
    } catch (const std::runtime_error& e) {
      throw OutputError("写出 .xlsx 文件 " + path + " 失败：" + e.what());
    }
  } else if (output.format == OutputFormat::kPdf) {
    try {
      pdf(table, temp, path);
    } catch (const OutputError&) {
      throw;
    } catch (const std::runtime_error& e) {
      throw OutputError("写出 PDF 文件 " + path + " 失败：" + e.what());
    }
  } else {
    std::ofstream own;
    if (!opened) own.open(temp, std::ios::binary | std::ios::trunc);
    std::ofstream& out = opened ? *opened : own;
    if (!out) throw OutputError("无法写入输出文件 " + path + "：" + Reason(errno));
    try {
      WriteFormat(table, output.format, out, progress);
    } catch (const OutputError&) {
      throw;
    } catch (const std::runtime_error& e) {  // a name the CASS file cannot hold
      throw OutputError("写出 " + path + " 失败：" + e.what());
    }
    out.flush();
    if (!out) throw OutputError("写入输出文件 " + path + " 失败：" + Reason(errno));
    out.close();
    if (!out) throw OutputError("写入输出文件 " + path + " 失败：" + Reason(errno));
  }
  Sync(fd, temp, path);
}

enum class Replaced { kNot, kSwapped, kCreated, kOverwritten };

// Every temporary file over its target, or none: an old file is swapped with
// its temporary file (so that it can be swapped back) where the file system
// can, else the rename replaces it.
void RenameAll(const std::vector<OutputTarget>& outputs, TempFiles& temps) {
  for (const OutputTarget& o : outputs) {
    struct stat st {};
    if (lstat(o.target.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
      throw OutputError("输出文件 " + o.output.path + " 是一个目录");
    }
    RequireDirectoryStays(o);
    if (access(o.directory.c_str(), W_OK | X_OK) != 0) {
      throw OutputError("无法把临时文件改名为输出文件 " + o.output.path + "：" + Reason(errno));
    }
  }
  std::vector<Replaced> done(outputs.size(), Replaced::kNot);
  try {
    for (std::size_t i = 0; i < outputs.size(); ++i) {
      const std::string& temp = temps.Path(i);
      const std::string& target = outputs[i].target;
      struct stat st {};
      const bool exists = lstat(target.c_str(), &st) == 0;
      if (exists && renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE) == 0) {
        done[i] = Replaced::kSwapped;  // the temporary name now holds the old file
        continue;
      }
      if (exists && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) {
        throw OutputError("无法把临时文件改名为输出文件 " + outputs[i].output.path + "：" + Reason(errno));
      }
      if (std::rename(temp.c_str(), target.c_str()) != 0) {
        throw OutputError("无法把临时文件改名为输出文件 " + outputs[i].output.path + "：" + Reason(errno));
      }
      temps.Forget(i);
      done[i] = exists ? Replaced::kOverwritten : Replaced::kCreated;
    }
  } catch (...) {
    for (std::size_t i = done.size(); i-- > 0;) {
      const char* target = outputs[i].target.c_str();
      if (done[i] == Replaced::kSwapped) {
        renameat2(AT_FDCWD, temps.Path(i).c_str(), AT_FDCWD, target, RENAME_EXCHANGE);
      } else if (done[i] == Replaced::kCreated) {
        unlink(target);
      }
    }
    throw;
  }
}

// Another user's link in a shared sticky directory may point at a file of
// the user's that its planter wants replaced; the kernel refuses to follow
// such a link in open(), but this program resolves links itself.
void RefusePlantedLink(const std::string& path, const struct stat& link, const std::string& output) {
  const std::size_t slash = path.rfind('/');
  const std::string directory = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  struct stat dir {};
  if (stat(directory.c_str(), &dir) != 0) return;  // reported when the directory is resolved
  const bool shared = (dir.st_mode & S_ISVTX) != 0 && (dir.st_mode & S_IWOTH) != 0;
  if (!shared || link.st_uid == geteuid() || link.st_uid == dir.st_uid) return;
  throw OutputError("输出文件 " + output + " 是另一个用户（uid " + GeneralText(link.st_uid) +
                    "）放在公共目录 " + directory +
                    " 中的符号链接：不跟随它写出，以免替换它所指的文件；请换一个输出文件名");
}

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace

namespace {

// A connecting traverse's points for the CASS file and the DXF: A and B
// known, the rest computed.
std::vector<ControlPointRow> CassRowsOf(const SheetTable& table) {
  std::vector<ControlPointRow> rows;
  const std::size_t n = table.points.size() - 1;
  for (std::size_t k = 0; k <= n; ++k) {
    const SheetPoint& p = table.points[k];
    const bool known = k == 0 || k == n;
    std::optional<double> h;
    if (table.heights && k < table.heights->points.size()) h = PrintedHeightM(*table.heights, k);
    rows.push_back({p.name, p.x_m, p.y_m, h, "", "", known ? kKnownPointRemark : ""});
  }
  return rows;
}

DxfSketch SketchOf(const SheetTable& table) {
  DxfSketch sketch;
  DxfTraverse line;
  const std::size_t n = table.points.size() - 1;
  for (std::size_t k = 0; k <= n; ++k) {
    const SheetPoint& p = table.points[k];
    line.points.push_back({p.name, p.x_m, p.y_m, k == 0 || k == n});
  }
  sketch.points = line.points;
  sketch.traverses.push_back(std::move(line));
  return sketch;
}

}  // namespace

void WriteFormat(const SheetTable& table, OutputFormat format, std::ostream& out,
                 const WriteProgress& progress) {
  switch (format) {
    case OutputFormat::kText: WriteTextSheet(table, out, progress); return;
    case OutputFormat::kCsv: WriteCsvSheet(table, out, progress); return;
    case OutputFormat::kJson: WriteJsonSheet(table, out, progress); return;
    case OutputFormat::kSvg: WriteSvgSketch(table, out); return;
    case OutputFormat::kHtml: WriteHtmlSheet(table, out); return;
    case OutputFormat::kCassDat: WriteCassDat(CassRowsOf(table), out); return;
    case OutputFormat::kCassDatUtf8: WriteCassDat(CassRowsOf(table), out, CassEncoding::kUtf8); return;
    case OutputFormat::kDxf: WriteDxfSketch(SketchOf(table), out); return;
    case OutputFormat::kPdf:
    case OutputFormat::kXlsx: break;  // files of their own: WriteOutputs
  }
  throw OutputError("这个版本的 traverse-sheet 不能写出这种格式");
}

std::vector<OutputTarget> ResolveOutputs(const std::vector<Output>& outputs,
                                         const std::string& input, int input_descriptor) {
  struct stat in {};
  const bool haveInput = input.empty() ? input_descriptor >= 0 && fstat(input_descriptor, &in) == 0 &&
                                             S_ISREG(in.st_mode)
                                       : stat(input.c_str(), &in) == 0;
  const std::string inputName = input.empty() ? std::string("标准输入") : "输入文件 " + input;
  std::vector<OutputTarget> targets;
  for (const Output& output : outputs) {
    OutputTarget t;
    t.output = output;
    t.target = output.path;
    // Written through a link to the file it names, as an editor does.
    for (int hop = 0;; ++hop) {
      struct stat link {};
      if (lstat(t.target.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) break;
      RefusePlantedLink(t.target, link, output.path);
      std::string to(PATH_MAX, '\0');
      const ssize_t n = hop < 40 ? readlink(t.target.c_str(), to.data(), to.size()) : -1;
      if (n < 0 || static_cast<std::size_t>(n) >= to.size()) {
        throw OutputError("无法写入输出文件 " + output.path + "：" + Reason(n < 0 ? errno : ELOOP));
      }
      to.resize(static_cast<std::size_t>(n));
      const std::size_t slash = t.target.rfind('/');
      if (to[0] != '/' && slash != std::string::npos) to = t.target.substr(0, slash + 1) + to;
      t.target = to;
    }
    const std::size_t slash = t.target.rfind('/');
    t.directory = slash == std::string::npos ? "." : slash == 0 ? "/" : t.target.substr(0, slash);
    t.name = slash == std::string::npos ? t.target : t.target.substr(slash + 1);
    struct stat dir {};
    if (stat(t.directory.c_str(), &dir) != 0) {
      throw OutputError("无法写入输出文件 " + output.path + "：" + Reason(errno));
    }
    if (!S_ISDIR(dir.st_mode)) {
      throw OutputError("无法写入输出文件 " + output.path + "：" + Reason(ENOTDIR));
    }
    t.dir_device = dir.st_dev;
    t.dir_inode = dir.st_ino;
    struct stat st {};
    if (stat(t.target.c_str(), &st) == 0) {
      if (S_ISDIR(st.st_mode)) throw OutputError("输出文件 " + output.path + " 是一个目录");
      if (!S_ISREG(st.st_mode)) {
        throw OutputError("输出文件 " + output.path + " 不是普通文件（设备、管道或套接字），不能替换");
      }
      if (haveInput && SameFile(st, in)) {
        throw OutputError("输出文件 " + output.path + " 就是" + inputName +
                          "（同一个文件）：写出会覆盖外业记录簿");
      }
      t.exists = true;
      t.mode = st.st_mode & 07777;
      t.uid = st.st_uid;
      t.gid = st.st_gid;
    }
    for (const OutputTarget& before : targets) {
      if ((before.dir_device == t.dir_device && before.dir_inode == t.dir_inode &&
           before.name == t.name)) {
        throw OutputError("输出文件 " + Quoted(before.output.path) + " 和 " + Quoted(output.path) +
                          " 是同一个文件");
      }
    }
    targets.push_back(std::move(t));
  }
  // Two names of one file (hard links) are one output too.
  for (std::size_t i = 0; i < targets.size(); ++i) {
    struct stat a {};
    if (!targets[i].exists || stat(targets[i].target.c_str(), &a) != 0) continue;
    for (std::size_t j = 0; j < i; ++j) {
      struct stat b {};
      if (targets[j].exists && stat(targets[j].target.c_str(), &b) == 0 && SameFile(a, b)) {
        throw OutputError("输出文件 " + Quoted(targets[j].output.path) + " 和 " +
                          Quoted(targets[i].output.path) + " 是同一个文件");
      }
    }
  }
  return targets;
}

namespace {

// `opened`: the stream output's temporary file already open, or null.
using WriteOneOutput =
    std::function<void(const Output&, const std::string& temp, int fd, std::ofstream* opened)>;

// Roughly how long a format takes at a million points, longest first: the
// HTML is formatted on one thread, the text in two passes.
int CostRank(OutputFormat format) {
  switch (format) {
    case OutputFormat::kHtml: return 0;
    case OutputFormat::kText: return 1;
    case OutputFormat::kJson: return 2;
    case OutputFormat::kCsv: return 3;
    default: return 4;
  }
}

// The stream formats two at a time (each formats on every core itself; two
// keep the cores busy while one writes, and hold half the memory of all at
// once), the longest first; the PDF and the workbook (their libraries keep
// state of their own) on this thread before. Every output is written whole,
// and the failure of the first output that failed, in the order given, is the
// one reported, as when they were written one by one.
void WriteSideBySide(const std::vector<OutputTarget>& outputs, TempFiles& temps,
                     const WriteOneOutput& writeOne, bool sideBySide) {
  std::vector<std::exception_ptr> failures(outputs.size());
  std::vector<std::unique_ptr<std::ofstream>> opened(outputs.size());
  const auto write = [&](std::size_t i) {
    try {
      writeOne(outputs[i].output, temps.Path(i), temps.Descriptor(i), opened[i].get());
    } catch (...) {
      failures[i] = std::current_exception();
    }
  };
  std::vector<std::size_t> streams;
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    const OutputFormat format = outputs[i].output.format;
    if (format == OutputFormat::kPdf || format == OutputFormat::kXlsx) {
      write(i);
    } else {
      streams.push_back(i);
    }
  }
  if (!sideBySide || streams.size() <= 1) {
    for (const std::size_t i : streams) write(i);
  } else {
    std::stable_sort(streams.begin(), streams.end(), [&](std::size_t a, std::size_t b) {
      return CostRank(outputs[a].output.format) < CostRank(outputs[b].output.format);
    });
    // Opened here, before any writer runs: a signal's handler removes the
    // temporary files, and a writer on another thread must not make one anew
    // by opening its name after that. One that cannot be opened here is
    // opened by its writer, which names the reason.
    for (const std::size_t i : streams) {
      auto out = std::make_unique<std::ofstream>(temps.Path(i), std::ios::binary | std::ios::trunc);
      if (*out) opened[i] = std::move(out);
    }
    std::atomic<std::size_t> next{0};
    const auto work = [&] {
      for (std::size_t k = next++; k < streams.size(); k = next++) write(streams[k]);
    };
    std::thread other;
    try {
      other = std::thread(work);
    } catch (const std::system_error&) {
      // This thread alone, then.
    }
    work();
    if (other.joinable()) other.join();
  }
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    if (!failures[i]) continue;
    try {
      std::rethrow_exception(failures[i]);
    } catch (const OutputError&) {
      RequireDirectoryStays(outputs[i]);
      throw;
    }
  }
}

void WriteAll(const std::vector<OutputTarget>& outputs, const PdfWriter& pdf,
              const WriteOneOutput& writeOne, const OutputWaiting& waiting, bool sideBySide = true) {
  const mode_t mask = umask(0);
  umask(mask);
  RemoveStaleTemps(outputs);
  TempFiles temps(outputs.size());
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    const OutputTarget& o = outputs[i];
    if (o.output.format == OutputFormat::kPdf && !pdf) {
      throw OutputError("这个版本的 traverse-sheet 构建时没有 Qt，不能写出 PDF：" + o.output.path);
    }
    if (!temps.Make(i, o.directory, TempPattern(o))) {
      const int error = errno;
      RequireDirectoryStays(o);
      throw OutputError("无法在输出文件 " + o.output.path + " 旁建立临时文件：" + Reason(error));
    }
    const int fd = temps.Descriptor(i);
    // mkstemp makes it private; the output keeps the old file's owner and
    // mode, or gets what a new file would.
    if (o.exists && fchown(fd, o.uid, o.gid) != 0) {
      // Only the owner or root may give a file away; the file stays ours.
    }
    fchmod(fd, o.exists ? static_cast<mode_t>(o.mode) : 0666 & ~mask);
  }
  WriteSideBySide(outputs, temps, writeOne, sideBySide);
  {
    DirectoryLocks locks(outputs, waiting);
    g_pending.deferring.store(true);
    try {
      RenameAll(outputs, temps);
    } catch (...) {
      g_pending.deferring.store(false);
      if (const int signal_number = g_pending.deferred.exchange(0)) EndBySignal(signal_number);
      throw;
    }
    g_pending.deferring.store(false);
  }
  // What remains under the temporary names are the old files.
  temps.RemoveAll();
  if (const int signal_number = g_pending.deferred.exchange(0)) EndBySignal(signal_number);
}

}  // namespace

void WriteOutputsWith(const SheetTable& table, const std::vector<OutputTarget>& outputs,
                      const PdfWriter& pdf, const XlsxWriter& xlsx, const OutputProgress& progress,
                      const OutputWaiting& waiting) {
  // The outputs are written side by side: one progress line, shown by one at a time.
  std::mutex shown;
  WriteAll(outputs, pdf, [&](const Output& output, const std::string& temp, int fd, std::ofstream* opened) {
    WriteProgress each;
    {
      const std::lock_guard<std::mutex> lock(shown);
      if (progress) each = progress(output.path);
    }
    if (each) {
      each = [&shown, show = std::move(each)](std::size_t done, std::size_t total) {
        const std::lock_guard<std::mutex> lock(shown);
        show(done, total);
      };
    }
    WriteOne(table, output, temp, fd, pdf, xlsx, each, opened);
  }, waiting);
}

void WriteJobOutputs(const std::vector<OutputTarget>& outputs, const JobStreamWrite& write,
                     const OutputWaiting& waiting, const JobFileWrite& file) {
  // WriteAll asks only whether a PDF can be written at all.
  const PdfWriter pdf = file ? PdfWriter([](const SheetTable&, const std::string&) {}) : PdfWriter();
  WriteAll(outputs, pdf, [&](const Output& output, const std::string& temp, int fd, std::ofstream*) {
    const std::string& path = output.path;
    if (output.format == OutputFormat::kPdf || output.format == OutputFormat::kXlsx) {
      if (!file) throw OutputError("不能写出 " + path);
      try {
        file(output.format, temp, path);
      } catch (const OutputError&) {
        throw;
      } catch (const std::runtime_error& e) {
        throw OutputError(std::string("写出 ") + (output.format == OutputFormat::kPdf ? "PDF" : ".xlsx") +
                          " 文件 " + path + " 失败：" + e.what());
      }
      Sync(fd, temp, path);
      return;
    }
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    if (!out) throw OutputError("无法写入输出文件 " + path + "：" + Reason(errno));
    try {
      write(output.format, out);
    } catch (const std::runtime_error& e) {
      throw OutputError("写出 " + path + " 失败：" + e.what());
    }
    out.flush();
    if (!out) throw OutputError("写入输出文件 " + path + " 失败：" + Reason(errno));
    out.close();
    if (!out) throw OutputError("写入输出文件 " + path + " 失败：" + Reason(errno));
    Sync(fd, temp, path);
  }, waiting, /*sideBySide=*/false);  // a job's outputs are small; its writers keep to one thread
}

}  // namespace traverse
