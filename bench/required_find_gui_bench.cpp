// 查找需要此项目的MOD in the real MainWindow (offscreen) on 50,000 rows,
// the needs of every MOD in the cache beside the index: every page file is
// only looked at for its size and time. A fifth of the MODs need one to
// three items; the item looked for is needed by 5,000 of them, and
// every hit is highlighted in the view. Beside it, in the same run, one
// bare stat() of each page file: the floor of any search that trusts no
// page it has not looked at.
//
//   build-dir/bench/required_find_gui_bench
#include <benchmark/benchmark.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QTableView>
#include <QTemporaryDir>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <sys/stat.h>

#include "gui_bench_main.h"
#include "main_window.h"
#include "window_set.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "text.h"

namespace fs = std::filesystem;

namespace {

constexpr int kRows = 50000;

std::string code(int k) { return std::to_string(100000000 + k); }

// A small page: only its size and time are looked at once it is in the cache.
std::string page(const std::vector<std::string>& needs) {
  std::string s = "<html>\n<title>Steam Workshop::Item</title>\n";
  if (!needs.empty()) {
    s += "\t<div class=\"requiredItemsContainer\" id=\"RequiredItems\">\n";
    for (const std::string& id : needs)
      s += "\t\t<a href=\"https://steamcommunity.com/workshop/filedetails/?id=" + id +
           "\" target=\"_blank\">\n\t\t\t<div class=\"requiredItem\">\n\t\t\t\tItem " + id +
           "\t\t\t\t</div>\n\t\t</a>\n";
    s += "\t</div>\n";
  }
  return s + "\t<div class=\"creatorsBlock\">\n</html>\n";
}

struct Window {
  QTemporaryDir dir;
  qlx::MainWindow* w = nullptr;
  QTableView* list = nullptr;
  QAction* find = nullptr;

  Window() {
    const std::string content = qlx::fromQ(dir.path()) + "/content";
    std::mt19937 rng(3);
    const qlx::TimePoint written = qlx::systemNow() - std::chrono::hours(1);
    for (int k = 1; k <= kRows; ++k) {
      std::vector<std::string> needs;
      // Row 1's MOD is needed by every MOD whose number ends in 0.
      if (k % 5 == 0) {
        if (k % 10 == 0) needs.push_back(code(1));
        for (int i = 0; i < k % 3; ++i) needs.push_back(code(2 + static_cast<int>(rng() % 400)));
      }
      const std::string folder = content + "/" + code(k);
      fs::create_directories(folder);
      const std::string file = folder + "/" + code(k) + ".info.txt";
      std::ofstream(file, std::ios::binary) << page(needs);
      qlx::setLastWriteTime(file, written);
    }
    w = &(new qlx::WindowSet(dir.path()))->mainWindow;
    w->setFinishWait(0);
    w->state().contentFolder = content;
    qlx::ListState& rows = w->state().list;
    rows.reserve(kRows);
    for (int k = 1; k <= kRows; ++k) {
      std::vector<std::string> cells(19);
      cells[0] = std::to_string(k);
      cells[1] = code(k);
      cells[2] = "Item " + code(k);
      rows.appendRow(std::move(cells));
    }
    w->show();
    w->render();
    QApplication::processEvents();
    list = w->findChild<QTableView*>(QStringLiteral("超级列表框1"));
    for (QAction* a : list->actions())
      if (a->text() == QStringLiteral("查找需要此项目的MOD")) find = a;
    list->setCurrentIndex(list->model()->index(0, 1));
    // The first search reads every page and fills the cache.
    find->trigger();
    QApplication::processEvents();
  }
};

Window& window() {
  static Window* w = new Window;
  return *w;
}

// The anchor: one stat() of every page file, the least any search that
// trusts no page it has not looked at must do.
double statFloorMs() {
  Window& win = window();
  const std::string content = win.w->state().contentFolder;
  std::vector<std::string> paths;
  for (int k = 1; k <= kRows; ++k)
    paths.push_back(content + "/" + code(k) + "/" + code(k) + ".info.txt");
  const auto t0 = std::chrono::steady_clock::now();
  struct stat st {};
  int found = 0;
  for (const std::string& p : paths) found += ::stat(p.c_str(), &st) == 0;
  const auto t1 = std::chrono::steady_clock::now();
  benchmark::DoNotOptimize(found);
  return std::chrono::duration<double, std::milli>(t1 - t0).count();
}

void findFromCache(benchmark::State& st, bool progress) {
  Window& win = window();
  win.w->findChild<QCheckBox*>(QStringLiteral("选择框_进度显示"))->setChecked(progress);
  double floorMs = 0;
  for (auto _ : st) {
    st.PauseTiming();
    floorMs += statFloorMs();
    st.ResumeTiming();
    win.find->trigger();
    QApplication::processEvents();  // the paint after the handler
  }
  const int hits = win.w->state().list.highlightedCount();
  if (hits != kRows / 10) st.SkipWithError("wrong number of hits");
  st.counters["hits"] = hits;
  st.counters["stat_floor_ms"] = floorMs / static_cast<double>(st.iterations());
}

void BM_FindRequiringProgressShown(benchmark::State& st) { findFromCache(st, true); }
void BM_FindRequiringProgressHidden(benchmark::State& st) { findFromCache(st, false); }

BENCHMARK(BM_FindRequiringProgressShown)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->UseRealTime();
BENCHMARK(BM_FindRequiringProgressHidden)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->UseRealTime();

}  // namespace

int main(int argc, char** argv) { return qlx::bench::runWindowBenchmarks(argc, argv); }
