// Filling PictureWindow from MainWindow with 76 marked MODs whose previews
// are 20,000 x 20,000 pixel JPEG images, with the real windows offscreen.
// The thumbnails must come from reduced-size decoding: a full decode would
// take 1.6 GB per picture.
//
//   build-dir/bench/picture_fill_gui_bench
//   QLX_BENCH_PREVIEW_PX=8000 for smaller previews.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "gui_bench_main.h"
#include "index/index_store.h"
#include "picture_bench.h"

namespace fs = std::filesystem;

namespace {

constexpr int kPreviews = 76;

int previewSide() {
  const char* env = std::getenv("QLX_BENCH_PREVIEW_PX");
  return env ? std::atoi(env) : 20000;
}

// A side x side picture of soft colour bands, like a large artwork, never
// held whole in memory.
bool writeHugeJpeg(const std::string& path, int side, int seed) {
  return qlx::bench::writeJpeg(path, side, side, 80, [&](int y, std::vector<JSAMPLE>& row) {
    for (int x = 0; x < side; ++x) {
      row[static_cast<size_t>(x) * 3] = static_cast<JSAMPLE>((x / 97 + seed * 40) & 0xFF);
      row[static_cast<size_t>(x) * 3 + 1] = static_cast<JSAMPLE>((y / 89) & 0xFF);
      row[static_cast<size_t>(x) * 3 + 2] = static_cast<JSAMPLE>(((x + y) / 151) & 0xFF);
    }
  });
}

struct Corpus {
  QString dir;
  int64_t previewBytes = 0;
  Corpus() {
    dir = QDir::tempPath() + QStringLiteral("/qlx-bench-pictures");
    QDir(dir).removeRecursively();
    QDir().mkpath(dir + QStringLiteral("/content"));
    const std::string content = (dir + QStringLiteral("/content")).toStdString();
    const std::string index = (dir + QStringLiteral("/DOZevu.edb")).toStdString();
    qlx::IndexStore::create(index);
    qlx::IndexStore store;
    store.open(index);
    // Four distinct pictures, each shared by 19 MODs through hard links.
    std::vector<std::string> originals;
    for (int s = 0; s < 4; ++s) {
      originals.push_back((fs::path(content) / ("source" + std::to_string(s) + ".jpg")).string());
      writeHugeJpeg(originals.back(), previewSide(), s);
    }
    previewBytes = static_cast<int64_t>(fs::file_size(originals[0]));
    for (int k = 1; k <= kPreviews; ++k) {
      const std::string id = std::to_string(300000000 + k);
      store.addRecord(k, id);
      fs::create_directories(fs::path(content) / id);
      fs::create_hard_link(originals[static_cast<size_t>(k % 4)],
                           fs::path(content) / id / (id + ".jpg"));
    }
    store.close();
    QFile f(dir + QStringLiteral("/ZEZuroz.txt"));
    f.open(QIODevice::WriteOnly);
    f.write((dir + QStringLiteral("/content\r\nhttp://127.0.0.1:9/?id=\r\n")).toUtf8());
  }
  ~Corpus() { QDir(dir).removeRecursively(); }
};

Corpus& corpus() {
  static Corpus c;
  return c;
}

// cold: every thumbnail decoded; warm: a refill with the same previews,
// served from the thumbnails kept for the run. Each fill is timed until its
// last thumbnail is shown; stall_ms is the longest time the window thread
// kept away from its events meanwhile (the decoding must not block it), the
// click's handler included (the first one makes the window);
// events_stall_ms the same while the thumbnails come in.
void fillWith76HugePreviews(benchmark::State& st, bool cold) {
  Corpus& c = corpus();
  qlx::MainWindow w(c.dir);
  w.setFinishWait(0);
  w.show();
  w.startUp();
  w.state().list.setAllMarked(true);
  qlx::PictureWindow::clearThumbnailCache();
  if (!cold) qlx::bench::fillAndShowAll(w);
  double stallMs = 0, eventsStallMs = 0;
  for (auto _ : st) {
    if (cold) qlx::PictureWindow::clearThumbnailCache();
    const qlx::bench::FillTimes t = qlx::bench::fillAndShowAll(w);
    stallMs = std::max(stallMs, t.stallMs);
    eventsStallMs = std::max(eventsStallMs, t.eventsStallMs);
  }
  const auto* grid = w.pictureWindow()->findChild<QListWidget*>(QStringLiteral("超级列表框1"));
  if (!grid || grid->count() != kPreviews) st.SkipWithError("not every preview became a thumbnail");
  st.counters["previews"] = kPreviews;
  st.counters["side_px"] = previewSide();
  st.counters["file_MB"] = static_cast<double>(c.previewBytes) / (1 << 20);
  st.counters["stall_ms"] = stallMs;
  st.counters["events_stall_ms"] = eventsStallMs;
}
void BM_FillPictureWindowWith76HugePreviews(benchmark::State& st) {
  fillWith76HugePreviews(st, true);
}
BENCHMARK(BM_FillPictureWindowWith76HugePreviews)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();

void BM_RefillPictureWindowWith76HugePreviews(benchmark::State& st) {
  fillWith76HugePreviews(st, false);
}
BENCHMARK(BM_RefillPictureWindowWith76HugePreviews)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();

}  // namespace

int main(int argc, char** argv) { return qlx::bench::runWindowBenchmarks(argc, argv); }
