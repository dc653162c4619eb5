// Copying marked MOD folders with the copy engine, beside cp -r over the same
// folders into the same disk, timed in the same run: 20,000 small files in
// 200 MOD folders with sub-folders, and two MODs of one 1 GB file each.
//
//   build-dir/bench/copy_bench [--benchmark_filter=...]
//   QLX_BENCH_BIG_MB=256 for smaller big files.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "copy/copy_job.h"
#include "platform/files.h"

namespace fs = std::filesystem;
using namespace qlx;

namespace {

// A window that drops every update: the engine's cost alone.
class DroppingPort final : public CopyPort {
 public:
  // Every prompt is answered without showing anything: no folder is picked, each confirmation is
  // granted, each yes/no question gets no, and any task handed to post is dropped unrun.
  bool pickFolder(const std::string&, std::string&) override { return false; }
  bool confirm(const std::string&) override { return true; }
  void inform(const std::string&) override {}
  bool askYesNo(const std::string&) override { return false; }
  void post(std::function<void()>) override {}
};

// One generated source set: root is the scratch folder, content is its content subfolder given to
// the job as source root, ids are the MOD folder names under it, and bytes and files are the
// totals written, which feed the rate and files counters.
struct Tree {
  fs::path root;
  std::string content;
  std::vector<std::string> ids;
  int64_t bytes = 0;
  int files = 0;
};

// Any folder left by an earlier run is removed first, so each tree starts empty; main removes both
// by the same names at exit.
fs::path scratch(const std::string& name) {
  // Beside the build, on the disk the copies go to, not in a memory file system.
  fs::path p = fs::temp_directory_path() / ("qlx-copy-bench-" + name);
  fs::remove_all(p);
  fs::create_directories(p / "content");
  return p;
}

Tree& smallFiles() {
  // Built once per process by the static lambda; later calls return the same tree, so every
  // benchmark using it shares the files.
  static Tree t = [] {
    Tree t;
    t.root = scratch("small");
    t.content = (t.root / "content").string();
    std::mt19937 rng(3);
    std::string data(64 * 1024, '\0');
    // A fixed seed gives the same contents on every run.
    for (char& c : data) c = static_cast<char>(rng());
    for (int m = 0; m < 200; ++m) {
      const std::string id = std::to_string(100000000 + m);
      t.ids.push_back(id);
      for (int k = 0; k < 100; ++k) {
        // k 0 to 39 land in the MOD folder itself (the empty part adds nothing), 40 to 79 in
        // Defs/Things, 80 to 99 in Textures.
        const fs::path dir = t.root / "content" / id /
                             (k < 40   ? ""
                              : k < 80 ? "Defs/Things"
                                       : "Textures");
        fs::create_directories(dir);
        // Sizes run from 512 to 16,895 bytes, each a prefix of the one 64 KB buffer, so the write
        // stays inside it.
        const size_t size = 512 + rng() % (16 * 1024);
        std::ofstream(dir / ("file" + std::to_string(k) + ".xml"), std::ios::binary)
            .write(data.data(), static_cast<std::streamsize>(size));
        t.bytes += static_cast<int64_t>(size);
        ++t.files;
      }
    }
    return t;
  }();
  return t;
}

Tree& bigFiles() {
  static Tree t = [] {
    Tree t;
    t.root = scratch("big");
    t.content = (t.root / "content").string();
    const char* env = std::getenv("QLX_BENCH_BIG_MB");
    // QLX_BENCH_BIG_MB sets each file's size in MB: 256 gives two files of 256 << 20 bytes, so
    // bytes is 536,870,912.
    const int64_t mb = env ? std::atoll(env) : 1024;
    std::mt19937_64 rng(5);
    std::string block(1 << 20, '\0');
    for (int m = 0; m < 2; ++m) {
      const std::string id = std::to_string(200000000 + m);
      t.ids.push_back(id);
      fs::create_directories(t.root / "content" / id);
      std::ofstream out(t.root / "content" / id / "Textures.pak", std::ios::binary);
      for (int64_t k = 0; k < mb; ++k) {
        // The whole 1 MB block is refilled with fresh 64-bit random words before each write, so no
        // two blocks of a file match.
        for (size_t i = 0; i + 8 <= block.size(); i += 8) {
          const uint64_t v = rng();
          std::memcpy(&block[i], &v, 8);
        }
        out.write(block.data(), static_cast<std::streamsize>(block.size()));
      }
      t.bytes += mb << 20;
      ++t.files;
    }
    return t;
  }();
  return t;
}

// Returns 0 when cp exits non-zero; its output folder then stays until the next call clears it.
double cpMs(const Tree& t) {
  const fs::path out = t.root / "cp-out";
  fs::remove_all(out);
  fs::create_directories(out);
  std::string cmd = "cp -r";
  for (const auto& id : t.ids) cmd += " '" + (t.root / "content" / id).string() + "'";
  // The trailing slash makes cp put each MOD folder, under its own name, inside out.
  cmd += " '" + out.string() + "/'";
  const auto t0 = std::chrono::steady_clock::now();
  if (std::system(cmd.c_str()) != 0) return 0;
  const double ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  fs::remove_all(out);
  return ms;
}

// Only job.run is timed; clearing the target, the cp anchor and the job set-up run while timing is
// paused.
void runCopies(benchmark::State& st, Tree& t) {
  const fs::path out = t.root / "engine-out";
  DroppingPort port;
  CopyShown shown;
  const CopyView view{CopyWindow::Main, shown};
  double cpTotal = 0;
  int64_t failures = 0;
  for (auto _ : st) {
    st.PauseTiming();
    fs::remove_all(out);
    fs::create_directories(out);
    // cp -r over the same folders right before, with the cache as warm.
    cpTotal += cpMs(t);
    CopyJob job;
    job.finishWaitMs = 0;
    job.sourceRoot = t.content;
    job.targetFolder = out.string();
    job.itemIds = t.ids;
    st.ResumeTiming();
    job.run(view, port);
    st.PauseTiming();
    // Failures are summed over all iterations; any at all mark the whole benchmark as errored
    // after the loop.
    failures += static_cast<int64_t>(job.failedSources.size());
    st.ResumeTiming();
  }
  fs::remove_all(out);
  if (failures > 0) st.SkipWithError("some files failed to copy");
  const double iterations = static_cast<double>(st.iterations());
  st.counters["files"] = t.files;
  // cp_ms is the mean cp time per iteration, for comparison with the engine's time per iteration.
  st.counters["cp_ms"] = cpTotal / iterations;
  // The copied volume per iteration times the iteration count gives the reported byte rate.
  st.SetBytesProcessed(static_cast<int64_t>(iterations) * t.bytes);
}

void BM_Copy20000SmallFiles(benchmark::State& st) { runCopies(st, smallFiles()); }
BENCHMARK(BM_Copy20000SmallFiles)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_CopyTwo1GBFiles(benchmark::State& st) { runCopies(st, bigFiles()); }
BENCHMARK(BM_CopyTwo1GBFiles)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// The walk alone: one read of each folder.
void BM_CollectTree20000Files(benchmark::State& st) {
  Tree& t = smallFiles();
  for (auto _ : st) {
    CopyTree tree;
    // Each MOD folder is walked into the same tree; DoNotOptimize keeps the collected list from
    // being dropped.
    for (const auto& id : t.ids) collectTree(joinPath(t.content, id), tree);
    benchmark::DoNotOptimize(tree.files.data());
  }
}
BENCHMARK(BM_CollectTree20000Files)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  fs::remove_all(fs::temp_directory_path() / "qlx-copy-bench-small");
  fs::remove_all(fs::temp_directory_path() / "qlx-copy-bench-big");
  return 0;
}
