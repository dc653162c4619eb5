// Pages per second: the page download over the program's HTTP client against
// the local workshop, with 1 and with 8 requests in flight, next to the curl
// program fetching the same addresses one after another in one process (it
// reuses its connection as well), and to the same fetches over the program's
// client with nothing written. The same against a workshop that answers
// each request 50 ms late, next to curl with 8 transfers in parallel. And
// the page refresh of 10,000 marked MODs of which 100 are old enough, next
// to the 100 downloads alone.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <unistd.h>

#include "index/index_store.h"
#include "platform/clock.h"
#include "platform/codepage.h"
#include "platform/curl_http.h"
#include "platform/files.h"
#include "quiet_port.h"
#include "windows/common/main_state.h"
#include "windows/edit/refresh.h"
#include "windows/main/page_download.h"
#include "workshop_server_lib.h"

namespace fs = std::filesystem;

namespace {

constexpr int kPages = 1000;
constexpr size_t kPageBytes = 40000;  // about the size of a real item page

// Pages 1 .. kPages served from a folder under the temporary folder, each
// reply latencyMs late.
struct Workshop {
  fs::path root;
  std::unique_ptr<qlx::tools::WorkshopServer> server;
  explicit Workshop(int latencyMs) {
    root = fs::temp_directory_path() /
           ("qlx-download-bench-" + std::to_string(std::random_device{}()));
    fs::create_directories(root / "pages");
    std::string page =
        "<html>\r\n<title>Steam Workshop :: x</title>\r\n<script>var session_id = \"1\";</script>\r\n";
    while (page.size() < kPageBytes)
      page += "<div class=\"line\">some page text that fills the page</div>\r\n";
    for (int i = 1; i <= kPages; ++i)
      std::ofstream(root / "pages" / (std::to_string(i) + ".html"), std::ios::binary) << page;
    // Pages go out uncompressed: the server's own compression would cost
    // more than both clients together and hide the difference between them.
    // The served pages stand for a server's far away: they are on the disk
    // before any timing, so that no sync of the downloads writes them.
    ::sync();
    qlx::tools::WorkshopServerOptions options{root.string(), "127.0.0.1", 0, 1000, false};
    options.latencyMs = latencyMs;
    server = std::make_unique<qlx::tools::WorkshopServer>(options);
    server->start();
  }
  ~Workshop() {
    server->stop();
    std::error_code ec;
    fs::remove_all(root, ec);
  }
};

Workshop& workshop(int latencyMs = 0) {
  static std::map<int, std::unique_ptr<Workshop>> workshops;
  auto& w = workshops[latencyMs];
  if (!w) w = std::make_unique<Workshop>(latencyMs);
  return *w;
}

// The page download of kPages MODs into a fresh run directory, with
// state.range(0) requests in flight. Settled: the disk is as quiet as a
// user's before a download. The set-up's own writes (the index, the MOD
// folders) are on the disk before the timing starts, so that the download's
// syncs do not write them; and each run has a folder of its own, all removed
// once the timing is over, so that the download does not share the disk
// with the removal of the last run's 40 MB of pages.
void downloadPagesFrom(benchmark::State& state, Workshop& w, bool settled = false) {
  const auto http = qlx::makeCurlHttpClient();
  std::vector<fs::path> runs;
  for (auto _ : state) {
    state.PauseTiming();
    const fs::path run =
        settled ? w.root / ("run-settled-" + std::to_string(runs.size())) : w.root / "run";
    fs::remove_all(run);
    runs.push_back(run);
    fs::create_directories(run / "content");
    qlx::IndexStore::create((run / "DOZevu.edb").string());
    {
      qlx::IndexStore store;
      store.open((run / "DOZevu.edb").string());
      for (int i = 1; i <= kPages; ++i) {
        store.addRecord(i, std::to_string(i));
        fs::create_directories(run / "content" / std::to_string(i));
      }
      store.close();
    }
    qlx::MainState s;
    s.progress = false;
    s.contentFolder = (run / "content").string();
    s.pagePrefix = w.server->pagePrefix();
    qlx::bench::QuietPort port;
    qlx::MainContext ctx{s, port, run.string(), http.get(), 0};
    ctx.transfers = static_cast<int>(state.range(0));
    if (settled) ::sync();
    state.ResumeTiming();
    qlx::downloadPages(ctx);
    state.PauseTiming();
    if (s.log.find("\xC6\xE4\xD6\xD0") != std::string::npos)
      state.SkipWithError("some pages failed");
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kPages);
  if (settled)
    for (const fs::path& run : runs) fs::remove_all(run);
}

void BM_DownloadPages(benchmark::State& state) { downloadPagesFrom(state, workshop()); }
BENCHMARK(BM_DownloadPages)
    ->ArgName("inFlight")
    ->Arg(1)
    ->Arg(8)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

// The same addresses fetched one after another over the program's HTTP
// client with nothing written: what the page download spends on the network.
void BM_FetchPagesOnly(benchmark::State& state) {
  Workshop& w = workshop();
  const auto http = qlx::makeCurlHttpClient();
  std::vector<std::string> addresses;
  for (int i = 1; i <= kPages; ++i) addresses.push_back(w.server->pagePrefix() + std::to_string(i));
  std::vector<std::pair<uint64_t, qlx::HttpReply>> done;
  for (auto _ : state) {
    const auto batch = http->startBatch(1);
    for (uint64_t i = 0; i < addresses.size(); ++i) {
      batch->start(i, addresses[i]);
      done.clear();
      while (done.empty()) batch->wait(done, 100, {});
      if (done[0].second.body.size() < kPageBytes) state.SkipWithError("short page");
      batch->reuse(std::move(done[0].second.body));
    }
  }
  state.SetItemsProcessed(state.iterations() * kPages);
}
BENCHMARK(BM_FetchPagesOnly)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_DownloadPagesSettled(benchmark::State& state) {
  downloadPagesFrom(state, workshop(), true);
}
BENCHMARK(BM_DownloadPagesSettled)
    ->ArgName("inFlight")
    ->Arg(1)
    ->Arg(8)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

void BM_DownloadPagesLatency50ms(benchmark::State& state) {
  downloadPagesFrom(state, workshop(50));
}
BENCHMARK(BM_DownloadPagesLatency50ms)
    ->ArgName("inFlight")
    ->Arg(8)
    ->Arg(1)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The curl program over the same addresses: one after another, or with up
// to state.range(0) transfers in parallel.
void curlProgram(benchmark::State& state, Workshop& w, int parallel) {
  const fs::path config = w.root / "curl.cfg";
  {
    std::ofstream out(config);
    for (int i = 1; i <= kPages; ++i)
      out << "url = \"" << w.server->pagePrefix() << i << "\"\noutput = \"/dev/null\"\n";
  }
  const std::string command =
      "curl -s " +
      (parallel > 1 ? "--parallel --parallel-max " + std::to_string(parallel) + " "
                    : std::string()) +
      "-K '" + config.string() + "'";
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0) state.SkipWithError("curl failed");
  }
  state.SetItemsProcessed(state.iterations() * kPages);
}

