// Item details for 50,000 MODs from the workshop's interface (100 ids per
// request) beside the page way (one page per MOD) for the first 1,000 of the
// same MODs, in the same run, against the local workshop answering every
// request after 50 ms. Both report items per second; the page way's time for
// all 50,000 is that rate's projection (a real run would take about 45
// minutes).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>

#include "index/index_store.h"
#include "platform/codepage.h"
#include "platform/curl_http.h"
#include "quiet_port.h"
#include "windows/common/main_state.h"
#include "windows/common/webapi_update.h"
#include "windows/main/page_download.h"
#include "workshop_server_lib.h"

namespace fs = std::filesystem;

namespace {

constexpr int kItems = 50000;
constexpr int kPageItems = 1000;
constexpr int kLatencyMs = 50;

std::string code(int i) { return std::to_string(2000000000LL + i); }

struct Workshop {
  fs::path root;
  std::unique_ptr<qlx::tools::WorkshopServer> server;
  Workshop() {
    root =
        fs::temp_directory_path() / ("qlx-webapi-bench-" + std::to_string(std::random_device{}()));
    fs::create_directories(root / "pages");
    // A page of about the size of a real item page, for the first MODs.
    std::string page =
        "<html>\r\n<title>Steam Workshop :: x</title>\r\n<script>var session_id = \"1\";</script>\r\n";
    while (page.size() < 40000)
      page += "<div class=\"line\">some page text that fills the page</div>\r\n";
    for (int i = 1; i <= kPageItems; ++i)
      std::ofstream(root / "pages" / (code(i) + ".html"), std::ios::binary) << page;
    server = std::make_unique<qlx::tools::WorkshopServer>(
        qlx::tools::WorkshopServerOptions{root.string(), "127.0.0.1", 0, 1000, false, kLatencyMs});
    server->start();
    // Details of realistic size: a description of about 1.5 KB, tags, a preview.
    std::string description;
    while (description.size() < 1500)
      description += "[b]Features[/b]\\n[list][*]a line of the description[/list]\\n";
    for (int i = 1; i <= kItems; ++i) {
      const std::string c = code(i);
      server->setApiItem(
          R"({"publishedfileid":")" + c +
          R"(","result":1,"creator":"76561198000000000",)"
          R"("creator_app_id":255710,"consumer_app_id":255710,"file_size":"123456",)"
          R"("preview_url":"https://images.steamusercontent.com/ugc/1234567890/ABCDEF0123456789/",)"
          R"("title":"Item )" +
          c + R"( 名称","description":")" + description +
          R"(","time_created":1500000000,"time_updated":1600000000,"visibility":0,"banned":0,)"
          R"("tags":[{"tag":"Mod"},{"tag":"Building"},{"tag":"Road"}]})");
    }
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

// A run directory with an index of the first n MODs, their folders, and
// the settings file naming the local interface.
struct Run {
  fs::path dir;
  qlx::MainState state;
  qlx::bench::QuietPort port;
  std::unique_ptr<qlx::HttpClient> http = qlx::makeCurlHttpClient();
  std::unique_ptr<qlx::MainContext> ctx;

  Run(Workshop& w, const std::string& name, int n) {
    dir = w.root / name;
    fs::remove_all(dir);
    fs::create_directories(dir / "content");
    const std::string store = (dir / "DOZevu.edb").string();
    qlx::IndexStore::create(store);
    qlx::IndexStore s;
    s.open(store);
    for (int i = 1; i <= n; ++i) {
      s.addRecord(i, code(i));
      fs::create_directories(dir / "content" / code(i));
      state.list.appendRow({std::to_string(i), code(i)});
    }
    s.close();
    std::ofstream(dir / "qinglanxia.ini")
        << "[webapi]\r\naddress=" << w.server->webApiAddress() << "\r\n";
    state.progress = false;
    state.contentFolder = (dir / "content").string();
    state.pagePrefix = w.server->pagePrefix();
    ctx = std::make_unique<qlx::MainContext>(
        qlx::MainContext{state, port, dir.string(), http.get(), 0});
  }
};

void BM_WebApiDetailsOf50000(benchmark::State& st) {
  Workshop& w = workshop();
  for (auto _ : st) {
    st.PauseTiming();
    Run run(w, "webapi", kItems);
    st.ResumeTiming();
    qlx::updateFromWebApi(run.ctx->listWindow());  // none marked: every row, after the question
    st.PauseTiming();
    if (run.state.log.find(qlx::gbk("共请求50000个，更新50000个")) == std::string::npos)
      st.SkipWithError("not every item was updated");
    st.ResumeTiming();
  }
  st.SetItemsProcessed(st.iterations() * kItems);
}
BENCHMARK(BM_WebApiDetailsOf50000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_PageWayFirst1000Of50000(benchmark::State& st) {
  Workshop& w = workshop();
  double seconds = 0;
  for (auto _ : st) {
    st.PauseTiming();
    Run run(w, "pages", kPageItems);
    st.ResumeTiming();
    const auto start = std::chrono::steady_clock::now();
    qlx::downloadPages(*run.ctx);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    st.PauseTiming();
    if (run.state.log.find("\xC6\xE4\xD6\xD0") != std::string::npos)
      st.SkipWithError("some pages failed");
    st.ResumeTiming();
  }
  st.SetItemsProcessed(st.iterations() * kPageItems);
  st.counters["projected_s_for_50000"] =
      seconds / static_cast<double>(st.iterations()) * (kItems / kPageItems);
}
BENCHMARK(BM_PageWayFirst1000Of50000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
