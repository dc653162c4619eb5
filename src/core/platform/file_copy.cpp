#include "platform/file_copy.h"

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/files.h"

namespace qlx {

namespace {

class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  void reset(int fd) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }
  bool ok() const { return fd_ >= 0; }
  // Closes now; false when the close reported a write error.
  bool close() {
    const int fd = fd_;
    fd_ = -1;
    return fd < 0 || ::close(fd) == 0;
  }

 private:
  int fd_;
};

bool fallBackToReadWrite(int error) {
  return error == EXDEV || error == ENOSYS || error == EINVAL || error == EOPNOTSUPP ||
         error == EPERM || error == EBADF;
}

bool writeAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t w = ::write(fd, data, size);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    data += w;
    size -= static_cast<size_t>(w);
  }
  return true;
}

// Copies the bytes of in to out; Stopped when progress says so.
FileCopyResult copyBytes(int in, int out, int64_t total, const CopyProgressFn& progress) {
  if (progress && !progress(total, 0)) return FileCopyResult::Stopped;
  if (total == 0) return FileCopyResult::Copied;
  constexpr size_t kBuffer = 1 << 20;
  std::unique_ptr<char[]> buffer;
  bool kernelCopy = true;
  int64_t done = 0;
  for (;;) {
    ssize_t n;
    if (kernelCopy) {
      n = ::copy_file_range(in, nullptr, out, nullptr, static_cast<size_t>(kCopyChunkBytes), 0);
      if (n < 0 && fallBackToReadWrite(errno)) {
        // Both files keep their positions: the plain copy goes on from there.
        kernelCopy = false;
        continue;
      }
    } else {
      if (!buffer) buffer = std::make_unique<char[]>(kBuffer);
      n = ::read(in, buffer.get(), kBuffer);
      if (n > 0 && !writeAll(out, buffer.get(), static_cast<size_t>(n)))
        return FileCopyResult::Failed;
    }
    if (n < 0) {
      if (errno == EINTR) continue;
      return FileCopyResult::Failed;
    }
    if (n == 0) return FileCopyResult::Copied;
    done += n;
    if (progress && !progress(total, done)) return FileCopyResult::Stopped;
    // The size read at the start is what is copied: no further call just
    // to meet the end (a file that shrank meanwhile ends above).
    if (done >= total) return FileCopyResult::Copied;
  }
}

// The process's file creation mask, read once.
mode_t creationMask() {
  static const mode_t mask = [] {
    const mode_t m = ::umask(022);
    ::umask(m);
    return m;
  }();
  return mask;
}

std::atomic<unsigned> scratchCounter{0};

}  // namespace

FileCopyResult copyFileReplacing(std::string_view source, std::string_view target,
                                 const CopyProgressFn& progress) {
  const auto from = nativePath(source);
  const auto to = nativePath(target);
  // Not blocking: a pipe without a writer must not hold the copy up.
  Fd in(::open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (!in.ok()) return FileCopyResult::Failed;
  struct stat src;
  if (::fstat(in.get(), &src) != 0 || !S_ISREG(src.st_mode)) return FileCopyResult::Failed;

  // A new file is written under its own name; an existing one is replaced
  // only by a finished copy, written beside it.
  const mode_t mode = src.st_mode & 07777;
  std::string written = to.native();
  Fd out(::open(written.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode));
  const bool replacing = !out.ok() && errno == EEXIST;
  if (replacing) {
    struct stat old;
    // Copying a file onto itself would only risk it.
    if (::stat(to.c_str(), &old) != 0 || (old.st_dev == src.st_dev && old.st_ino == src.st_ino))
      return FileCopyResult::Failed;
    written +=
        ".qlx-" + std::to_string(::getpid()) + "-" + std::to_string(scratchCounter++) + ".part";
    out.reset(::open(written.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode));
  }
  if (!out.ok()) return FileCopyResult::Failed;

  FileCopyResult result =
      copyBytes(in.get(), out.get(), static_cast<int64_t>(src.st_size), progress);
  if (result == FileCopyResult::Copied) {
    const struct timespec times[2] = {src.st_atim, src.st_mtim};
    // The permission bits the creation mask took away are put back.
    if (((mode & ~creationMask()) != mode && ::fchmod(out.get(), mode) != 0) ||
        ::futimens(out.get(), times) != 0)
      result = FileCopyResult::Failed;
  }
  if (!out.close() && result == FileCopyResult::Copied) result = FileCopyResult::Failed;
  if (result == FileCopyResult::Copied && replacing && ::rename(written.c_str(), to.c_str()) != 0)
    result = FileCopyResult::Failed;
  if (result != FileCopyResult::Copied) ::unlink(written.c_str());
  return result;
}

}  // namespace qlx
