// Loading a 50,000-record index into MainWindow's list, with the real window
// offscreen.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <filesystem>

#include "index/index_store.h"
#include "main_window.h"
#include "sample_index.h"

namespace {

constexpr int kRecords = 50000;

const QString& runDir() {
  static const QString dir = [] {
    const QString d = QDir::tempPath() + QStringLiteral("/qlx-bench-load");
    QDir(d).removeRecursively();
    QDir().mkpath(d + QStringLiteral("/content"));
    const std::string index = (d + QStringLiteral("/DOZevu.edb")).toStdString();
    qlx::IndexStore::create(index);
    qlx::fillSampleIndex(index, kRecords);
    QFile f(d + QStringLiteral("/ZEZuroz.txt"));
    f.open(QIODevice::WriteOnly);
    f.write((d + QStringLiteral("/content\r\nhttp://127.0.0.1:9/?id=\r\n")).toUtf8());
    return d;
  }();
  return dir;
}

void BM_StartUpWith50000Records(benchmark::State& state) {
  runDir();
  for (auto _ : state) {
    qlx::MainWindow w(runDir());
    w.show();
    if (!w.startUp()) state.SkipWithError("start-up failed");
    QApplication::processEvents();  // first paint of the list
    benchmark::DoNotOptimize(w.state().list.rowCount());
  }
}
BENCHMARK(BM_StartUpWith50000Records)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