void BM_CurlProgramParallel8Latency50ms(benchmark::State& state) {
  curlProgram(state, workshop(50), 8);
}
BENCHMARK(BM_CurlProgramParallel8Latency50ms)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

void BM_CurlProgramSequential(benchmark::State& state) { curlProgram(state, workshop(), 1); }
BENCHMARK(BM_CurlProgramSequential)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// 10,000 marked MODs with stored pages; every hundredth is 30 hours old and
// in the window of 24 to 48 hours, the others an hour old.
constexpr int kMarked = 10000;

struct RefreshRun {
  fs::path run;
  qlx::MainState main;
  qlx::bench::QuietPort port;
  std::unique_ptr<qlx::HttpClient> http = qlx::makeCurlHttpClient();
  std::unique_ptr<qlx::MainContext> ctx;
  qlx::EditState edit;
  qlx::bench::QuietEditPort editPort;
  std::unique_ptr<qlx::EditContext> ectx;

  explicit RefreshRun(Workshop& w) {
    run = w.root / "refresh";
    fs::create_directories(run / "content");
    std::string page = "<html>\r\n<script>var session_id = \"1\";</script>\r\n";
    while (page.size() < kPageBytes)
      page += "<div class=\"line\">some page text that fills the page</div>\r\n";
    const auto now = qlx::systemNow();
    for (int i = 1; i <= kMarked; ++i) {
      const std::string c = std::to_string(i);
      fs::create_directories(run / "content" / c);
      const std::string file = (run / "content" / c / (c + ".info.txt")).string();
      std::ofstream(file, std::ios::binary) << page;
      qlx::setLastWriteTime(file, now - std::chrono::hours(i % 100 == 0 ? 30 : 1));
      if (i % 100 == 0)
        std::ofstream(w.root / "pages" / (c + ".html"), std::ios::binary) << page + "fresh";
      edit.list.appendRow({c, c});
      edit.list.setMarked(i - 1, true);
    }
    main.contentFolder = (run / "content").string();
    main.pagePrefix = w.server->pagePrefix();
    ctx = std::make_unique<qlx::MainContext>(
        qlx::MainContext{main, port, run.string(), http.get(), 0});
    edit.progress = false;
    edit.minHours = "24";
    edit.maxHours = "48";
    ectx = std::make_unique<qlx::EditContext>(qlx::EditContext{edit, editPort, *ctx});
  }
  // The hundred old pages are old again.
  void age() {
    const auto now = qlx::systemNow();
    for (int i = 100; i <= kMarked; i += 100) {
      const std::string c = std::to_string(i);
      qlx::setLastWriteTime((run / "content" / c / (c + ".info.txt")).string(),
                            now - std::chrono::hours(30));
    }
  }
};

void BM_UpdatePagesOf10000MarkedWith100Old(benchmark::State& state) {
  Workshop& w = workshop();
  RefreshRun r(w);
  for (auto _ : state) {
    state.PauseTiming();
    r.age();
    r.edit.log.clear();
    state.ResumeTiming();
    qlx::updatePages(*r.ectx);
    state.PauseTiming();
    if (r.edit.log.find(qlx::gbk("共下载文档100个")) == std::string::npos)
      state.SkipWithError("not 100 pages");
    state.ResumeTiming();
  }
}
BENCHMARK(BM_UpdatePagesOf10000MarkedWith100Old)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);

// The walk alone: no page is old enough.
void BM_UpdatePagesOf10000MarkedNoneOld(benchmark::State& state) {
  Workshop& w = workshop();
  RefreshRun r(w);
  r.edit.minHours = "100";
  r.edit.maxHours = "200";
  for (auto _ : state) qlx::updatePages(*r.ectx);
}
BENCHMARK(BM_UpdatePagesOf10000MarkedNoneOld)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);

void BM_The100DownloadsAlone(benchmark::State& state) {
  Workshop& w = workshop();
  RefreshRun r(w);  // the same pages on the server
  const auto http = qlx::makeCurlHttpClient();
  std::string body;
  for (auto _ : state) {
    for (int i = 100; i <= kMarked; i += 100)
      http->get(w.server->pagePrefix() + std::to_string(i), body);
  }
}
BENCHMARK(BM_The100DownloadsAlone)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
