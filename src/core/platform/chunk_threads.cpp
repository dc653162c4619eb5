#include "platform/chunk_threads.h"

#include <atomic>
#include <cstdint>
#include <exception>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace qlx {

void runChunks(size_t chunks, unsigned threads, const std::function<void(unsigned, size_t)>& work) {
  // done[c]: chunk c ran to its end. Each entry is written by the one
  // thread that took the chunk, and read once all are joined.
  std::vector<uint8_t> done(chunks, 0);
  std::atomic<size_t> next{0};
  auto share = [&](unsigned who) {
    for (size_t c = next++; c < chunks; c = next++) {
      work(who, c);
      done[c] = 1;
    }
  };
  std::vector<std::thread> helpers;
  {
    // Joined however this thread's share ends.
    struct Joiner {
      std::vector<std::thread>& ts;
      ~Joiner() {
        for (std::thread& t : ts)
          if (t.joinable()) t.join();
      }
    } joiner{helpers};
    for (unsigned who = 1; who < threads; ++who) {
      try {
        helpers.emplace_back([&share, who] {
          try {
            share(who);
          } catch (const std::exception&) {
            // The chunk it was in is run again below.
          }
        });
      } catch (const std::system_error&) {
        break;  // no more threads to be had: the others share the work
      }
    }
    share(0);
  }
  for (size_t c = 0; c < chunks; ++c)
    if (!done[c]) work(0, c);
}

ChunksAhead::ChunksAhead(size_t chunks, unsigned threads, Work work)
    : chunks_(chunks), work_(std::move(work)), state_(new std::atomic<uint8_t>[chunks]) {
  for (size_t c = 0; c < chunks; ++c) state_[c].store(kOpen, std::memory_order_relaxed);
  for (unsigned who = 1; who <= threads; ++who) {
    try {
      helpers_.emplace_back([this, who] { share(who); });
    } catch (const std::system_error&) {
      break;  // the caller takes what the missing helpers would have
    }
  }
}

ChunksAhead::~ChunksAhead() {
  next_ = chunks_;  // nothing more is taken
  join();
}

void ChunksAhead::share(unsigned who) {
  for (size_t c = next_++; c < chunks_; c = next_++) {
    uint8_t ended = kDone;
    try {
      work_(who, c);
    } catch (const std::exception&) {
      ended = kFailed;
    }
    // Release: what the chunk wrote is seen by the caller that reads kDone.
    state_[c].store(ended, std::memory_order_release);
    state_[c].notify_all();
    if (ended == kFailed) return;  // leaves the rest to the others
  }
}

void ChunksAhead::waitFor(size_t chunk) {
  for (;;) {
    const uint8_t s = state_[chunk].load(std::memory_order_acquire);
    if (s == kDone) return;
    if (s == kFailed) {
      work_(0, chunk);
      state_[chunk].store(kDone, std::memory_order_relaxed);
      return;
    }
    if (next_.load() <= chunk) {
      // Nobody has taken it yet: the chunks up to it are run here.
      const size_t c = next_++;
      if (c < chunks_) {
        work_(0, c);
        state_[c].store(kDone, std::memory_order_relaxed);
        continue;
      }
    }
    state_[chunk].wait(kOpen, std::memory_order_acquire);
  }
}

void ChunksAhead::finish() {
  for (size_t c = 0; c < chunks_; ++c) waitFor(c);
  join();
}

void ChunksAhead::join() {
  for (std::thread& t : helpers_)
    if (t.joinable()) t.join();
}

}  // namespace qlx
