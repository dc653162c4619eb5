// Header clicks on MainWindow's list of 50,000 records, with the real window
// offscreen: the sort, the model reset and the repaint the user waits for.
// Counters: sort_ms is the system's sort program over the clicked column's
// texts (UTF-8, one line per row) in the same run, ratio our time per click
// over it.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QTableView>

#include <chrono>
#include <cstdlib>
#include <fstream>

#include "gui_bench_main.h"
#include "index/index_store.h"
#include "platform/codepage.h"
#include "window_set.h"
#include "sample_index.h"

namespace {

constexpr int kRecords = 50000;

const QString& runDir() {
  static const QString dir =
      qlx::bench::sampleRunDir(QStringLiteral("qlx-bench-header-sort"), kRecords);
  return dir;
}

// Milliseconds the system's sort program takes over a column's texts, as
// the list holds them before the clicks (numbers with -n).
double timeSort(const qlx::ListState& list, int column, const std::string& options) {
  const std::string file = (runDir() + QStringLiteral("/keys.txt")).toStdString();
  {
    std::ofstream out(file, std::ios::binary);
    for (int r = 0; r < list.rowCount(); ++r) out << qlx::gbkToUtf8(list.cell(r, column)) << '\n';
  }
  const std::string cmd = "sort " + options + " '" + file + "' > '" + file + ".sorted'";
  if (std::system(cmd.c_str()) != 0) return -1;  // once to warm the caches
  const auto t0 = std::chrono::steady_clock::now();
  if (std::system(cmd.c_str()) != 0) return -1;
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

// Each iteration is one click; clicks alternate the direction, as a user's do.
void clickHeader(benchmark::State& state, int column, const std::string& sortOptions) {
  qlx::WindowSet windows(runDir());
  qlx::MainWindow& w = windows.mainWindow;
  w.show();
  if (!w.startUp()) state.SkipWithError("start-up failed");
  QApplication::processEvents();
  QHeaderView* header = w.findChild<QTableView*>(QStringLiteral("超级列表框1"))->horizontalHeader();
  const double anchor = timeSort(w.state().list, column, sortOptions);
  double ms = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    Q_EMIT header->sectionClicked(column);
    QApplication::processEvents();  // the repaint
    ms += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  }
  state.counters["sort_ms"] = anchor;
  if (anchor > 0) state.counters["ratio"] = ms / static_cast<double>(state.iterations()) / anchor;
  benchmark::DoNotOptimize(w.state().list.rowCount());
}

void BM_HeaderClickOnName(benchmark::State& state) { clickHeader(state, 2, "-s"); }
void BM_HeaderClickOnCode(benchmark::State& state) { clickHeader(state, 1, "-s -n"); }
BENCHMARK(BM_HeaderClickOnName)->Unit(benchmark::kMillisecond)->Iterations(6)->UseRealTime();
BENCHMARK(BM_HeaderClickOnCode)->Unit(benchmark::kMillisecond)->Iterations(6)->UseRealTime();

}  // namespace

int main(int argc, char** argv) { return qlx::bench::runWindowBenchmarks(argc, argv); }
