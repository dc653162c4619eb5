// The main-window searches and mark buttons on a list of 50,000 rows with
// realistic cells, against a window port that does nothing.
#include <benchmark/benchmark.h>

#include <random>

#include "index/record.h"
#include "lists/marks.h"
#include "platform/codepage.h"
#include "quiet_port.h"
#include "windows/common/main_state.h"
#include "windows/main/main_search.h"

namespace {

using qlx::gbk;

// Every fifth of these rows gets the searched name word, which gives the 10,000 name hits.
constexpr int kRows = 50000;

// Words of mixed Chinese and Latin text as the workshop pages give them.
const std::vector<std::string>& words() {
  // Built once, on the first call, and shared after that; each word goes through gbk so it is
  // encoded like the cells of the list.
  static const std::vector<std::string> w = [] {
    std::vector<std::string> out;
    for (const char* u :
         {"装备",     "平衡",  "改进", "城市",    "建筑", "道路",    "交通",    "汉字",
          "中文",     "模组",  "资源", "地图",    "公园", "铁路",    "说明",    "作者",
          "版本",     "更新",  "兼容", "需要",    "Mod",  "Traffic", "Manager", "Road",
          "Building", "Asset", "Park", "Network", "the",  "and",     "with",    "for",
          "Version",  "2.0",   "(",    ")",       "!",    "-"})
      out.push_back(gbk(u));
    return out;
  }();
  return w;
}

// Appends random words, each followed by a space, until the text holds at least `bytes` bytes, so
// it can run one word and a marker past it; with lineMarkers, "<br>" follows a word whenever the
// length mod 97 is under 6, e.g. at length 195 (195 % 97 = 1).
std::string text(std::mt19937& rng, size_t bytes, bool lineMarkers) {
  std::uniform_int_distribution<size_t> pick(0, words().size() - 1);
  std::string t;
  while (t.size() < bytes) {
    t += words()[pick(rng)];
    t += ' ';
    if (lineMarkers && t.size() % 97 < 6) t += "<br>";
  }
  return t;
}

struct Fixture {
  qlx::MainState state;
  qlx::bench::QuietPort port;
  // Declared after state and port, so both exist when ctx is initialized from them.
  qlx::MainContext ctx{state, port, "", nullptr, 0};

  Fixture() {
    // A fixed seed, so every run builds the same rows.
    std::mt19937 rng(42);
    state.list.reserve(kRows);
    for (int r = 0; r < kRows; ++r) {
      std::vector<std::string> cells(qlx::field::kCount);
      cells[0] = std::to_string(r + 1);
      cells[1] = std::to_string(100000000 + r);
      // Every fifth name holds the searched word: 10,000 hits.
      cells[2] = text(rng, 34, false) + (r % 5 == 0 ? gbk("汉化") : "");
      cells[3] = "author" + std::to_string(rng() % 3000);
      cells[5] = gbk(r % 7 == 0 ? "真" : "假");
      // The 1,500-byte text with markers is split, and its first kDescCount pieces fill the cells
      // from 6 onward.
      const auto pieces = qlx::splitDescription(text(rng, 1500, true));
      for (int k = 0; k < qlx::field::kDescCount; ++k)
        cells[static_cast<size_t>(6 + k)] = pieces[static_cast<size_t>(k)];
      state.list.appendRow(std::move(cells));
    }
  }
};

// Built on the first benchmark and shared by all of them, so marks and highlights left by one
// carry over to the next.
Fixture& fixture() {
  static Fixture f;
  return f;
}

void search(benchmark::State& st, const char* item, const std::string& condition) {
  Fixture& f = fixture();
  f.state.searchItem = gbk(item);
  f.state.searchCondition = condition;
  f.state.fuzzy = true;
  for (auto _ : st) {
    // Cleared each time so the log does not grow across iterations.
    f.state.log.clear();
    qlx::runMainSearch(f.ctx, true);
  }
  // Reads the highlights left by the last iteration.
  st.counters["hits"] = f.state.list.highlightedCount();
}

void BM_DescriptionSearchNoHit(benchmark::State& st) { search(st, "MOD信息", "Xylophone"); }
void BM_DescriptionSearchChinese(benchmark::State& st) {
  search(st, "MOD信息", gbk("汉化城市公园"));
}
void BM_DescriptionSearchCommon(benchmark::State& st) { search(st, "MOD信息", "BR"); }
void BM_NameSearchTenThousandHits(benchmark::State& st) { search(st, "名称", gbk("汉化")); }

void BM_MarkAllRows(benchmark::State& st) {
  Fixture& f = fixture();
  for (auto _ : st) {
    f.state.log.clear();
    qlx::markAllRows(f.state.list, f.state.log);
    // Unmarking is untimed, so each timed markAllRows starts from no marked rows.
    st.PauseTiming();
    f.state.list.setAllMarked(false);
    st.ResumeTiming();
  }
}

void BM_AuthorsWorksAllMarked(benchmark::State& st) {
  Fixture& f = fixture();
  f.state.fuzzy = true;
  for (auto _ : st) {
    // Each timed run starts from every row marked and no highlights, the setup left out of the
    // time.
    st.PauseTiming();
    f.state.list.setAllMarked(true);
    f.state.list.clearHighlights();
    f.state.log.clear();
    st.ResumeTiming();
    qlx::findAuthorsWorks(f.ctx.listWindow());
  }
  st.counters["hits"] = f.state.list.highlightedCount();
}

BENCHMARK(BM_DescriptionSearchNoHit)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DescriptionSearchChinese)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DescriptionSearchCommon)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NameSearchTenThousandHits)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MarkAllRows)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AuthorsWorksAllMarked)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
