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

}  // namespace
}  // namespace qlx
