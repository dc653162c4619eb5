// Sorting MainWindow's list of 50,000 rows by a clicked column and by three
// keys, each beside the system's sort program over the same keys, run in the
// same process: the same work without the list around it.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <unistd.h>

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

  // Milliseconds the system's sort program takes over the keys file.
  double timeSort(const std::vector<int>& columns, const std::string& options) const {
    const std::string file = writeKeys(columns);
    const std::string cmd =
        "sort " + options + " '" + file + "' > '" + (dir / "sorted.txt").string() + "'";
    if (std::system(cmd.c_str()) != 0) return -1;
    const auto t0 = std::chrono::steady_clock::now();
    if (std::system(cmd.c_str()) != 0) return -1;
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

// Each iteration sorts the rows in their generated order.
template <typename Sort>
void sortFresh(benchmark::State& st, Sort sort) {
  const ListState& original = fixture().list;
  for (auto _ : st) {
    st.PauseTiming();
    ListState list = original;
    st.ResumeTiming();
    sort(list);
    benchmark::DoNotOptimize(list.cell(0, 0));
  }
}

// A header click on 名称: a collation key per row, then a stable sort.
void BM_SortByName(benchmark::State& st) {
  qlx::SortState sort;
  sortFresh(st, [&](ListState& list) { qlx::sortByColumn(sort, list, 2, KeyType::Text); });
  st.counters["sort_ms"] = fixture().timeSort({2}, "-s");
}

// A header click on 编码: workshop ids above 2^31 as 64-bit numbers.
void BM_SortByCode(benchmark::State& st) {
  qlx::SortState sort;
  sortFresh(st, [&](ListState& list) { qlx::sortByColumn(sort, list, 1, KeyType::Integer); });
  st.counters["sort_ms"] = fixture().timeSort({1}, "-s -n");
}

// The multi-column sort: 名称 ascending, 作者 descending, 编码 as a number.
void BM_SortByThreeKeys(benchmark::State& st) {
  qlx::SortState sort;
  sortFresh(st, [&](ListState& list) {
    qlx::sortByKeys(
        sort, list,
        {{2, true, KeyType::Text}, {3, false, KeyType::Text}, {1, true, KeyType::Decimal}});
  });
  st.counters["sort_ms"] = fixture().timeSort({2, 3, 1}, "-s -t '\t' -k1,1 -k2,2r -k3,3n");
}

BENCHMARK(BM_SortByName)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SortByCode)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SortByThreeKeys)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
