#include "platform/chunk_threads.h"

#include <atomic>
#include <cstdint>
#include <exception>
#include <system_error>
#include <thread>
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

}  // namespace qlx
