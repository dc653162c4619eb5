#pragma once

#include <string>

namespace qlx {

// One running program per data folder. The lock is an exclusive lock on a
// small file in the folder that the system drops when the process ends,
// however it ends: a program that was killed never leaves a lock behind. The
// file records the holder's process id, so that a second start can say who
// holds the folder. The file itself stays; only the lock on it counts.
class FolderLock {
 public:
  static constexpr const char* kFileName = "qinglanxia.lock";

  enum class Result {
    Taken,          // this process holds the folder now
    HeldElsewhere,  // another process holds it; holder() names it
    NotLockable,    // no lock can be taken there (a missing or read-only folder)
  };

  FolderLock() = default;
  ~FolderLock() { release(); }
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

  // folder is a GBK path, as the program holds paths.
  Result take(const std::string& folder);
  bool held() const { return fd_ >= 0; }
  // The process id the holding process recorded; 0 when it is not known.
  long holder() const { return holder_; }
  void release();

 private:
  int fd_ = -1;
  bool writable_ = false;
  long holder_ = 0;
};

}  // namespace qlx
