// Loading a 50,000-record index into MainWindow's list and into EditWindow's,
// and EditWindow's filter of the marked rows, with the real windows offscreen.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <cstdlib>
#include <filesystem>

#include "cpu_time.h"
#include "gui_bench_main.h"
#include "index/index_store.h"
#include "edit_window.h"
#include "window_set.h"
#include "sample_index.h"

namespace {

constexpr int kRecords = 50000;

const QString& runDir() {
  static const QString dir = qlx::bench::sampleRunDir(QStringLiteral("qlx-bench-load"), kRecords);
  return dir;
}

// Start-up up to the list's first paint, beside the anchor sqlite3 reading
// the whole table into /dev/null in the same run (x_sqlite3: our CPU time
// over its). Peak memory (maxrss, of the whole benchmark process so far)
// is reported beside the index file's size.
void BM_StartUpWith50000Records(benchmark::State& state) {
  runDir();
  double ownMs = 0;
  for (auto _ : state) {
    const double before = qlx::bench::processCpuMs();
    qlx::WindowSet windows(runDir());
    qlx::MainWindow& w = windows.mainWindow;
    w.show();
    if (!w.startUp()) state.SkipWithError("start-up failed");
    QApplication::processEvents();  // first paint of the list
    ownMs += qlx::bench::processCpuMs() - before;
    benchmark::DoNotOptimize(w.state().list.rowCount());
  }
  const std::string index = (runDir() + QStringLiteral("/DOZevu.edb")).toStdString();
  const std::string cmd = "sqlite3 '" + index + "' 'select * from records' > /dev/null";
  double sqliteMs = 0;
  if (std::system(cmd.c_str()) != 0) state.SkipWithError("sqlite3 failed");  // warms the cache
  for (int k = 0; k < state.iterations(); ++k) {
    const double before = qlx::bench::childrenCpuMs();
    if (std::system(cmd.c_str()) != 0) state.SkipWithError("sqlite3 failed");
    sqliteMs += qlx::bench::childrenCpuMs() - before;
  }
  const auto n = static_cast<double>(state.iterations());
  state.counters["cpu_ms"] = ownMs / n;
  state.counters["sqlite3_cpu_ms"] = sqliteMs / n;
  state.counters["x_sqlite3"] = sqliteMs > 0 ? ownMs / sqliteMs : 0;
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  state.counters["maxrss_mb"] = static_cast<double>(u.ru_maxrss) / 1024.0;
  state.counters["index_mb"] = static_cast<double>(std::filesystem::file_size(index)) / 1048576.0;
}
BENCHMARK(BM_StartUpWith50000Records)->Unit(benchmark::kMillisecond)->Iterations(5);

// ">" with EditWindow closed: the window made and its list filled from the
// index, up to its first paint.
void BM_OpenEditWindowWith50000Records(benchmark::State& state) {
  qlx::WindowSet windows(runDir());
  qlx::MainWindow& w = windows.mainWindow;
  w.show();
  if (!w.startUp()) state.SkipWithError("start-up failed");
  auto* button = w.findChild<QPushButton*>(QStringLiteral("按钮_新窗口"));
  for (auto _ : state) {
    button->click();
    QApplication::processEvents();
    state.PauseTiming();
    if (!w.editWindow() || w.editWindow()->state().list.rowCount() != kRecords)
      state.SkipWithError("EditWindow not filled");
    delete w.editWindow();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_OpenEditWindowWith50000Records)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->UseRealTime();

// 显示选择项目 on 50,000 rows of which 10,000 are marked, up to the repaint.
void BM_ShowMarkedRowsOf50000(benchmark::State& state) {
  qlx::WindowSet windows(runDir());
  qlx::MainWindow& w = windows.mainWindow;
  w.show();
  if (!w.startUp()) state.SkipWithError("start-up failed");
  w.findChild<QPushButton*>(QStringLiteral("按钮_新窗口"))->click();
  qlx::EditWindow* e = w.editWindow();
  auto* filter = e->findChild<QPushButton*>(QStringLiteral("按钮_选择显示"));
  auto* all = e->findChild<QPushButton*>(QStringLiteral("按钮_全部显示"));
  for (auto _ : state) {
    state.PauseTiming();
    all->click();
    for (int r = 0; r < kRecords; r += 5) e->state().list.setMarked(r, true);
    e->render();
    QApplication::processEvents();
    state.ResumeTiming();
    filter->click();
    QApplication::processEvents();
  }
  if (e->state().list.rowCount() != kRecords / 5) state.SkipWithError("wrong rows kept");
}
BENCHMARK(BM_ShowMarkedRowsOf50000)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

// BuildNewIndex over 50,000 item folders through the real window with
// progress shown: events processed once per folder, the status line painted.
void BM_BuildNewIndexShowingProgress(benchmark::State& state) {
  const QString dir = QDir::tempPath() + QStringLiteral("/qlx-bench-build-window");
  QDir(dir).removeRecursively();
  QDir().mkpath(dir + QStringLiteral("/content"));
  for (int k = 0; k < kRecords; ++k)
    QDir().mkdir(dir + QStringLiteral("/content/") + QString::number(300000000 + k * 7));
  qlx::IndexStore::create((dir + QStringLiteral("/DOZevu.edb")).toStdString());
  QFile f(dir + QStringLiteral("/ZEZuroz.txt"));
  f.open(QIODevice::WriteOnly);
  f.write((dir + QStringLiteral("/content\r\nhttp://127.0.0.1:9/?id=\r\n")).toUtf8());
  f.close();
  qlx::WindowSet windows(dir);
  qlx::MainWindow& w = windows.mainWindow;
  w.setFinishWait(0);
  w.show();
  if (!w.startUp()) state.SkipWithError("start-up failed");
  auto* button = w.findChild<QPushButton*>(QStringLiteral("按钮_新建索引"));
  for (auto _ : state) {
    // The confirmation is answered OK as soon as it shows.
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&answer] {
      if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        answer.stop();
        box->button(QMessageBox::Ok)->click();
      }
    });
    answer.start(5);
    button->click();
    benchmark::DoNotOptimize(w.state().list.rowCount());
  }
  if (w.state().list.rowCount() != kRecords) state.SkipWithError("not every folder indexed");
  QDir(dir).removeRecursively();
}
BENCHMARK(BM_BuildNewIndexShowingProgress)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

}  // namespace

int main(int argc, char** argv) { return qlx::bench::runWindowBenchmarks(argc, argv); }
