// Sorting MainWindow's list of 50,000 rows by a clicked column and by three
// keys, each beside the system's sort program over the same keys, run in the
// same process: the same work without the list around it.
//
//   build-dir/bench/sort_bench [--benchmark_filter=...]
// Counters: sort_ms is the anchor's wall-clock time, ratio our time over
// it; cpu_ms and sort_cpu_ms are the CPU times of both (all threads), and
// cpu_ratio their ratio, steadier than wall-clock times on a busy machine.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <unistd.h>

#include "cpu_time.h"
#include "index/record.h"
#include "lists/list_sort.h"
#include "lists/list_state.h"
#include "platform/codepage.h"

namespace {

using qlx::gbk;
using qlx::KeyType;
using qlx::ListState;

constexpr int kRows = 50000;

// Names as the workshop gives them: Chinese and Latin words mixed.
std::string name(std::mt19937& rng) {
  static const std::vector<std::string> words = [] {
    std::vector<std::string> out;
    for (const char* u :
         {"装备",    "平衡", "改进",    "城市",    "建筑", "道路",     "交通",  "汉化",
          "中文",    "模组", "资源",    "地图",    "公园", "铁路",     "阿",    "波",
          "陈",      "Mod",  "Traffic", "Manager", "Road", "Building", "Asset", "Park",
          "Network", "the",  "and",     "v2",      "(",    ")",        "-"})
      out.push_back(gbk(u));
    return out;
  }();
  std::uniform_int_distribution<size_t> pick(0, words.size() - 1);
  std::uniform_int_distribution<int> count(2, 6);
  std::string t;
  for (int i = count(rng); i > 0; --i) t += words[pick(rng)] + (i > 1 ? " " : "");
  return t;
}

struct Fixture {
  ListState list{qlx::field::kCount};
  std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("qlx-sort-bench-" + std::to_string(::getpid()));

  Fixture() {
    std::mt19937 rng(7);
    std::uniform_int_distribution<long long> id(400000000LL, 3200000000LL);
    list.reserve(kRows);
    for (int r = 0; r < kRows; ++r) {
      std::vector<std::string> cells(qlx::field::kCount);
      cells[0] = std::to_string(r + 1);
      cells[1] = std::to_string(id(rng));
      cells[2] = name(rng);
      cells[3] = "author" + std::to_string(rng() % 3000);
      list.appendRow(std::move(cells));
    }
    list.takeChanges();
    std::filesystem::create_directories(dir);
  }
  ~Fixture() {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }

  // The rows' cells of some columns, one line per row, tab-separated, UTF-8.
  std::string writeKeys(const std::vector<int>& columns) const {
    const std::string file = (dir / "keys.txt").string();
    std::ofstream out(file, std::ios::binary);
    for (int r = 0; r < list.rowCount(); ++r) {
      for (size_t i = 0; i < columns.size(); ++i)
        out << (i ? "\t" : "") << qlx::gbkToUtf8(list.cell(r, columns[i]));
      out << '\n';
    }
    return file;
  }

  // Milliseconds the system's sort program takes over the keys file, wall
  // clock and CPU.
  struct Anchor {
    double ms = -1, cpuMs = -1;
  };
  Anchor timeSort(const std::vector<int>& columns, const std::string& options) const {
    const std::string file = writeKeys(columns);
    const std::string cmd =
        "sort " + options + " '" + file + "' > '" + (dir / "sorted.txt").string() + "'";
    if (std::system(cmd.c_str()) != 0) return {};
    const double cpu0 = qlx::bench::childrenCpuMs();
    const auto t0 = std::chrono::steady_clock::now();
    if (std::system(cmd.c_str()) != 0) return {};
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    return {ms, qlx::bench::childrenCpuMs() - cpu0};
  }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

// Times the sorts of a benchmark's iterations, wall clock and CPU, and sets
// the counters beside the anchor's.
struct Timing {
  double ms = 0, cpuMs = 0;
  template <typename Sort>
  void run(Sort sort) {
    const double cpu0 = qlx::bench::processCpuMs();
    const auto t0 = std::chrono::steady_clock::now();
    sort();
    ms += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    cpuMs += qlx::bench::processCpuMs() - cpu0;
  }
  void report(benchmark::State& st, const Fixture::Anchor& anchor) const {
    const double n = static_cast<double>(st.iterations());
    st.counters["sort_ms"] = anchor.ms;
    st.counters["sort_cpu_ms"] = anchor.cpuMs;
    st.counters["cpu_ms"] = cpuMs / n;
    if (anchor.ms > 0) st.counters["ratio"] = ms / n / anchor.ms;
    if (anchor.cpuMs > 0) st.counters["cpu_ratio"] = cpuMs / n / anchor.cpuMs;
  }
};

// Each iteration sorts the rows in their generated order.
template <typename Sort>
void sortFresh(benchmark::State& st, const Fixture::Anchor& anchor, Sort sort) {
  const ListState& original = fixture().list;
  Timing timing;
  for (auto _ : st) {
    st.PauseTiming();
    ListState list = original;
    st.ResumeTiming();
    timing.run([&] { sort(list); });
    benchmark::DoNotOptimize(list.cell(0, 0));
  }
  timing.report(st, anchor);
}

// A header click on 名称: a collation key per row, then a stable sort.
void BM_SortByName(benchmark::State& st) {
  qlx::SortState sort;
  const Fixture::Anchor anchor = fixture().timeSort({2}, "-s");
  sortFresh(st, anchor, [&](ListState& list) { qlx::sortByColumn(sort, list, 2, KeyType::Text); });
}

// Clicking 名称 again on the same list: its texts have not changed, so the
// keys of the first click are used again; the rows are sorted the other
// way round.
void BM_SortByNameAgain(benchmark::State& st) {
  qlx::SortState sort;
  const Fixture::Anchor anchor = fixture().timeSort({2}, "-s");
  ListState list = fixture().list;
  qlx::sortByColumn(sort, list, 2, KeyType::Text);
  Timing timing;
  for (auto _ : st) timing.run([&] { qlx::sortByColumn(sort, list, 2, KeyType::Text); });
  timing.report(st, anchor);
}

// A header click on 编码: workshop ids above 2^31 as 64-bit numbers.
void BM_SortByCode(benchmark::State& st) {
  qlx::SortState sort;
  const Fixture::Anchor anchor = fixture().timeSort({1}, "-s -n");
  sortFresh(st, anchor,
            [&](ListState& list) { qlx::sortByColumn(sort, list, 1, KeyType::Integer); });
}

// The multi-column sort: 名称 ascending, 作者 descending, 编码 as a number.
void BM_SortByThreeKeys(benchmark::State& st) {
  qlx::SortState sort;
  const Fixture::Anchor anchor = fixture().timeSort({2, 3, 1}, "-s -t '\t' -k1,1 -k2,2r -k3,3n");
  sortFresh(st, anchor, [&](ListState& list) {
    qlx::sortByKeys(
        sort, list,
        {{2, true, KeyType::Text}, {3, false, KeyType::Text}, {1, true, KeyType::Decimal}});
  });
}

BENCHMARK(BM_SortByName)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SortByNameAgain)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SortByCode)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SortByThreeKeys)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
