#pragma once

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qlx::test {

// Makes a named pipe; false when the file system cannot hold one.
inline bool makePipe(const std::filesystem::path& p) { return ::mkfifo(p.c_str(), 0600) == 0; }

// While it lives, keeps opening the pipes for writing, writing the bytes
// given and closing them again. A reader that opened one and waits for a
// writer gets those bytes instead of waiting for good: a test then sees the
// pipe taken for a file holding them (the fault) rather than hanging. A
// reader that refuses pipes is not affected.
class PipeWriter {
 public:
  explicit PipeWriter(std::vector<std::filesystem::path> pipes, std::string bytes = {})
      : pipes_(std::move(pipes)), bytes_(std::move(bytes)), thread_([this] { run(); }) {}
  ~PipeWriter() {
    stop_ = true;
    thread_.join();
  }
  PipeWriter(const PipeWriter&) = delete;
  PipeWriter& operator=(const PipeWriter&) = delete;

 private:
  void run() {
    // The reader may close the pipe between the open and the write: the
    // write then fails with EPIPE instead of killing the test process.
    sigset_t pipeSignal;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);
    while (!stop_) {
      for (const auto& p : pipes_) {
        // Fails at once (ENXIO) while no reader has the pipe open.
        const int fd = ::open(p.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        if (!bytes_.empty() && ::write(fd, bytes_.data(), bytes_.size()) < 0) {
          // A full pipe: the reader takes what is there.
        }
        ::close(fd);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  std::vector<std::filesystem::path> pipes_;
  std::string bytes_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace qlx::test
