// Header clicks on MainWindow's list of 50,000 records, with the real window
// offscreen: the sort, the model reset and the repaint the user waits for.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QTableView>

#include "gui_bench_main.h"
#include "index/index_store.h"
#include "window_set.h"
#include "sample_index.h"

namespace {

constexpr int kRecords = 50000;

const QString& runDir() {
  static const QString dir =
      qlx::bench::sampleRunDir(QStringLiteral("qlx-bench-header-sort"), kRecords);
  return dir;
}

// Each iteration is one click; clicks alternate the direction, as a user's do.
void clickHeader(benchmark::State& state, int column) {
  qlx::WindowSet windows(runDir());
  qlx::MainWindow& w = windows.mainWindow;
  w.show();
  if (!w.startUp()) state.SkipWithError("start-up failed");
  QApplication::processEvents();
  QHeaderView* header = w.findChild<QTableView*>(QStringLiteral("超级列表框1"))->horizontalHeader();
  for (auto _ : state) {
    Q_EMIT header->sectionClicked(column);
    QApplication::processEvents();  // the repaint
  }
  benchmark::DoNotOptimize(w.state().list.rowCount());
}

void BM_HeaderClickOnName(benchmark::State& state) { clickHeader(state, 2); }
void BM_HeaderClickOnCode(benchmark::State& state) { clickHeader(state, 1); }
BENCHMARK(BM_HeaderClickOnName)->Unit(benchmark::kMillisecond)->Iterations(6)->UseRealTime();
BENCHMARK(BM_HeaderClickOnCode)->Unit(benchmark::kMillisecond)->Iterations(6)->UseRealTime();

}  // namespace

int main(int argc, char** argv) { return qlx::bench::runWindowBenchmarks(argc, argv); }
