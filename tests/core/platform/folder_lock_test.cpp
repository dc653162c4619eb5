/*
 * These tests check that a folder lock lets only one holder have a folder at a time. A forked
 * child process takes the lock and keeps it until it is killed with SIGKILL. The tests also check
 * that a taker that is turned away learns the holder's process number, and that the start-up code
 * turns that into its in-use message.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/folder_lock.h"
#include "program/startup.h"
#include "support/fakes.h"

namespace qlx {
namespace {

using test::G;
using test::TempDir;

// Another program holding a folder: a child process that takes the lock and
// keeps it until it is killed.
class OtherProcess {
 public:
  // A pipe carries one byte from the child ('y' if it took the lock), and the blocking read means
  // holds() is settled before the test goes on. If pipe or fork fails, holds_ stays false, so the
  // caller's ASSERT fails instead of hanging.
  explicit OtherProcess(const std::string& folder) {
    int ready[2];
    if (pipe(ready) != 0) return;
    pid_ = fork();
    // The child branch never returns. _exit on a failed write skips the test runner's exit
    // handlers in the copy, and pause() keeps the lock held until the parent kills the process.
    if (pid_ == 0) {
      close(ready[0]);
      FolderLock lock;
      const char taken = lock.take(folder) == FolderLock::Result::Taken ? 'y' : 'n';
      if (write(ready[1], &taken, 1) != 1) _exit(1);
      for (;;) pause();
    }
    // The parent must close its write end. Otherwise a child that died before writing would leave
    // read() blocked forever, instead of returning 0 and leaving holds_ false.
    close(ready[1]);
    char taken = 'n';
    holds_ = pid_ > 0 && read(ready[0], &taken, 1) == 1 && taken == 'y';
    close(ready[0]);
  }
  ~OtherProcess() { kill(); }
  OtherProcess(const OtherProcess&) = delete;
  OtherProcess& operator=(const OtherProcess&) = delete;
  pid_t pid() const { return pid_; }
  bool holds() const { return holds_; }
  // Ends it the hard way: nothing of its own gets to release the lock.
  void kill() {
    // A pid of -1 marks "already killed or never started", so the destructor after an explicit
    // kill() does nothing. waitpid makes the child fully gone before the caller tries to take the
    // folder.
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  bool holds_ = false;
};

// Killing the holder is enough to free the folder. A second FolderLock in this same process is
// still turned away, with getpid() as the holder, so the lock belongs to the object and not the
// process.
TEST(FolderLock, OneProgramPerFolderAndAKilledHolderBlocksNothing) {
  TempDir one, two;
  OtherProcess other(one.str());
  ASSERT_TRUE(other.holds());

  FolderLock second;
  EXPECT_EQ(second.take(one.str()), FolderLock::Result::HeldElsewhere);
  EXPECT_EQ(second.holder(), static_cast<long>(other.pid()));
  EXPECT_FALSE(second.held());
  // Another folder runs side by side.
  FolderLock elsewhere;
  EXPECT_EQ(elsewhere.take(two.str()), FolderLock::Result::Taken);

  other.kill();
  EXPECT_EQ(second.take(one.str()), FolderLock::Result::Taken);
  EXPECT_TRUE(second.held());
  // Now this process is the one a further start is told about.
  FolderLock third;
  EXPECT_EQ(third.take(one.str()), FolderLock::Result::HeldElsewhere);
  EXPECT_EQ(third.holder(), static_cast<long>(getpid()));
  second.release();
  EXPECT_EQ(third.take(one.str()), FolderLock::Result::Taken);
}

// A folder that is not there is NotLockable, and claimRunFolder treats that as no problem, so the
// start goes on.
TEST(FolderLock, AMissingFolderCannotBeLockedAndStopsNothing) {
  TempDir dir;
  FolderLock lock;
  EXPECT_EQ(lock.take(dir.file("gone")), FolderLock::Result::NotLockable);
  EXPECT_EQ(claimRunFolder(dir.file("gone"), lock), StartProblem::None);
}

TEST(StartUp, ASecondStartOnAFolderNamesTheProcessThatHoldsIt) {
  TempDir dir;
  OtherProcess other(dir.str());
  ASSERT_TRUE(other.holds());
  FolderLock lock;
  EXPECT_EQ(claimRunFolder(dir.str(), lock), StartProblem::FolderInUse);
  // With a non-zero holder the message includes the process number; with 0, the next check expects
  // it to be left out.
  EXPECT_EQ(startProblemMessage(StartProblem::FolderInUse, G("/数据"), lock.holder()),
            G("另一个青岚匣（进程号") + std::to_string(other.pid()) +
                G("）正在使用数据文件夹/数据，现在将退出！"));
  EXPECT_EQ(startProblemMessage(StartProblem::FolderInUse, "/d", 0),
            G("另一个青岚匣正在使用数据文件夹/d，现在将退出！"));
  other.kill();
  EXPECT_EQ(claimRunFolder(dir.str(), lock), StartProblem::None);
}

}  // namespace
}  // namespace qlx
