// Building and appending the index over 50,000 item folders.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "index/index_store.h"
#include "platform/files.h"
#include "quiet_port.h"
#include "windows/main/index_building.h"

namespace {

using namespace qlx;
namespace fs = std::filesystem;

constexpr int kFolders = 50000;
constexpr int kNew = 300;

// A run directory with kFolders item folders, made once.
const fs::path& workDir() {
  static const fs::path dir = [] {
    fs::path d = fs::temp_directory_path() / "qlx-bench-building";
    fs::remove_all(d);
    fs::create_directories(d / "content");
    for (int k = 0; k < kFolders; ++k)
      fs::create_directory(d / "content" / std::to_string(300000000 + k * 7));
    return d;
  }();
  return dir;
}

void freshIndex() {
  const std::string path = (workDir() / "DOZevu.edb").string();
  fs::remove(path);
  IndexStore::create(path);
}

// Runs an operation on the content folder, progress display as asked.
void run(void (*operation)(MainContext&), bool progress) {
  qlx::bench::QuietPort port;
  MainState s;
  s.contentFolder = (workDir() / "content").string();
  s.progress = progress;
  MainContext ctx{s, port, workDir().string(), nullptr, 0};
  operation(ctx);
  benchmark::DoNotOptimize(s.list.rowCount());
}

void BM_BuildNewIndex(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    freshIndex();
    state.ResumeTiming();
    run(buildNewIndex, state.range(0) != 0);
  }
}
BENCHMARK(BM_BuildNewIndex)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

// The common case: an index of 50,000 records and a few hundred new folders.
void BM_AppendIndex(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    freshIndex();
    run(buildNewIndex, false);
    for (int k = 0; k < kNew; ++k)
      fs::create_directory(workDir() / "content" / ("4" + std::to_string(10000000 + k)));
    state.ResumeTiming();
    run(appendIndex, state.range(0) != 0);
    state.PauseTiming();
    for (int k = 0; k < kNew; ++k)
      fs::remove(workDir() / "content" / ("4" + std::to_string(10000000 + k)));
    state.ResumeTiming();
  }
}
BENCHMARK(BM_AppendIndex)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
