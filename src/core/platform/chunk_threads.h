#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace qlx {

// Runs work(who, chunk) once for every chunk in [0, chunks): the calling
// thread (who 0) and up to threads - 1 helpers (who 1, 2, ...) take the
// chunks in turn from one counter until none is left, so on a busy machine
// a helper that gets no processor leaves its share to the others instead
// of holding them up. Each `who` is used by one thread only, so work may
// keep per-thread buffers indexed by it.
//
// A helper that cannot be started, or whose work throws, leaves its
// chunks to the others; a chunk it had begun is run again on the calling
// thread (who 0) after every helper is joined. Returns once every chunk
// has run to its end, with every helper joined.
void runChunks(size_t chunks, unsigned threads,
               const std::function<void(unsigned who, size_t chunk)>& work);

// The same work begun on helper threads that go on while the calling
// thread does something else: they take the chunks in order from one
// counter, and waitFor(c) returns once chunk c has run to its end. A caller
// that waits for a chunk nobody has taken yet runs the chunks up to it
// itself, so the work gets done with no helper at all (threads 0, or none
// could be started). A chunk whose helper threw is run again by the caller
// when it waits for it. work is called as work(who, c) with who 1, 2, ...
// on the helpers and 0 on the caller; the destructor stops the helpers
// after the chunks they are in and joins them.
class ChunksAhead {
 public:
  using Work = std::function<void(unsigned who, size_t chunk)>;
  ChunksAhead(size_t chunks, unsigned threads, Work work);
  ~ChunksAhead();
  ChunksAhead(const ChunksAhead&) = delete;
  ChunksAhead& operator=(const ChunksAhead&) = delete;

  // Only ever called from the thread that made this.
  void waitFor(size_t chunk);
  // Every chunk run; the helpers joined.
  void finish();

 private:
  enum : uint8_t { kOpen, kDone, kFailed };
  void share(unsigned who);
  void join();

  size_t chunks_;
  Work work_;
  std::unique_ptr<std::atomic<uint8_t>[]> state_;
  std::atomic<size_t> next_{0};
  std::vector<std::thread> helpers_;
};

}  // namespace qlx
