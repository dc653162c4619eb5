// Filling PictureWindow from MainWindow with 76 marked MODs whose previews
// are realistic 1920 x 1080 JPEG images (gradients under noise, quality 90,
// about 0.7 MB each), with the real windows offscreen, next to
// djpeg -scale 1/8 over the same files one after another, timed in the same
// run. Our time runs from the click until the last thumbnail is shown.
//
//   build-dir/bench/picture_preview_gui_bench
// Counters: djpeg_ms is the anchor's wall-clock time and ratio our time over
// it; cpu_ratio compares CPU times, steadier on a busy machine; stall_ms is
// the longest time the window thread kept away from its events: the click's
// handler (handler_ms) or a wake-up of the event loop while the thumbnails
// come in (events_stall_ms). Without
// djpeg (package libjpeg-turbo-progs) the anchor's counters are left out.
#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QListWidget>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "cpu_time.h"
#include "gui_bench_main.h"
#include "index/index_store.h"
#include "picture_bench.h"

namespace fs = std::filesystem;

namespace {

constexpr int kPreviews = 76;

struct Corpus {
  // Filled while the run folder is made, so declared before it.
  uint32_t seed = 12345;
  int64_t bytes = 0;
  std::vector<std::string> paths;
  qlx::bench::PictureRunFolder folder{
      QStringLiteral("qlx-bench-previews"), kPreviews, 310000000,
      [this](int k, const std::string& path) {
        // Each its own picture: gradients that differ by MOD, noise over them.
        qlx::bench::writeJpeg(path, 1920, 1080, 90, [&](int y, std::vector<JSAMPLE>& rgb) {
          for (int x = 0; x < 1920; ++x) {
            seed = seed * 1664525u + 1013904223u;
            const int n = static_cast<int>(seed >> 27) - 16;
            auto at = [&](int v) { return static_cast<JSAMPLE>(std::clamp(v + n, 0, 255)); };
            rgb[static_cast<size_t>(x) * 3] = at((x * 255 / 1920 + k * 37) % 256);
            rgb[static_cast<size_t>(x) * 3 + 1] = at((y * 255 / 1080 + k * 11) % 256);
            rgb[static_cast<size_t>(x) * 3 + 2] = at(((x + y) / 12 + k * 5) % 256);
          }
        });
        bytes += static_cast<int64_t>(fs::file_size(path));
        paths.push_back(path);
      }};
  const QString& dir = folder.dir;
  std::string list;  // the preview files, one a line, for the anchor
  bool haveDjpeg = false;
  Corpus() {
    list = (dir + QStringLiteral("/previews.txt")).toStdString();
    std::ofstream files(list);
    for (const std::string& path : paths) files << path << '\n';
    haveDjpeg = std::system("command -v djpeg > /dev/null 2>&1") == 0;
  }

  // djpeg -scale 1/8 over every preview, one after another; its wall-clock
  // and CPU milliseconds, or -1 when it fails.
  double djpeg(double& cpuMs) const {
    const std::string cmd =
        "while IFS= read -r f; do djpeg -scale 1/8 -outfile /dev/null \"$f\" "
        "|| exit 1; done < '" +
        list + "'";
    const double cpu0 = qlx::bench::childrenCpuMs();
    const auto t0 = std::chrono::steady_clock::now();
    if (std::system(cmd.c_str()) != 0) return -1;
    const auto t1 = std::chrono::steady_clock::now();
    cpuMs = qlx::bench::childrenCpuMs() - cpu0;
    return std::chrono::duration<double, std::milli>(t1 - t0).count();
  }
};

Corpus& corpus() {
  static Corpus c;
  return c;
}

// Every iteration makes all 76 thumbnails anew (none kept from before),
// then runs the anchor over the same files, outside the timing. PictureWindow
// is made before the timing by one fill; the iterations refill it.
void BM_PictureWindow76Previews1080p(benchmark::State& st) {
  Corpus& c = corpus();
  qlx::WindowSet windows(c.dir);
  qlx::MainWindow& w = windows.mainWindow;
  qlx::bench::startWithAllMarked(w);
  qlx::bench::fillAndShowAll(w);
  double ourMs = 0, ourCpuMs = 0, anchorMs = 0, anchorCpuMs = 0, stallMs = 0, handlerMs = 0,
         eventsStallMs = 0;
  bool anchored = c.haveDjpeg;
  for (auto _ : st) {
    qlx::PictureWindow::clearThumbnailCache();
    const double cpu0 = qlx::bench::processCpuMs();
    const qlx::bench::FillTimes t = qlx::bench::fillAndShowAll(w);
    ourCpuMs += qlx::bench::processCpuMs() - cpu0;
    ourMs += t.totalMs;
    stallMs = std::max(stallMs, t.stallMs);
    handlerMs = std::max(handlerMs, t.handlerMs);
    eventsStallMs = std::max(eventsStallMs, t.eventsStallMs);
    st.PauseTiming();
    if (anchored) {
      double cpu = 0;
      const double ms = c.djpeg(cpu);
      if (ms < 0) anchored = false;
      anchorMs += ms;
      anchorCpuMs += cpu;
    }
    st.ResumeTiming();
  }
  const auto* grid = w.pictureWindow()->findChild<QListWidget*>(QStringLiteral("超级列表框1"));
  if (!grid || grid->count() != kPreviews) st.SkipWithError("not every preview became a thumbnail");
  const double n = static_cast<double>(st.iterations());
  st.counters["previews"] = kPreviews;
  st.counters["file_MB"] = static_cast<double>(c.bytes) / kPreviews / (1 << 20);
  st.counters["stall_ms"] = stallMs;
  st.counters["handler_ms"] = handlerMs;
  st.counters["events_stall_ms"] = eventsStallMs;
  st.counters["cpu_ms"] = ourCpuMs / n;
  if (anchored) {
    st.counters["djpeg_ms"] = anchorMs / n;
    st.counters["djpeg_cpu_ms"] = anchorCpuMs / n;
    st.counters["ratio"] = ourMs / anchorMs;
    st.counters["cpu_ratio"] = ourCpuMs / anchorCpuMs;
  } else {
    st.SetLabel("djpeg not found: no anchor");
  }
}
BENCHMARK(BM_PictureWindow76Previews1080p)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10)
    ->UseRealTime();

}  // namespace

int main(int argc, char** argv) { return qlx::bench::runWindowBenchmarks(argc, argv); }
