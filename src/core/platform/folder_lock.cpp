#include "platform/folder_lock.h"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/files.h"

namespace qlx {

namespace {

// The process id at the start of the file; 0 when there is none.
long recordedHolder(int fd) {
  char buf[32] = {};
  const ssize_t n = ::pread(fd, buf, sizeof buf - 1, 0);
  long pid = 0;
  for (ssize_t i = 0; i < n && buf[i] >= '0' && buf[i] <= '9'; ++i) {
    if (pid > 100000000) return 0;
    pid = pid * 10 + (buf[i] - '0');
  }
  return pid;
}

}  // namespace

FolderLock::Result FolderLock::take(const std::string& folder) {
  release();
  holder_ = 0;
  const std::string path = nativePath(joinPath(folder, kFileName)).string();
  // Not inherited by programs started from here (the file manager): a child
  // holding the lock would keep the folder taken after this program ends.
  // Never blocks, whatever stands under the name.
  constexpr int kFlags = O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK;
  bool writable = true;
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | kFlags, 0644);
  if (fd < 0 && (errno == EACCES || errno == EROFS || errno == EPERM)) {
    // A read-only folder: a lock file made by an earlier run can still be
    // locked, read-only.
    writable = false;
    fd = ::open(path.c_str(), O_RDONLY | kFlags);
  }
  if (fd < 0) return Result::NotLockable;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return Result::NotLockable;
  }
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int why = errno;
    if (why == EWOULDBLOCK) holder_ = recordedHolder(fd);
    ::close(fd);
    return why == EWOULDBLOCK ? Result::HeldElsewhere : Result::NotLockable;
  }
  if (writable) {
    // Without the id the lock holds all the same; a second start then names
    // no process.
    const std::string pid = std::to_string(static_cast<long>(::getpid())) + "\n";
    const bool recorded = ::ftruncate(fd, 0) == 0 && ::pwrite(fd, pid.data(), pid.size(), 0) ==
                                                         static_cast<ssize_t>(pid.size());
    (void)recorded;
  }
  fd_ = fd;
  writable_ = writable;
  return Result::Taken;
}

void FolderLock::release() {
  if (fd_ < 0) return;
  // The id goes first, while the lock still holds: an id in an unlocked
  // file would name a process that no longer holds the folder.
  // An id left behind is harmless all the same: only the lock counts.
  const bool cleared = writable_ && ::ftruncate(fd_, 0) == 0;
  (void)cleared;
  ::close(fd_);
  fd_ = -1;
}

}  // namespace qlx
