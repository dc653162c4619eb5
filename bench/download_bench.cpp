// Pages per second: the page download over the program's HTTP client against
// the local workshop, next to the curl program fetching the same addresses
// one after another in one process (it reuses its connection as well).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>

#include "app/main_state.h"
#include "index/index_store.h"
#include "platform/curl_http.h"
#include "platform/files.h"
#include "workshop/page_download.h"
#include "workshop_server_lib.h"
#include "quiet_port.h"

namespace fs = std::filesystem;

namespace {

constexpr int kPages = 1000;
constexpr size_t kPageBytes = 40000;  // about the size of a real item page

// Pages 1 .. kPages served from a folder under the temporary folder.
struct Workshop {
  fs::path root;
  std::unique_ptr<qlx::tools::WorkshopServer> server;
  Workshop() {
    root = fs::temp_directory_path() /
           ("qlx-download-bench-" + std::to_string(std::random_device{}()));
    fs::create_directories(root / "pages");
    std::string page = "<html>\r\n<title>Steam Workshop :: x</title>\r\n";
    while (page.size() < kPageBytes)
      page += "<div class=\"line\">some page text that fills the page</div>\r\n";
    for (int i = 1; i <= kPages; ++i)
      std::ofstream(root / "pages" / (std::to_string(i) + ".html"), std::ios::binary) << page;
    // Pages go out uncompressed: the server's own compression would cost
    // more than both clients together and hide the difference between them.
    server = std::make_unique<qlx::tools::WorkshopServer>(
        qlx::tools::WorkshopServerOptions{root.string(), "127.0.0.1", 0, 1000, false});
    server->start();
  }
  ~Workshop() {
    server->stop();
    std::error_code ec;
    fs::remove_all(root, ec);
  }
};

Workshop& workshop() {
  static Workshop w;
  return w;
}

void BM_DownloadPages(benchmark::State& state) {
  Workshop& w = workshop();
  const auto http = qlx::makeCurlHttpClient();
  for (auto _ : state) {
    state.PauseTiming();
    const fs::path run = w.root / "run";
    fs::remove_all(run);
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
    state.ResumeTiming();
    qlx::downloadPages(ctx);
    state.PauseTiming();
    if (s.log.find("\xC6\xE4\xD6\xD0") != std::string::npos)
      state.SkipWithError("some pages failed");
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kPages);
}
BENCHMARK(BM_DownloadPages)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_CurlProgramSequential(benchmark::State& state) {
  Workshop& w = workshop();
  const fs::path config = w.root / "curl.cfg";
  {
    std::ofstream out(config);
    for (int i = 1; i <= kPages; ++i)
      out << "url = \"" << w.server->pagePrefix() << i << "\"\noutput = \"/dev/null\"\n";
  }
  const std::string command = "curl -s -K '" + config.string() + "'";
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0) state.SkipWithError("curl failed");
  }
  state.SetItemsProcessed(state.iterations() * kPages);
}
BENCHMARK(BM_CurlProgramSequential)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
