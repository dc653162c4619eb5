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

// Four distinct pictures, each shared by 19 MODs through hard links.
struct Corpus {
  std::vector<std::string> originals;  // filled while the run folder is made
  qlx::bench::PictureRunFolder folder{
      QStringLiteral("qlx-bench-pictures"), kPreviews, 300000000,
      [this](int k, const std::string& path) {
        if (originals.empty()) {
          const fs::path content = fs::path(path).parent_path().parent_path();
          for (int s = 0; s < 4; ++s) {
            originals.push_back((content / ("source" + std::to_string(s) + ".jpg")).string());
            writeHugeJpeg(originals.back(), previewSide(), s);
          }
        }
        fs::create_hard_link(originals[static_cast<size_t>(k % 4)], path);
      }};
  const QString& dir = folder.dir;
  int64_t previewBytes = static_cast<int64_t>(fs::file_size(originals.at(0)));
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
  qlx::WindowSet windows(c.dir);
  qlx::MainWindow& w = windows.mainWindow;
  qlx::bench::startWithAllMarked(w);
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
