#pragma once

#include <sys/resource.h>

namespace qlx::bench {

// CPU time in milliseconds, user and system: of this process (all its
// threads), or of the child processes that have ended (an anchor run by
// std::system). On a machine shared with other work the wall-clock times
// of an operation and its anchor wander with the load; their CPU times
// hardly do, so the benchmarks report both.
inline double cpuMs(int who) {
  rusage u{};
  getrusage(who, &u);
  return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 +
         (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}
inline double processCpuMs() { return cpuMs(RUSAGE_SELF); }
inline double childrenCpuMs() { return cpuMs(RUSAGE_CHILDREN); }

}  // namespace qlx::bench
