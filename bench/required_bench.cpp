// 检查缺失的依赖项 over 10,000 stored pages of about 200 KB, a fifth of
// which need one to three other items: the first check, which reads every
// page, next to grep -c requiredItem over the same files in the same run;
// then the second check, which finds every page unchanged in the cache
// beside the index and reads none.
//
//   build-dir/bench/required_bench [--benchmark_filter=...]
//   QLX_BENCH_PAGES=2000 to use fewer pages.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "platform/clock.h"
#include "platform/files.h"
#include "quiet_port.h"
#include "windows/common/main_state.h"
#include "windows/common/required_items.h"
#include "workshop/required_cache.h"

namespace fs = std::filesystem;
using namespace qlx;

namespace {

std::string filler(std::mt19937& rng) {
  switch (rng() % 5) {
    case 0:
      return "\t\t\t<div class=\"commentthread_comment_text\" id=\"comment_content_" +
             std::to_string(rng()) +
             "\">\t\t\t感谢作者，这个MOD很好用！ありがとう 👍 works fine with 1.5</div>";
    case 1:
      return "\t\t\t<a class=\"btn_grey_black btn_small_thin\" "
             "href=\"https://steamcommunity.com/sharedfiles/filedetails/?id=" +
             std::to_string(rng()) + "\"><span>Subscribe</span></a>";
    case 2:
      return "\t\t\t<script type=\"text/javascript\">g_rgItemState[" + std::to_string(rng() % 999) +
             "] = { \"owned\": false, \"visible\": true };</script>";
    case 3:
      return "\t\t\t<img src=\"https://images.steamusercontent.com/ugc/" + std::to_string(rng()) +
             "/AB12CD34EF56/\" width=\"64\" height=\"64\" alt=\"\" />";
    default: return "\t\t\t\t</div>";
  }
}

// Today's page layout, about 200 KB; the container of needed items, when
// there is one, stands in the right column before the creators block.
std::string makePage(std::mt19937& rng, const std::vector<std::string>& needs) {
  std::string s;
  s.reserve(210 * 1024);
  auto line = [&](const std::string& l) {
    s += l;
    s += "\n";
  };
  auto fill = [&](size_t bytes) {
    while (s.size() < bytes) line(filler(rng));
  };
  line("<!DOCTYPE html>");
  line("<html class=\" responsive\" lang=\"en\">");
  line("\t\t<title>Steam Workshop::Vanilla Expanded 🍖 Cooking</title>");
  fill(90 * 1024);
  if (!needs.empty()) {
    line("\t\t\t<div class=\"requiredItemsContainer\" id=\"RequiredItems\">");
    for (const std::string& id : needs) {
      line("\t\t\t\t<a href=\"https://steamcommunity.com/workshop/filedetails/?id=" + id +
           "\" target=\"_blank\" data-subscribed=\"0\">");
      line("\t\t\t\t\t<div class=\"requiredItem\">");
      line("\t\t\t\t\t\tHarmony &amp; Co " + id + "\t\t\t\t\t</div>");
      line("\t\t\t\t</a>");
    }
    line("\t\t\t</div>");
  }
  line("\t<div class=\"creatorsBlock\">");
  line("\t\t\t<div class=\"friendBlockContent\">");
  line("\t\t\t\tOskar Potocki<br>");
  fill(200 * 1024);
  line("</body>");
  line("</html>");
  return s;
}

struct Corpus {
  fs::path root;
  std::string runDir, content;
  int pages = 0;
  long long needing = 0;
  double grepMs = 0;

  Corpus() {
    const char* env = std::getenv("QLX_BENCH_PAGES");
    pages = env ? std::atoi(env) : 10000;
    root = fs::temp_directory_path() /
           ("qlx-required-bench-" + std::to_string(std::random_device{}()));
    fs::create_directories(root / "content");
    runDir = root.string();
    content = (root / "content").string();
    std::mt19937 rng(1);
    // Dated a while back, as pages are when they are checked: a page written
    // in the last seconds is not kept in the cache.
    const TimePoint written = systemNow() - std::chrono::hours(1);
    for (int k = 1; k <= pages; ++k) {
      const std::string code = std::to_string(100000000 + k);
      std::vector<std::string> needs;
      if (k % 5 == 0) {
        // One to three items: other MODs of the collection, and items that
        // are not there.
        for (int i = 0; i <= k % 3; ++i)
          needs.push_back(
              std::to_string(i == 1 ? 900000000 + rng() % 500 : 100000000 + rng() % pages + 1));
        ++needing;
      }
      fs::create_directories(root / "content" / code);
      const fs::path page = root / "content" / code / (code + ".info.txt");
      std::ofstream(page, std::ios::binary) << makePage(rng, needs);
      setLastWriteTime(page.string(), written);
    }
  }
  ~Corpus() {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
  void fill(MainState& state) const {
    state.list.clear();
    state.list.reserve(pages);
    for (int k = 1; k <= pages; ++k)
      state.list.appendRow({std::to_string(k), std::to_string(100000000 + k)});
  }
  // grep over the same page files, the page cache as warm as for the check.
  void timeGrep() {
    const std::string cmd = "grep -rc requiredItem '" + content + "' > '" + runDir + "/grep.out'";
    if (std::system(cmd.c_str()) != 0) return;
    const auto t0 = std::chrono::steady_clock::now();
    if (std::system(cmd.c_str()) != 0) return;
    grepMs =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  }
};

Corpus& corpus() {
  static Corpus c;
  return c;
}

void check(benchmark::State& st, bool withCache) {
  Corpus& c = corpus();
  if (c.grepMs == 0) c.timeGrep();
  MainState state;
  state.contentFolder = c.content;
  qlx::bench::QuietPort port;
  MainContext ctx{state, port, c.runDir, nullptr, 0};
  c.fill(state);
  const std::string cacheFile = RequiredCache::fileIn(c.runDir);
  if (withCache) checkMissingRequirements(ctx.listWindow());  // the first check, untimed
  for (auto _ : st) {
    if (!withCache) {
      st.PauseTiming();
      removeFile(cacheFile);
      st.ResumeTiming();
    }
    checkMissingRequirements(ctx.listWindow());
  }
  if (state.list.highlightedCount() == 0 || state.list.highlightedCount() > c.needing)
    st.SkipWithError("the check found no MOD that misses something");
  st.counters["pages"] = c.pages;
  st.counters["highlighted"] = state.list.highlightedCount();
  st.counters["grep_ms"] = c.grepMs;
}

void BM_FirstCheck(benchmark::State& st) { check(st, false); }
BENCHMARK(BM_FirstCheck)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_SecondCheckFromCache(benchmark::State& st) { check(st, true); }
BENCHMARK(BM_SecondCheckFromCache)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
