#include "platform/files.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <condition_variable>
#include <mutex>
#include <random>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sys/resource.h>
#include <sys/stat.h>
#ifdef __linux__
#include <sys/statfs.h>
#endif
#include <sys/utsname.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <utility>

#include "platform/chunk_threads.h"
#include "platform/codepage.h"

namespace fs = std::filesystem;

namespace qlx {

fs::path nativePath(std::string_view gbkPath) {
  const std::string utf8 = gbkToUtf8(gbkPath);
  return fs::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string fromNativePath(const fs::path& p) {
  const std::u8string u = p.u8string();
  return utf8ToGbk(std::string(u.begin(), u.end()));
}

std::string joinPath(std::string_view a, std::string_view b) {
  constexpr char sep = static_cast<char>(fs::path::preferred_separator);
  std::string s(a);
  if (!s.empty() && s.back() != sep && s.back() != '/') s.push_back(sep);
  s += b;
  return s;
}

std::string parentFolder(std::string_view path) {
  return fromNativePath(nativePath(path).parent_path());
}

bool fileExists(std::string_view path) {
  std::error_code ec;
  return fs::exists(nativePath(path), ec);
}

bool isDirectory(std::string_view path) {
  std::error_code ec;
  return fs::is_directory(nativePath(path), ec);
}

int64_t fileSize(std::string_view path) {
  std::error_code ec;
  const auto p = nativePath(path);
  if (!fs::is_regular_file(p, ec)) return fs::exists(p, ec) ? 0 : -1;
  const auto n = fs::file_size(p, ec);
  return ec ? -1 : static_cast<int64_t>(n);
}

namespace {
std::optional<FileStamp> stampOf(const struct stat& st) {
  if (!S_ISREG(st.st_mode)) return std::nullopt;
  return FileStamp{static_cast<int64_t>(st.st_size),
                   static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}
}  // namespace

std::optional<FileStamp> fileStamp(std::string_view path) {
  // Called once per MOD on whole collections: the path goes to the system
  // as it is converted, without being taken apart into a path object.
  struct stat st {};
  if (::stat(gbkToUtf8(path).c_str(), &st) != 0) return std::nullopt;
  return stampOf(st);
}

FolderStamps::FolderStamps(std::string_view folder) : folder_(folder) {
  if (!folder.empty()) fd_ = ::open(gbkToUtf8(folder).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

FolderStamps::~FolderStamps() {
  if (fd_ >= 0) ::close(fd_);
}

std::optional<FileStamp> FolderStamps::stamp(std::string_view relative) const {
  if (fd_ < 0) return fileStamp(joinPath(folder_, relative));
  struct stat st {};
  if (::fstatat(fd_, gbkToUtf8(relative).c_str(), &st, 0) != 0) return std::nullopt;
  return stampOf(st);
}

unsigned FolderStamps::threadsFor(size_t count) {
  // Below this a thread costs more to start than it saves.
  constexpr size_t kFilesPerThread = 2048;
  constexpr unsigned kMaxThreads = 4;
  return std::min({kMaxThreads, std::max(1u, std::thread::hardware_concurrency()),
                   static_cast<unsigned>(std::min<size_t>(kMaxThreads, count / kFilesPerThread))});
}

void FolderStamps::stampChunk(size_t c, const NameOf& name, const Seen& seen,
                              std::vector<std::optional<FileStamp>>& stamps, std::string& relative,
                              std::string& native) const {
  const size_t end = std::min(stamps.size(), (c + 1) * kChunk);
  for (size_t i = c * kChunk; i < end; ++i) {
    name(i, relative);
    if (fd_ < 0) {
      stamps[i] = stamp(relative);
    } else {
      native.resize(relative.size() * kUtf8PerGbkByte + 1);
      native.resize(writeGbkAsUtf8(relative, native.data()));
      struct stat st {};
      stamps[i] = ::fstatat(fd_, native.c_str(), &st, 0) == 0 ? stampOf(st) : std::nullopt;
    }
    if (seen) seen(i, stamps[i]);
  }
}

std::vector<std::optional<FileStamp>> FolderStamps::stampMany(size_t count, const NameOf& name,
                                                              const Seen& seen) const {
  std::vector<std::optional<FileStamp>> stamps(count);
  // Without the folder every look walks the whole path: on one thread.
  const unsigned threads = fd_ < 0 ? 1 : std::max(1u, threadsFor(count));
  // Each thread its own name buffers; every stamp has its own slot.
  std::vector<std::string> relatives(threads), natives(threads);
  runChunks((count + kChunk - 1) / kChunk, threads, [&](unsigned who, size_t c) {
    stampChunk(c, name, seen, stamps, relatives[who], natives[who]);
  });
  return stamps;
}

FolderStamps::Ahead::Ahead(const FolderStamps& folder, size_t count, NameOf name, Seen seen)
    : stamps_(count),
      // The caller has other work: as many helpers as stampMany has threads.
      relatives_(1 + (folder.fd_ < 0 ? 0 : threadsFor(count))),
      natives_(relatives_.size()),
      chunks_(
          (count + kChunk - 1) / kChunk, static_cast<unsigned>(relatives_.size() - 1),
          [this, &folder, name = std::move(name), seen = std::move(seen)](unsigned who, size_t c) {
            folder.stampChunk(c, name, seen, stamps_, relatives_[who], natives_[who]);
          }) {}

const std::optional<FileStamp>& FolderStamps::Ahead::stamp(size_t i) {
  chunks_.waitFor(i / kChunk);
  return stamps_[i];
}

namespace {
// openRegularFile, which also gives the file's status.
int openRegularFile(const fs::path& p, struct stat& st) {
  // Not blocking: a pipe without a writer would hold the open up for good.
  // Regular files ignore the flag.
  const int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return -1;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    const bool folder = S_ISDIR(st.st_mode);
    ::close(fd);
    errno = folder ? EISDIR : EINVAL;
    return -1;
  }
  return fd;
}
}  // namespace

int openRegularFile(const fs::path& p) {
  struct stat st {};
  return openRegularFile(p, st);
}

namespace {
// Reads up to maxBytes from an open file into out; false on a read error, or
// when the file holds more than maxBytes and failWhenLonger is set.
bool readUpTo(int fd, std::string& out, size_t maxBytes, bool failWhenLonger) {
  char buf[1 << 16];
  for (;;) {
    const size_t room = maxBytes - out.size();
    const size_t want = failWhenLonger ? sizeof buf : std::min(sizeof buf, room);
    if (want == 0) return true;
    const ssize_t n = ::read(fd, buf, want);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    if (static_cast<size_t>(n) > room) return false;
    out.append(buf, static_cast<size_t>(n));
  }
}

// Reads a whole file into out, replacing what it held, with reads straight
// into its bytes: into room for `want` bytes first (no more than it already
// has when that is more), then into room doubled as long as the file goes
// on. False on a read error, or when the file holds more than maxBytes.
bool readInto(int fd, std::string& out, size_t maxBytes, size_t want) {
  constexpr size_t kChunk = size_t{1} << 16;
  if (out.size() < want) out.resize(want);
  size_t have = 0;
  for (;;) {
    if (have == out.size()) out.resize(have + std::max(have, kChunk));
    const ssize_t n = ::read(fd, out.data() + have, out.size() - have);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) break;
    have += static_cast<size_t>(n);
    if (have > maxBytes) return false;
  }
  out.resize(have);
  return true;
}
}  // namespace

bool readFile(std::string_view path, std::string& out, int64_t maxBytes, bool* absent) {
  if (absent) *absent = false;
  struct stat st {};
  const int fd = openRegularFile(nativePath(path), st);
  if (fd < 0) {
    out.clear();
    if (absent) *absent = errno == ENOENT || errno == ENOTDIR || errno == EISDIR;
    return false;
  }
  const size_t limit = maxBytes < 0                                 ? 0
                       : static_cast<uint64_t>(maxBytes) > SIZE_MAX ? SIZE_MAX
                                                                    : static_cast<size_t>(maxBytes);
  // Straight into out, sized for the file and a byte more, so that one read
  // takes a file that has not grown and the next one sees its end. What out
  // held before is overwritten, not cleared first: a buffer used for one
  // file after another is not filled with zeros each time.
  size_t want = 0;
  if (st.st_size >= 0 && static_cast<uint64_t>(st.st_size) < limit)
    want = static_cast<size_t>(st.st_size) + 1;
  const bool ok = readInto(fd, out, limit, want);
  ::close(fd);
  if (!ok) out.clear();
  return ok;
}

bool readFileHead(std::string_view path, std::string& out, size_t maxBytes) {
  out.clear();
  const int fd = openRegularFile(nativePath(path));
  if (fd < 0) return false;
  const bool ok = readUpTo(fd, out, maxBytes, false);
  ::close(fd);
  if (!ok) out.clear();
  return ok;
}

namespace {

WriteFault& writeFault() {
  static WriteFault fault;
  return fault;
}

std::function<int64_t()>& unwrittenProbe() {
  static std::function<int64_t()> probe;
  return probe;
}

// The failure a test asked for at this step (errno set to it); 0 without one.
int faultAt(WriteStep step, const fs::path& target) {
  const WriteFault& fault = writeFault();
  if (!fault) return 0;
  const int error = fault(step, target.native());
  if (error != 0) errno = error;
  return error;
}

// Names the temporary files of one writer by the one rule (see
// kTemporaryMarker): the process id is asked for once, and the six random
// letters or digits of each name come from a generator of the writer's own,
// so that a batch of files costs no system call beyond their opens.
class TemporaryNames {
 public:
  TemporaryNames() : stem_("." + std::to_string(::getpid()) + "-") {
    std::random_device device;
    state_ = (static_cast<uint64_t>(device()) << 32) ^ device() ^
             static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  }

  // Makes and opens a new temporary file for target, with the permissions
  // other files are made with; -1 with errno when it cannot be made.
  int open(const fs::path& target, fs::path& temporary) {
    static constexpr char kLetters[] =
        "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
    std::string name = target.native() + stem_ + "XXXXXX" + std::string(kTemporaryMarker);
    const size_t at = name.size() - kTemporaryMarker.size() - 6;
    for (int attempt = 0; attempt < 100; ++attempt) {
      uint64_t r = next();
      for (size_t i = 0; i < 6; ++i, r /= 62) name[at + i] = kLetters[r % 62];
      const int fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
      if (fd >= 0) {
        temporary = std::move(name);
        return fd;
      }
      if (errno != EEXIST) return -1;
    }
    return -1;  // errno EEXIST
  }

 private:
  uint64_t next() {  // splitmix64
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }
  std::string stem_;
  uint64_t state_ = 0;
};

// A temporary file for one file written alone.
int openTemporary(const fs::path& target, fs::path& temporary) {
  return TemporaryNames().open(target, temporary);
}

// Writes every byte to an open file; false (errno set) on the first failed
// write.
bool writeBytes(int fd, std::string_view bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t w = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) {
      if (w == 0) errno = EIO;
      return false;
    }
    done += static_cast<size_t>(w);
  }
  return true;
}

bool writeAll(int fd, std::string_view bytes, const fs::path& target) {
  return faultAt(WriteStep::Write, target) == 0 && writeBytes(fd, bytes);
}

bool syncFile(int fd, const fs::path& target) {
  return faultAt(WriteStep::Sync, target) == 0 && ::fsync(fd) == 0;
}

// Makes a new temporary file for target, fills it with `fill` and closes
// it: 0 when all went well, else the error, with nothing left behind.
int fillTemporary(TemporaryNames& names, const fs::path& target, fs::path& temporary,
                  const std::function<bool(int fd)>& fill) {
  const int fd = names.open(target, temporary);
  if (fd < 0) return errno != 0 ? errno : EIO;
  bool ok = fill(fd);
  int error = ok ? 0 : errno;
  if (::close(fd) != 0 && ok) {
    ok = false;
    error = errno;
  }
  if (ok) return 0;
  ::unlink(temporary.c_str());
  return error != 0 ? error : EIO;
}

bool renameInto(const fs::path& temporary, const fs::path& target) {
  return faultAt(WriteStep::Rename, target) == 0 &&
         ::rename(temporary.c_str(), target.c_str()) == 0;
}

// Whether the process that wrote a temporary file may still be writing it.
bool writerRuns(long pid) {
  if (pid == static_cast<long>(::getpid())) return true;
  if (pid <= 0 || pid > INT32_MAX) return false;
  return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

int removeStale(const fs::path& folder, const fs::path* keep) {
  DIR* d = ::opendir(folder.empty() ? "." : folder.c_str());
  if (!d) return 0;
  std::vector<std::string> stale;
  while (const dirent* e = ::readdir(d)) {
    long pid = 0;
    if (isTemporaryName(e->d_name, &pid) && !writerRuns(pid)) stale.emplace_back(e->d_name);
  }
  ::closedir(d);
  struct stat kept {};
  const bool keeping = keep && ::stat(keep->c_str(), &kept) == 0;
  int removed = 0;
  for (const std::string& name : stale) {
    const fs::path p = folder / name;
    struct stat st {};
    // Only plain files: never a folder, and never the file the user chose.
    if (::lstat(p.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    if (keeping && st.st_dev == kept.st_dev && st.st_ino == kept.st_ino) continue;
    if (::unlink(p.c_str()) == 0) ++removed;
  }
  return removed;
}

}  // namespace

void setWriteFault(WriteFault fault) { writeFault() = std::move(fault); }

void setUnwrittenBytes(std::function<int64_t()> probe) { unwrittenProbe() = std::move(probe); }

bool folderRefusedWrite(int error) {
  return error == ENOENT || error == ENOTDIR || error == EACCES || error == EPERM || error == EROFS;
}

bool isTemporaryName(std::string_view name, long* pid) {
  // "<real name>.<process id>-<six letters or digits>.qlxtmp"
  if (!name.ends_with(kTemporaryMarker)) return false;
  name.remove_suffix(kTemporaryMarker.size());
  constexpr size_t kRandom = 6;
  if (name.size() < kRandom + 1) return false;
  for (const char c : name.substr(name.size() - kRandom))
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) return false;
  name.remove_suffix(kRandom);
  if (!name.ends_with('-')) return false;
  name.remove_suffix(1);
  const size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return false;
  const std::string_view digits = name.substr(dot + 1);
  if (digits.empty() || digits.size() > 10) return false;
  long value = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  if (pid) *pid = value;
  return true;
}

int removeStaleTemporaries(std::string_view folder, std::string_view keep) {
  const fs::path kept = keep.empty() ? fs::path() : nativePath(keep);
  return removeStale(nativePath(folder), keep.empty() ? nullptr : &kept);
}

std::string makeTemporaryFile(std::string_view target) {
  fs::path temporary;
  const int fd = openTemporary(nativePath(target), temporary);
  if (fd < 0) return {};
  ::close(fd);
  return fromNativePath(temporary);
}

bool writeFileAtomic(std::string_view path, std::string_view bytes) {
  const fs::path target = nativePath(path);
  fs::path tmp;
  const int fd = openTemporary(target, tmp);
  if (fd < 0) return false;
  // On the disk before the rename: after a power cut the real name holds
  // the whole new file or no new file, never an empty one.
  bool ok = writeAll(fd, bytes, target) && syncFile(fd, target);
  int error = ok ? 0 : errno;
  if (::close(fd) != 0 && ok) {
    ok = false;
    error = errno;
  }
  if (ok && !renameInto(tmp, target)) {
    ok = false;
    error = errno;
  }
  if (!ok) {
    ::unlink(tmp.c_str());
    errno = error;
  }
  return ok;
}

// Whether one sync of a whole disk can stand for the syncs of the files
// written on it: on Linux from 5.8 on, where syncfs() reports the disk's
// write errors since the descriptor it is given was opened (before that it
// says nothing of them).
bool diskSyncsReportErrors() {
#ifdef __linux__
  static const bool reports = [] {
    utsname u{};
    int major = 0, minor = 0;
    return ::uname(&u) == 0 && std::sscanf(u.release, "%d.%d", &major, &minor) == 2 &&
           (major > 5 || (major == 5 && minor >= 8));
  }();
  return reports;
#else
  return false;
#endif
}

// Whether a sync of the whole file system that holds the folder open as fd
// puts its files' bytes on the disk as their own syncs would. Only for file
// systems known to: a FUSE one (an NTFS disk through ntfs-3g) or a network
// share may hand the bytes to its server without asking it to store them.
bool diskSyncStoresFiles(int fd) {
#ifdef __linux__
  struct statfs st {};
  if (::fstatfs(fd, &st) != 0) return false;
  switch (static_cast<uint32_t>(st.f_type)) {
    case 0xEF53u:      // ext2, ext3, ext4
    case 0x58465342u:  // XFS
    case 0x9123683Eu:  // Btrfs
    case 0xF2F52010u:  // F2FS
      return true;
    default: return false;
  }
#else
  (void)fd;
  return false;
#endif
}

// The bytes that wait to be written to the disks, all disks together; -1
// when the system does not say.
int64_t unwrittenBytes() {
  if (const auto& probe = unwrittenProbe()) return probe();
#ifdef __linux__
  const int fd = ::open("/proc/meminfo", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  char text[8192];
  const ssize_t n = ::read(fd, text, sizeof text - 1);
  ::close(fd);
  if (n <= 0) return -1;
  text[n] = '\0';
  int64_t total = 0;
  for (const char* name : {"\nDirty:", "\nWriteback:"}) {
    const char* at = std::strstr(text, name);
    if (!at) return -1;
    total += std::strtoll(at + std::strlen(name), nullptr, 10) * 1024;  // in kB
  }
  return total;
#else
  return -1;
#endif
}

// Puts written files on the disk on a few threads while the caller goes on.
//
// Where the system can, the files are synced together: each written file
// joins a group, and one sync of its disk (syncfs) puts the whole group
// there. While one group's sync runs the next group gathers, so a burst of
// small files costs a few disk syncs instead of one each. A group whose sync
// fails is lost whole. While much else waits to be written (another
// program's copy), a group's files are synced one by one instead, which
// waits only for their own bytes; a disk sync that takes over a second
// turns the whole batch over to that.
//
// One by one, and where the disk cannot be synced whole, each file is
// reopened by its temporary name and synced (the caller has closed it, and
// no descriptor waits in the queue), several at once, so that the disk
// joins their syncs into one journal commit.
//
// The threads are woken for the files queued when the caller is about to
// wait anyway (wake()), when a file is waited for, or when many are queued,
// not at every file: a woken thread would take the processor from the
// caller in the middle of its work. They run at the lowest priority, for the
// same reason. A file handed over whole (FileBatch::put) is made by its
// thread too, temporary file and bytes, so that the caller only hands it
// over.
struct FileBatch::SyncJob {
  fs::path temporary;  // the file to sync; empty for none
  fs::path sweep;      // a folder to clear of stale temporary files; empty for none
  enum State { Waiting, Synced, Failed } state = Waiting;  // under Syncer::m_
  bool writing = false;  // its writing was started; under Syncer::m_
  // The disk (Syncer::disks_) whose sync puts the written file there;
  // -1 when the file is synced by itself.
  int disk = -1;
  size_t size = 0;  // its bytes
  // A file the thread makes itself (FileBatch::put): its real name and its
  // bytes; temporary is set once it is made. The failure a test asked for
  // at its writing, decided when it was handed over; 0 for none.
  bool make = false;
  fs::path target;
  std::string bytes;
  int fault = 0;
  int error = 0;  // why it failed
};

class FileBatch::Syncer {
 public:
  Syncer() = default;
  Syncer(const Syncer&) = delete;
  Syncer& operator=(const Syncer&) = delete;
  ~Syncer() {
    {
      const std::lock_guard lock(m_);
      stopping_ = true;
    }
    work_.notify_all();
    for (std::thread& t : threads_) t.join();
    for (const Disk& d : disks_)
      if (d.fd >= 0) ::close(d.fd);
  }

  // The disk a file about to be written through fd goes to, for the
  // caller to hand over with it (start()); -1 when it is to be synced by
  // itself. Asked before the file's bytes are written: the disk's sync
  // reports the write errors that come after it is first asked for.
  int diskOf(int fd, const fs::path& target) {
#ifdef __linux__
    struct stat st {};
    if (::fstat(fd, &st) != 0) return -1;
    {
      const std::lock_guard lock(m_);
      if (!grouped_) return -1;
      for (size_t i = 0; i < disks_.size(); ++i)
        if (disks_[i].dev == st.st_dev) return disks_[i].fd >= 0 ? static_cast<int>(i) : -1;
    }
    fs::path folder = target.parent_path();
    if (folder.empty()) folder = ".";
    int disk = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (disk >= 0 && !diskSyncStoresFiles(disk)) {
      ::close(disk);
      disk = -1;
    }
    const std::lock_guard lock(m_);
    for (size_t i = 0; i < disks_.size(); ++i) {
      if (disks_[i].dev != st.st_dev) continue;
      if (disk >= 0) ::close(disk);  // another thread came first
      return disks_[i].fd >= 0 ? static_cast<int>(i) : -1;
    }
    // A disk whose folder cannot be opened, or whose sync would not stand
    // for its files' own, is remembered too: its files are synced one by
    // one.
    disks_.push_back(Disk{st.st_dev, disk, std::move(folder)});
    return disk >= 0 ? static_cast<int>(disks_.size() - 1) : -1;
#else
    (void)fd;
    (void)target;
    return -1;
#endif
  }

  // Starts syncing a written file, or clearing a folder of stale temporary
  // files, or both: one thread's turn for a file and its folder. A file
  // waits for the next wake() unless many do.
  std::shared_ptr<SyncJob> start(const fs::path& temporary, fs::path sweep = {}, int disk = -1,
                                 size_t size = 0) {
    auto job = std::make_shared<SyncJob>();
    job->temporary = temporary;
    job->sweep = std::move(sweep);
    job->disk = disk;
    job->size = size;
    bool here = false;
    {
      std::unique_lock lock(m_);
      queue_.push_back(job);
      if (unwoken_++ == 0) unwokenSince_ = std::chrono::steady_clock::now();
      if (!job->temporary.empty() && unwoken_ < kWakeEvery) return job;
      wakeLocked();
      here = threads_.empty() && !job->sweep.empty();
      if (here) queue_.pop_back();
    }
    if (!here) return job;
    // No thread: the folder is cleared here, and the file waits in the
    // queue for a thread or for its wait.
    removeStale(job->sweep, nullptr);
    job->sweep.clear();
    const std::lock_guard lock(m_);
    if (job->temporary.empty()) job->state = SyncJob::Synced;
    else queue_.push_back(job);
    return job;
  }

  // Starts making a file whole on a thread: its temporary file, its bytes
  // (taken from `bytes`, which gets the room of a file made earlier) and
  // their sync. It waits for the next wake() unless many do.
  std::shared_ptr<SyncJob> make(fs::path target, std::string& bytes, int fault, fs::path sweep) {
    auto job = std::make_shared<SyncJob>();
    job->make = true;
    job->target = std::move(target);
    job->size = bytes.size();
    job->bytes.swap(bytes);
    job->fault = fault;
    job->sweep = std::move(sweep);
    const std::lock_guard lock(m_);
    if (!rooms_.empty()) {
      bytes.swap(rooms_.back());
      rooms_.pop_back();
    }
    queue_.push_back(job);
    if (unwoken_++ == 0) unwokenSince_ = std::chrono::steady_clock::now();
    if (unwoken_ >= kWakeEvery) wakeLocked();
    return job;
  }

  // Hands the files queued since the last wake to the threads, once the
  // first of them has waited a little: a burst of small files wakes them
  // once, not at every file.
  void wake() {
    const std::lock_guard lock(m_);
    if (unwoken_ > 0 && std::chrono::steady_clock::now() - unwokenSince_ >= kWakeAfter)
      wakeLocked();
  }

  bool ended(const SyncJob& job) {
    const std::lock_guard lock(m_);
    return job.state != SyncJob::Waiting;
  }

  // Waits for the job's sync; true when the file is on the disk.
  bool wait(const std::shared_ptr<SyncJob>& job) {
    std::unique_lock lock(m_);
    if (job->state != SyncJob::Waiting) return job->state == SyncJob::Synced;
    wakeLocked();
    if (threads_.empty()) {
      // No thread could be started: synced here.
      const auto queued = std::find(queue_.begin(), queue_.end(), job);
      if (queued != queue_.end()) queue_.erase(queued);
      const fs::path sweep = std::exchange(job->sweep, {});
      lock.unlock();
      const bool ok = work(*job, names_, false);
      if (!sweep.empty()) removeStale(sweep, nullptr);
      lock.lock();
      finishLocked(*job, ok);
    }
    if (job->state == SyncJob::Waiting) {
      // Its disk's sync, if it waits for one, starts now.
      ++waiters_;
      work_.notify_all();
      done_.wait(lock, [&] { return job->state != SyncJob::Waiting; });
      --waiters_;
    }
    return job->state == SyncJob::Synced;
  }

 private:
  // More threads than this gain little: the disk's journal commits are
  // what they wait for. A file made here (FileBatch::put) holds a thread
  // through its making and its sync, which takes a few more of them.
  static constexpr size_t kThreads = 16;
  // Queued files that wake the threads without waiting for wake(), and how
  // long the first must have waited for wake() to wake them.
  static constexpr size_t kWakeEvery = 32;
  static constexpr std::chrono::milliseconds kWakeAfter{2};
  // Written files wait for their disk's sync until this many wait, or the
  // first of them has waited this long, or one is waited for.
  static constexpr size_t kGroupMost = 256;
  static constexpr std::chrono::milliseconds kGroupWait{100};
  // A disk sync slower than this ends the syncing of whole disks.
  static constexpr std::chrono::seconds kSlowDiskSync{1};
  // A group is synced one by one when more than this waits to be written
  // besides its own files.
  static constexpr size_t kOthersUnwrittenMost = 16u << 20;

  struct Disk {
    dev_t dev;
    int fd;  // a folder of the disk, opened before its files were written; -1 for none
    fs::path folder;
  };

  // Under m_.
  void wakeLocked() {
    if (unwoken_ == 0) return;
    const size_t woken = std::min(unwoken_, kThreads);
    unwoken_ = 0;
    // A thread for each queued file no idle or starting thread will take.
    for (size_t starting = 0; queue_.size() > idle_ + starting && threads_.size() < kThreads;
         ++starting) {
      try {
        threads_.emplace_back([this] { run(); });
      } catch (const std::system_error&) {
        // The threads there are take it; with none, a file is synced
        // when waited for and a folder cleared by start() or wait().
        break;
      }
    }
    for (size_t i = 0; i < woken; ++i) work_.notify_one();
  }

  // Under m_: written files wait for their disk's sync, none runs, and it
  // is time for one: many wait, or they have waited long enough for more
  // to join them, or the caller waits for one.
  bool groupDue() const {
    return !unsynced_.empty() && !syncing_ &&
           (stopping_ || waiters_ > 0 || unsynced_.size() >= kGroupMost ||
            std::chrono::steady_clock::now() - unsyncedSince_ >= kGroupWait);
  }

  // The writing of the queued files no thread has taken yet, started
  // without waiting for it: the syncs one by one that follow find less to
  // write. Under m_, which it lets go of while it works.
  void startWriting(std::unique_lock<std::mutex>& lock) {
#ifdef __linux__
    std::vector<fs::path> files;
    for (const std::shared_ptr<SyncJob>& queued : queue_) {
      if (queued->writing || queued->temporary.empty()) continue;
      queued->writing = true;
      files.push_back(queued->temporary);
    }
    if (files.empty()) return;
    lock.unlock();
    for (const fs::path& file : files) {
      const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
      if (fd < 0) continue;  // its sync finds out
      ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
      ::close(fd);
    }
    lock.lock();
#else
    (void)lock;
#endif
  }

  // Syncs the disks of the written files waiting for it, once each, and
  // ends their jobs. Under m_, which it lets go of while the disks work.
  void syncGroup(std::unique_lock<std::mutex>& lock) {
    std::vector<std::shared_ptr<SyncJob>> group;
    group.swap(unsynced_);
    syncing_ = true;
    std::vector<Disk> disks;
    size_t bytes = 0;
    for (const std::shared_ptr<SyncJob>& job : group) {
      const Disk& d = disks_[static_cast<size_t>(job->disk)];
      if (std::none_of(disks.begin(), disks.end(), [&](const Disk& x) { return x.fd == d.fd; }))
        disks.push_back(d);
      bytes += job->size;
    }
    lock.unlock();
    std::vector<int> errors(disks.size());
    bool slow = false;
    auto timed = [&slow](const auto& step) {
      const auto began = std::chrono::steady_clock::now();
      const bool ok = step();
      slow = slow || std::chrono::steady_clock::now() - began > kSlowDiskSync;
      return ok;
    };
    // While much else waits to be written (another program's copy), a sync
    // of the disk would wait for all of it: the files are synced one by one.
    const int64_t unwritten = unwrittenBytes();
    const bool whole =
        unwritten >= 0 && unwritten <= static_cast<int64_t>(bytes + kOthersUnwrittenMost);
    for (size_t i = 0; i < disks.size() && whole; ++i) {
      timed([&] {
        if ((errors[i] = faultAt(WriteStep::SyncDisk, disks[i].folder)) != 0) return false;
#ifdef __linux__
        // The folder's own sync after it flushes the disk's cache once
        // more: on an ext4 disk with no journal the disk sync writes the
        // files' inodes after its flush.
        if (::syncfs(disks[i].fd) != 0 || ::fsync(disks[i].fd) != 0)
          errors[i] = errno != 0 ? errno : EIO;
#endif
        return errors[i] == 0;
      });
    }
    lock.lock();
    if (slow) grouped_ = false;
    std::vector<std::shared_ptr<SyncJob>> alone;
    for (const std::shared_ptr<SyncJob>& job : group) {
      const int fd = disks_[static_cast<size_t>(job->disk)].fd;
      for (size_t i = 0; i < disks.size(); ++i)
        if (disks[i].fd == fd && errors[i] != 0) job->error = errors[i];
      if (job->error == 0 && !whole) {
        job->disk = -1;
        alone.push_back(job);
      } else {
        finishLocked(*job, job->error == 0);
      }
    }
    // Those go back to the threads, ahead of the files queued.
    queue_.insert(queue_.begin(), alone.begin(), alone.end());
    unwoken_ += alone.size();
    wakeLocked();
    syncing_ = false;
    done_.notify_all();
  }

  // The threads give way to the caller, whose work the syncs should not
  // hold up: they mostly wait for the disk.
  static void lowerPriority() {
#ifdef __linux__
    ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), 19);
#endif
  }

  static bool sync(const fs::path& temporary) {
    const int fd = ::open(temporary.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = ::fsync(fd) == 0;
    return ::close(fd) == 0 && ok;
  }

  // Makes a file of FileBatch::put under a new temporary name with its
  // bytes, synced by itself unless `grouped` and its disk can be synced
  // whole (job.disk is then set). On failure nothing is left and job.error
  // says why.
  bool makeFile(SyncJob& job, TemporaryNames& names, bool grouped) {
    if (job.fault != 0) {
      job.error = job.fault;
      return false;
    }
    fs::path temporary;
    job.error = fillTemporary(names, job.target, temporary, [&](int fd) {
      if (grouped) job.disk = diskOf(fd, job.target);
      return writeBytes(fd, job.bytes) && (job.disk >= 0 || ::fsync(fd) == 0);
    });
    if (job.error != 0) return false;
    job.temporary = std::move(temporary);
    return true;
  }

  // A job's file written (unless it was made before and comes back to be
  // synced by itself) and, unless it waits for its disk's sync
  // (`grouped` and job.disk set), synced; true when all went well.
  bool work(SyncJob& job, TemporaryNames& names, bool grouped) {
    if (job.make && job.temporary.empty()) return makeFile(job, names, grouped);
    if (job.temporary.empty() || (grouped && job.disk >= 0)) return true;
    return sync(job.temporary);
  }

  // Under m_. A made file's room goes to the next file handed over, when
  // it is of a usual size.
  void finishLocked(SyncJob& job, bool ok) {
    job.state = ok ? SyncJob::Synced : SyncJob::Failed;
    if (!job.make) return;
    if (rooms_.size() < kRooms && job.bytes.capacity() >= kRoomLeast &&
        job.bytes.capacity() <= kRoomMost) {
      job.bytes.clear();
      rooms_.push_back(std::move(job.bytes));
    }
    job.bytes = std::string();
  }

  void run() {
    lowerPriority();
    TemporaryNames names;
    std::unique_lock lock(m_);
    for (;;) {
      ++idle_;
      while (!stopping_ && queue_.empty() && !groupDue()) {
        if (unsynced_.empty() || syncing_) work_.wait(lock);
        else work_.wait_until(lock, unsyncedSince_ + kGroupWait);
      }
      --idle_;
      // Files are written first, and their disks synced once none is left
      // to write, or once many wait.
      if (groupDue() && (queue_.empty() || unsynced_.size() >= kGroupMost)) {
        syncGroup(lock);
        continue;
      }
      if (queue_.empty()) return;  // stopping, and nothing left
      const std::shared_ptr<SyncJob> job = queue_.front();
      queue_.pop_front();
      const bool grouped = grouped_;
      if (!grouped) startWriting(lock);
      const fs::path sweep = job->sweep;
      lock.unlock();
      const bool ok = work(*job, names, grouped);
      lock.lock();
      if (ok && grouped && job->disk >= 0 && !job->temporary.empty()) {
        if (unsynced_.empty()) unsyncedSince_ = std::chrono::steady_clock::now();
        unsynced_.push_back(job);
      } else {
        finishLocked(*job, ok);
        done_.notify_all();
      }
      if (sweep.empty()) continue;
      // After the file's sync, which its rename waits for. A stale
      // temporary file is never one of this process's, so clearing a
      // folder can go on beside the files being written in it.
      lock.unlock();
      removeStale(sweep, nullptr);
      lock.lock();
    }
  }

  std::mutex m_;
  std::condition_variable work_, done_;
  std::deque<std::shared_ptr<SyncJob>> queue_;
  std::vector<std::thread> threads_;
  // The room of made files, for the next ones handed over.
  static constexpr size_t kRooms = 32, kRoomLeast = 4u << 10, kRoomMost = 1u << 20;
  std::vector<std::string> rooms_;
  TemporaryNames names_;  // for files made on the caller's thread
  size_t idle_ = 0;
  size_t unwoken_ = 0;  // files queued since the threads were last woken
  std::chrono::steady_clock::time_point unwokenSince_;  // when the first of them was
  bool stopping_ = false;
  // The disks met so far, and the written files that wait for their sync.
  bool grouped_ = diskSyncsReportErrors();
  std::vector<Disk> disks_;
  std::vector<std::shared_ptr<SyncJob>> unsynced_;
  // When the first of them was written.
  std::chrono::steady_clock::time_point unsyncedSince_;
  bool syncing_ = false;  // a thread syncs a group
  size_t waiters_ = 0;    // callers waiting for a file
};

class FileBatch::Names : public TemporaryNames {};

FileBatch::FileBatch() : syncer_(std::make_unique<Syncer>()), names_(std::make_unique<Names>()) {}
FileBatch::FileBatch(Events events)
    : events_(std::move(events)),
      syncer_(std::make_unique<Syncer>()),
      names_(std::make_unique<Names>()) {}

FileBatch::~FileBatch() { commit(); }

bool FileBatch::write(std::string_view path, std::string_view bytes, size_t tag) {
  Pending p;
  p.target = nativePath(path);
  p.tag = tag;
  fs::path temporary;
  // The disk gets the bytes on a sync thread, which starts on them at once.
  int disk = -1;
  if (const int error = fillTemporary(*names_, p.target, temporary, [&](int fd) {
        disk = syncer_->diskOf(fd, p.target);
        return writeAll(fd, bytes, p.target);
      })) {
    lastError_ = error;
    return false;
  }
  p.sync = syncer_->start(temporary, std::exchange(sweep_, {}), disk, bytes.size());
  p.written = std::chrono::steady_clock::now();
  pending_.push_back(std::move(p));
  return true;
}

void FileBatch::put(std::string_view path, std::string& bytes, size_t tag) {
  Pending p;
  p.target = nativePath(path);
  p.tag = tag;
  const int fault = faultAt(WriteStep::Write, p.target);
  p.sync = syncer_->make(p.target, bytes, fault, std::exchange(sweep_, {}));
  p.written = std::chrono::steady_clock::now();
  pending_.push_back(std::move(p));
}

void FileBatch::tidy(std::string_view folder) {
  if (!tidied_.empty() && tidied_ == folder) return;
  tidied_ = folder;
  startSweep();
  // Cleared with the next file written, on the same turn of a thread.
  sweep_ = nativePath(folder);
}

void FileBatch::startSweep() {
  if (!sweep_.empty()) syncer_->start({}, std::exchange(sweep_, {}));
}

void FileBatch::startSyncs() { syncer_->wake(); }

void FileBatch::commitIfDue(std::chrono::milliseconds maxWait) {
  // The files whose syncs have ended go in place; so do those that have
  // waited too long, or too many, after their syncs; the others go on.
  size_t due = 0;
  while (due < pending_.size() && syncer_->ended(*pending_[due].sync)) ++due;
  const auto now = std::chrono::steady_clock::now();
  while (due < pending_.size() && now - pending_[due].written >= maxWait) ++due;
  constexpr size_t kMostWaiting = 1000;
  if (pending_.size() - due >= kMostWaiting) due = pending_.size() - kMostWaiting + 1;
  place(due);
}

void FileBatch::lose(const Pending& p) {
  // A file made on a thread that failed there has left nothing behind.
  if (!p.sync->temporary.empty()) ::unlink(p.sync->temporary.c_str());
  if (p.sync->error != 0) lastError_ = p.sync->error;
  if (events_.lost) events_.lost(p.tag);
}

bool FileBatch::place(size_t count) {
  bool ok = true;
  for (; count > 0; --count) {
    const Pending p = std::move(pending_.front());
    pending_.pop_front();
    // On the disk before it takes its real name.
    const bool synced = syncer_->wait(p.sync) && faultAt(WriteStep::Sync, p.target) == 0;
    if (synced && renameInto(p.sync->temporary, p.target)) {
      if (events_.placed) events_.placed(p.tag);
      continue;
    }
    lose(p);
    ok = false;
  }
  return ok;
}

bool FileBatch::commit() {
  startSweep();
  return place(pending_.size());
}

bool renameFile(std::string_view from, std::string_view to) {
  std::error_code ec;
  fs::rename(nativePath(from), nativePath(to), ec);
  return !ec;
}

bool folderHasFileLike(std::string_view folder, std::string_view infix, std::string_view suffix) {
  auto lower = [](std::string s) {
    for (char& c : s)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return s;
  };
  const std::string in = lower(std::string(infix)), end = lower(std::string(suffix));
  std::error_code ec;
  for (fs::directory_iterator it(nativePath(folder), ec), last; !ec && it != last;
       it.increment(ec)) {
    const std::u8string u = it->path().filename().u8string();
    const std::string name = lower(std::string(u.begin(), u.end()));
    if (name.size() < end.size() || name.compare(name.size() - end.size(), end.size(), end) != 0)
      continue;
    const size_t at = name.find(in);
    if (at != std::string::npos && at + in.size() <= name.size() - end.size()) return true;
  }
  return false;
}

bool canCreateFileIn(std::string_view folder) {
  fs::path probe;
  const int fd = openTemporary(nativePath(folder) / "probe", probe);
  if (fd < 0) return !folderRefusedWrite(errno);
  ::close(fd);
  ::unlink(probe.c_str());
  return true;
}

bool removeFile(std::string_view path) {
  std::error_code ec;
  return fs::remove(nativePath(path), ec);
}

bool copyFileSynced(std::string_view from, std::string_view to) {
  const int in = openRegularFile(nativePath(from));
  if (in < 0) return false;
  const int out = ::open(nativePath(to).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (out < 0) {
    ::close(in);
    return false;
  }
  bool ok = true;
  char buf[1 << 16];
  for (;;) {
    const ssize_t n = ::read(in, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n == 0) break;
    if (n < 0) {
      ok = false;
      break;
    }
    for (ssize_t done = 0; done < n;) {
      const ssize_t w = ::write(out, buf + done, static_cast<size_t>(n - done));
      if (w <= 0) {
        ok = false;
        break;
      }
      done += w;
    }
    if (!ok) break;
  }
  if (ok && ::fsync(out) != 0) ok = false;
  if (::close(out) != 0) ok = false;
  ::close(in);
  return ok;
}

bool sameFile(std::string_view a, std::string_view b) {
  std::error_code ec;
  const bool same = fs::equivalent(nativePath(a), nativePath(b), ec);
  return !ec && same;
}

namespace {
constexpr size_t kWriterBuffer = 1 << 18;
}  // namespace

AtomicFileWriter::AtomicFileWriter(std::string_view path) : target_(nativePath(path)) {
  // What killed writers left beside the target goes first.
  removeStale(target_.parent_path(), nullptr);
  // A unique name in the target's folder: the rename stays on one file
  // system, and no other file (a user's "x.csv.part") is ever truncated.
  fs::path temporary;
  fd_ = openTemporary(target_, temporary);
  if (fd_ < 0) {
    fail("cannot create a file beside " + target_.native());
    return;
  }
  temp_ = std::move(temporary);
  buffer_.reserve(kWriterBuffer);
  ok_ = true;
}

AtomicFileWriter::~AtomicFileWriter() {
  if (fd_ >= 0) ::close(fd_);
  if (!temp_.empty()) {
    std::error_code ec;
    fs::remove(temp_, ec);
  }
}

void AtomicFileWriter::fail(const std::string& what) {
  if (error_.empty()) error_ = what + (errno ? std::string(": ") + std::strerror(errno) : "");
  ok_ = false;
}

bool AtomicFileWriter::flush() {
  if (ok_ && !buffer_.empty() && !writeAll(fd_, buffer_, target_))
    fail("cannot write " + temp_.native());
  buffer_.clear();
  return ok_;
}

bool AtomicFileWriter::sync() {
  if (!ok_ || !flush()) return false;
  if (!syncFile(fd_, target_)) fail("cannot write " + temp_.native());
  return ok_;
}

std::string AtomicFileWriter::temporaryPath() const {
  return temp_.empty() ? std::string() : fromNativePath(temp_);
}

void AtomicFileWriter::write(std::string_view bytes) {
  if (!ok_) return;
  if (buffer_.size() + bytes.size() > kWriterBuffer && !flush()) return;
  if (bytes.size() >= kWriterBuffer) {
    buffer_.assign(bytes);
    flush();
    return;
  }
  buffer_.append(bytes);
}

bool AtomicFileWriter::commit(bool replace) {
  if (!ok_ || !flush()) return false;
  // On the disk before the rename: after a power cut the target holds the
  // whole new file or its old content, never a short one.
  if (!syncFile(fd_, target_)) fail("cannot write " + temp_.native());
  if (::close(fd_) != 0) fail("cannot write " + temp_.native());
  fd_ = -1;
  if (!ok_) return false;
  errno = 0;
  if (faultAt(WriteStep::Rename, target_) != 0) {
    fail("cannot rename into " + target_.native());
    return false;
  }
  if (replace) {
    if (::rename(temp_.c_str(), target_.c_str()) != 0) {
      fail("cannot rename into " + target_.native());
      return false;
    }
  } else if (::renameat2(AT_FDCWD, temp_.c_str(), AT_FDCWD, target_.c_str(), RENAME_NOREPLACE) !=
             0) {
    if (errno == EEXIST) {
      errno = 0;
      fail(target_.native() + " exists");
      return false;
    }
    // A file system without the no-replace rename: a hard link refuses an
    // existing name just the same.
    if (::link(temp_.c_str(), target_.c_str()) != 0) {
      fail(errno == EEXIST ? target_.native() + " exists"
                           : "cannot rename into " + target_.native());
      return false;
    }
    ::unlink(temp_.c_str());
  }
  temp_.clear();
  return true;
}

namespace {
// UTF-8 to UTF-16, ASCII letters upper-cased; a byte that is not part of a
// valid sequence stands for itself.
std::u16string listingKey(std::string_view s) {
  std::u16string key;
  key.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    char32_t cp = c;
    size_t len = 1;
    if (c >= 0xC2 && c <= 0xF4) {
      len = c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
      cp = c & (0x3F >> (len - 1));
      for (size_t k = 1; k < len; ++k) {
        const auto d = i + k < s.size() ? static_cast<unsigned char>(s[i + k]) : 0;
        if ((d & 0xC0) != 0x80) {
          cp = c;
          len = 1;
          break;
        }
        cp = (cp << 6) | (d & 0x3F);
      }
    }
    if (cp >= 'a' && cp <= 'z') cp -= 32;
    if (cp >= 0x10000) {
      cp -= 0x10000;
      key += static_cast<char16_t>(0xD800 + (cp >> 10));
      key += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    } else {
      key += static_cast<char16_t>(cp);
    }
    i += len;
  }
  return key;
}
}  // namespace

namespace {
std::vector<std::string> inListingOrder(
    std::vector<std::pair<std::u16string, std::string>>& keyed) {
  std::sort(keyed.begin(), keyed.end());
  std::vector<std::string> names;
  names.reserve(keyed.size());
  for (auto& k : keyed) names.push_back(std::move(k.second));
  return names;
}
}  // namespace

bool nameAsText(const std::string& native, std::string& text) {
  text = utf8ToGbk(native);
  return gbkToUtf8(text) == native;
}

FolderEntries listFolder(std::string_view folder) {
  std::vector<std::pair<std::u16string, std::string>> folders, files;
  std::vector<std::pair<std::u16string, UnwritableName>> unwritable;
  DIR* d = ::opendir(nativePath(folder).c_str());
  if (!d) return {};
  const int dfd = ::dirfd(d);
  std::string text;
  while (const dirent* e = ::readdir(d)) {
    const std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    if (!nameAsText(name, text)) {
      unwritable.emplace_back(listingKey(name), UnwritableName{gbkEscaped(name), std::move(text)});
      continue;
    }
    bool isFolder = e->d_type == DT_DIR;
    if (e->d_type == DT_UNKNOWN || e->d_type == DT_LNK) {
      // Links are followed for the kind; a broken one is a file.
      struct stat st;
      isFolder = ::fstatat(dfd, e->d_name, &st, 0) == 0 && S_ISDIR(st.st_mode);
    }
    auto& to = isFolder ? folders : files;
    to.emplace_back(listingKey(name), std::move(text));
  }
  ::closedir(d);
  std::sort(unwritable.begin(), unwritable.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  FolderEntries entries{inListingOrder(folders), inListingOrder(files), {}};
  entries.unwritable.reserve(unwritable.size());
  for (auto& u : unwritable) entries.unwritable.push_back(std::move(u.second));
  return entries;
}

bool folderIdentity(std::string_view folder, uint64_t& device, uint64_t& inode) {
  struct stat st;
  if (::stat(nativePath(folder).c_str(), &st) != 0) return false;
  device = static_cast<uint64_t>(st.st_dev);
  inode = static_cast<uint64_t>(st.st_ino);
  return true;
}

bool makeDirectory(std::string_view path) { return ::mkdir(nativePath(path).c_str(), 0777) == 0; }

bool makeDirectories(std::string_view path, std::vector<std::string>& made) {
  std::vector<fs::path> missing;
  std::error_code ec;
  fs::path start = nativePath(path).lexically_normal();
  if (!start.has_filename() && start != start.root_path()) start = start.parent_path();
  for (fs::path p = start; !p.empty();) {
    if (fs::exists(p, ec) || ec) break;
    missing.push_back(p);
    const fs::path parent = p.parent_path();
    if (parent == p) break;
    p = parent;
  }
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    if (::mkdir(it->c_str(), 0777) != 0) return false;
    made.push_back(fromNativePath(*it));
  }
  return fs::is_directory(nativePath(path), ec);
}

std::vector<std::string> listSubfolders(std::string_view folder,
                                        std::vector<std::string>* unwritable) {
  // The order the Windows file system lists a folder in: by name as UTF-16
  // with letters upper-cased ("Aa" before "A_"), the raw bytes breaking ties.
  std::vector<std::pair<std::u16string, std::string>> keyed, unnamed;
  if (unwritable) unwritable->clear();
  std::error_code ec;
  fs::directory_iterator it(nativePath(folder), fs::directory_options::skip_permission_denied, ec);
  if (ec) return {};
  std::string text;
  for (const fs::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) break;
    std::error_code tec;
    if (!it->is_directory(tec)) continue;
    const std::string name = it->path().filename().native();
    if (nameAsText(name, text)) keyed.emplace_back(listingKey(name), std::move(text));
    else unnamed.emplace_back(listingKey(name), gbkEscaped(name));
  }
  if (unwritable) *unwritable = inListingOrder(unnamed);
  return inListingOrder(keyed);
}

bool readRegularFile(const fs::path& path, std::string& out, size_t maxBytes) {
  out.clear();
  const int fd = openRegularFile(path);
  if (fd < 0) return false;
  const bool ok = readUpTo(fd, out, maxBytes, false);
  ::close(fd);
  if (!ok) out.clear();
  return ok;
}

fs::path realPath(const fs::path& path) {
  std::error_code ec;
  fs::path real = fs::canonical(path, ec);
  return ec ? fs::path() : real;
}

int countSubfolders(const fs::path& folder) {
  int n = 0;
  std::error_code ec;
  fs::directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec);
  if (ec) return 0;
  for (const fs::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) break;
    std::error_code dec;
    if (it->is_directory(dec)) ++n;
  }
  return n;
}

}  // namespace qlx
