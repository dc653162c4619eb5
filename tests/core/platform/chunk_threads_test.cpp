#include "platform/chunk_threads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

namespace qlx {
namespace {

// Every chunk runs to its end exactly once, whatever the number of threads,
// and a `who` is only ever used by one thread at a time.
TEST(RunChunks, EveryChunkRunsToItsEndOnceOnAnyNumberOfThreads) {
  for (const unsigned threads : {1u, 2u, 3u, 8u}) {
    for (const size_t chunks : {size_t{0}, size_t{1}, size_t{5}, size_t{1000}}) {
      std::vector<std::atomic<int>> runs(chunks);
      std::vector<std::atomic<int>> inside(threads);
      std::atomic<bool> shared{false};
      runChunks(chunks, threads, [&](unsigned who, size_t c) {
        if (inside[who]++ != 0) shared = true;
        ++runs[c];
        --inside[who];
      });
      for (size_t c = 0; c < chunks; ++c)
        EXPECT_EQ(runs[c].load(), 1) << "chunk " << c << " of " << chunks << " on " << threads;
      EXPECT_FALSE(shared) << threads << " threads";
    }
  }
}

// A helper whose work throws leaves the chunk it was in, and the rest it
// would have taken, to the others: every chunk still ends once.
TEST(RunChunks, AChunkWhoseHelperThrowsIsRunAgainOnTheCallingThread) {
  constexpr size_t kChunks = 64;
  std::vector<std::atomic<int>> ended(kChunks);
  const auto caller = std::this_thread::get_id();
  runChunks(kChunks, 4, [&](unsigned who, size_t c) {
    if (std::this_thread::get_id() != caller) throw std::runtime_error("helper fails");
    EXPECT_EQ(who, 0u);
    ++ended[c];
  });
  for (size_t c = 0; c < kChunks; ++c) EXPECT_EQ(ended[c].load(), 1) << "chunk " << c;
}

// Work begun ahead: whatever order the caller waits in, and however few
// helpers there are, a chunk waited for has run to its end and what it
// wrote is there to be read (ThreadSanitizer checks the hand-over).
TEST(ChunksAhead, AChunkWaitedForHasRunOnceAndItsWritesAreSeen) {
  for (const unsigned threads : {0u, 1u, 3u}) {
    for (const bool backwards : {false, true}) {
      constexpr size_t kChunks = 300;
      std::vector<size_t> wrote(kChunks, 0);  // plain: written by one thread each
      std::vector<std::atomic<int>> runs(kChunks);
      std::vector<std::atomic<int>> inside(threads + 1);
      std::atomic<bool> shared{false};
      {
        ChunksAhead ahead(kChunks, threads, [&](unsigned who, size_t c) {
          if (inside[who]++ != 0) shared = true;
          ++runs[c];
          wrote[c] = c + 1;
          --inside[who];
        });
        for (size_t k = 0; k < kChunks; ++k) {
          const size_t c = backwards ? kChunks - 1 - k : k;
          ahead.waitFor(c);
          ASSERT_EQ(wrote[c], c + 1) << threads << " helpers, chunk " << c;
        }
        ahead.finish();
      }
      for (size_t c = 0; c < kChunks; ++c) EXPECT_EQ(runs[c].load(), 1) << "chunk " << c;
      EXPECT_FALSE(shared) << threads << " helpers";
    }
  }
}

// Helpers that throw leave their chunks to the caller; one let go half way
// stops its helpers without running anything twice or waiting for the rest.
TEST(ChunksAhead, FailedChunksRunOnTheCallerAndAnEarlyEndStopsTheHelpers) {
  constexpr size_t kChunks = 64;
  std::vector<std::atomic<int>> ended(kChunks);
  const auto caller = std::this_thread::get_id();
  {
    ChunksAhead ahead(kChunks, 4, [&](unsigned who, size_t c) {
      if (std::this_thread::get_id() != caller) throw std::runtime_error("helper fails");
      EXPECT_EQ(who, 0u);
      ++ended[c];
    });
    ahead.finish();
  }
  for (size_t c = 0; c < kChunks; ++c) EXPECT_EQ(ended[c].load(), 1) << "chunk " << c;

  std::vector<std::atomic<int>> runs(100000);
  {
    ChunksAhead ahead(runs.size(), 2, [&](unsigned, size_t c) { ++runs[c]; });
    ahead.waitFor(10);
  }
  for (const std::atomic<int>& r : runs) ASSERT_LE(r.load(), 1);
  EXPECT_EQ(runs[10].load(), 1);
}

}  // namespace
}  // namespace qlx
