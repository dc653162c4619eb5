// Every download loop gives the same results with one request in flight as
// with eight, for the same replies: logs, status texts, files and index.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>

#include "index/index_store.h"
#include "platform/clock.h"
#include "platform/curl_http.h"
#include "platform/files.h"
#include "support/fakes.h"
#include "support/scripted_http.h"
#include "windows/edit/refresh.h"
#include "windows/main/page_download.h"
#include "windows/main/previews.h"
#include "workshop_server_lib.h"

namespace qlx {
namespace {

namespace fs = std::filesystem;
using std::chrono::hours;

const std::string kPrefix = "http://w/?id=";
const std::string kLive = "<html>\r\n<script>\r\n\tvar session_id = \"1\";\r\n</script>\r\n";

std::string picture(size_t size, char fill) {
  std::string s = "\xFF\xD8\xFF\xE0";
  s.resize(size, fill);
  return s;
}

// What a run leaves behind.
struct Outcome {
  std::string mainLog, editLog;
  std::vector<std::string> statuses;         // as shown, repeats folded
  std::map<std::string, std::string> files;  // the run directory, path -> bytes
  std::vector<std::string> requested;        // sorted
};

// Forty MODs over a run directory: some gone, some without folder or
// preview address, some with stored pages (live or dead, with image links)
// and pictures 30 hours old; every address of MOD k answered the way k % 8
// says: a good reply, empty, 3 bytes, 404 with a body, a stall, a reset,
// 429 with Retry-After, 503.
struct Scenario : test::EditFixture {
  static constexpr int kMods = 40;
  test::ScriptedHttp http;
  TimePoint now = systemNow();
  std::vector<std::string> shown;

  explicit Scenario(int transfers) {
    ctx.http = &http;
    ctx.transfers = transfers;
    state.pagePrefix = kPrefix;
    port.state = &state;
    edit.now = [this] { return now; };
    editState.minHours = "24";
    editState.maxHours = "48";
    auto seen = [this](const std::string& s) {
      if (shown.empty() || shown.back() != s) shown.push_back(s);
    };
    port.onEvents = [this, seen] { seen("main:" + state.statusText); };
    editPort.onEvents = [this, seen] { seen("edit:" + editState.statusText); };

    std::vector<std::string> codes;
    for (int k = 1; k <= kMods; ++k) codes.push_back(std::to_string(k));
    addRecords(codes);
    IndexStore store;
    store.open(ctx.storePath());
    for (int k = 1; k <= kMods; ++k) {
      const std::string c = std::to_string(k);
      editState.list.appendRow({c, c});
      editState.list.setMarked(k - 1, true);
      store.goTo(k);
      if (k % 11 == 10) store.writeField(field::kGone, true);
      if (k % 9 != 8) store.writeField(field::kImageUrl, "http://img/" + c + "/");
      if (k % 13 == 12) continue;  // no folder
      fs::create_directories(dir.path() / c);
      const std::string links = "<a href=\"http://images.example/ugc/" + c +
                                "/A/\">\r\n<a href=\"http://images.example/ugc/" + c + "/B/\">\r\n";
      if (k % 3 == 0) put(c, ".info.txt", kLive + links + "old " + c);
      else if (k % 7 == 6) put(c, ".info.txt", "<html>gone " + c + "</html>\r\n" + links);
      if (k % 4 == 0) put(c, ".jpg", picture(3000, 'o'));
      answer(k);
    }
    store.close();
  }

  void put(const std::string& code, const std::string& suffix, const std::string& bytes) {
    dir.write(code + "/" + code + suffix, bytes);
    setLastWriteTime(ctx.modFile(code, suffix), now - hours(30));
  }

  void reply(int kind, const std::string& url, const std::string& good) {
    switch (kind) {
      case 0: http.replies[url] = good; break;
      case 1: http.replies[url] = ""; break;
      case 2: http.replies[url] = "abc"; break;
      case 3:
        http.replies[url] = "<html>404 Not Found</html>";
        http.statuses[url] = 404;
        break;
      case 4:
        http.replies[url] = good;
        http.stalls.insert(url);
        break;
      case 5: break;  // reset: no reply
      case 6:
        http.replies[url] = "<html>429</html>";
        http.statuses[url] = 429;
        http.retryAfterMs[url] = 3;
        break;
      case 7:
        http.replies[url] = kLive + "503";
        http.statuses[url] = 503;
        break;
    }
  }

  void answer(int k) {
    const std::string c = std::to_string(k);
    const int kind = k % 8;
    reply(kind, kPrefix + c, kLive + "new " + c);
    const std::string img = "http://img/" + c + "/";
    reply(kind, img + "637x358.resizedimage", picture(5000 + k, 'a'));
    reply(k % 2 ? 0 : kind, img + "512x0.resizedimage", picture(800 + k, 'b'));
    reply(k % 5 ? kind : 0, img, picture(1500 + k, 'c'));
    reply(kind, "http://images.example/ugc/" + c + "/A/", picture(20000 + k, 'd'));
    reply(k % 3 ? kind : 0, "http://images.example/ugc/" + c + "/B/", picture(2000 + k, 'e'));
  }

  Outcome outcome() const {
    Outcome o{state.log, editState.log, shown, {}, http.requested};
    for (const auto& e : fs::recursive_directory_iterator(dir.path())) {
      if (!e.is_regular_file()) continue;
      std::string bytes;
      readFile(fromNativePath(e.path()), bytes);
      o.files[fs::relative(e.path(), dir.path()).string()] = bytes;
    }
    std::sort(o.requested.begin(), o.requested.end());
    return o;
  }
};

struct Operation {
  const char* name;
  void (*run)(Scenario&);
};

const Operation kOperations[] = {
    {"page download", [](Scenario& s) { downloadPages(s.ctx); }},
    {"preview download", [](Scenario& s) { downloadPreviews(s.ctx); }},
    {"page refresh", [](Scenario& s) { updatePages(s.edit); }},
    {"preview refresh", [](Scenario& s) { updatePreviews(s.edit); }},
    {"full images", [](Scenario& s) { downloadFullImages(s.edit); }},
};

void expectNoPartialFiles(const Scenario& s, const char* what) {
  for (const auto& e : fs::recursive_directory_iterator(s.dir.path())) {
    const std::string name = e.path().filename().string();
    EXPECT_EQ(name.find(".part"), std::string::npos) << what << ": " << name;
    EXPECT_FALSE(isTemporaryName(name)) << what << ": " << name;
  }
}

TEST(InFlight, EightAtOnceGiveWhatOneAtATimeGives) {
  for (const Operation& op : kOperations) {
    Scenario one(1), eight(8);
    eight.http.idleCallsPerRequest = one.http.idleCallsPerRequest = 1;
    op.run(one);
    op.run(eight);
    EXPECT_EQ(eight.http.peakInFlight, 8u) << op.name;
    EXPECT_EQ(one.http.peakInFlight, 1u) << op.name;
    const Outcome a = one.outcome(), b = eight.outcome();
    EXPECT_EQ(a.mainLog, b.mainLog) << op.name;
    EXPECT_EQ(a.editLog, b.editLog) << op.name;
    EXPECT_EQ(a.statuses, b.statuses) << op.name;
    EXPECT_TRUE(a.files == b.files) << op.name;
    EXPECT_EQ(a.requested, b.requested) << op.name;
    // Something was fetched, stored and failed.
    EXPECT_GT(a.requested.size(), 20u) << op.name;
    EXPECT_NE((a.mainLog + a.editLog).find(test::G("失败")), std::string::npos) << op.name;
    expectNoPartialFiles(eight, op.name);
  }
}

TEST(InFlight, AStopInTheMiddleLeavesWhatOneAtATimeLeaves) {
  for (const Operation& op : kOperations) {
    Outcome results[2];
    int r = 0;
    for (const int transfers : {1, 8}) {
      Scenario s(transfers);
      // The user closes the window once the status names MOD 20 or a later
      // one, m: the loop stops before the next item. (Only at the pause
      // between items: events processed while waiting for the network come
      // at other moments with other numbers in flight.)
      const std::string folder = test::G("目录名：");
      int m = 0;
      auto stopAt = [&](const std::string& status, bool& stop) {
        const size_t at = status.find(folder);
        if (at == std::string::npos || stop) return;
        const int mod = std::atoi(status.c_str() + at + folder.size());
        if (mod >= 20) {
          m = mod;
          stop = true;
        }
      };
      s.port.onEvents = [&] {
        if (s.port.lastWaitMs == 1) stopAt(s.state.statusText, s.state.stopRequested);
      };
      s.editPort.onEvents = [&] {
        if (s.editPort.lastWaitMs == 1) stopAt(s.editState.statusText, s.editState.stopRequested);
      };
      op.run(s);
      ASSERT_GE(m, 20) << op.name;
      expectNoPartialFiles(s, op.name);
      results[r] = s.outcome();
      // Nothing was done for the MODs after m: their folders are as they were.
      const Outcome untouched = Scenario(transfers).outcome();
      auto after = [m](const std::map<std::string, std::string>& files) {
        std::map<std::string, std::string> later;
        for (const auto& [path, bytes] : files)
          if (path.find('/') != std::string::npos && std::atoi(path.c_str()) > m)
            later[path] = bytes;
        return later;
      };
      EXPECT_TRUE(after(results[r].files) == after(untouched.files)) << op.name << " " << transfers;
      ++r;
    }
    EXPECT_EQ(results[0].mainLog, results[1].mainLog) << op.name;
    EXPECT_EQ(results[0].editLog, results[1].editLog) << op.name;
    EXPECT_TRUE(results[0].files == results[1].files) << op.name;
  }
}

// Page downloads against the local workshop with a server as strict as
// the options say; every page is "<html>page k</html>".
struct LocalRun {
  test::TempDir root;
  std::unique_ptr<tools::WorkshopServer> server;
  std::unique_ptr<HttpClient> http = makeCurlHttpClient();
  test::MainFixture f;

  LocalRun(int pages, tools::WorkshopServerOptions options, int transfers) {
    std::vector<std::string> codes;
    for (int k = 1; k <= pages; ++k) {
      codes.push_back(std::to_string(k));
      root.write("pages/" + codes.back() + ".html", "<html>page " + codes.back() + "</html>");
      fs::create_directories(f.dir.path() / codes.back());
    }
    options.root = root.str();
    server = std::make_unique<tools::WorkshopServer>(options);
    if (!server->start()) return;
    f.addRecords(codes);
    f.ctx.http = http.get();
    f.ctx.transfers = transfers;
    f.state.pagePrefix = server->pagePrefix();
    downloadPages(f.ctx);
  }
  int stored() const {
    int n = 0;
    for (const auto& e : fs::recursive_directory_iterator(f.dir.path()))
      n += e.path().filename().string().ends_with(".info.txt");
    return n;
  }
  // The number after "其中下载失败", 0 when there is no failure list.
  int listed() const {
    const std::string head = test::G("其中下载失败");
    const size_t at = f.state.log.find(head);
    return at == std::string::npos ? 0 : std::atoi(f.state.log.c_str() + at + head.size());
  }
};

TEST(InFlight, AgainstASlowLocalWorkshop) {
  tools::WorkshopServerOptions options;
  options.latencyMs = 30;
  LocalRun one(24, options, 1), eight(24, options, 8);
  ASSERT_TRUE(one.server->port() && eight.server->port());
  EXPECT_EQ(one.f.state.log, eight.f.state.log);
  EXPECT_EQ(eight.stored(), 24);
  EXPECT_EQ(one.server->peakConcurrent(), 1);
  EXPECT_GE(eight.server->peakConcurrent(), 4);
  EXPECT_LE(eight.server->peakConcurrent(), 8);
  EXPECT_LE(eight.server->connectionCount(), 8);
  EXPECT_EQ(eight.server->requestCount(), 24);
}

TEST(InFlight, AnOverloadedOrRefusingLocalWorkshopIsNotHammered) {
  {
    // More than two requests at once get 429 and Retry-After: 1.
    tools::WorkshopServerOptions options;
    options.latencyMs = 20;
    options.tooManyAbove = 2;
    LocalRun run(30, options, 8);
    const int refused = run.server->tooManyCount();
    EXPECT_GT(refused, 0);
    // Once told, the loop keeps to what the server takes: the first eight
    // at once and at most one more round of four.
    EXPECT_LE(refused, 8);
    EXPECT_EQ(run.server->requestCount(), 30 - refused);  // 429s are not counted as served
    EXPECT_EQ(run.listed(), refused);
    EXPECT_EQ(run.stored(), 30 - refused);
  }
  {
    // Connections beyond three are dropped at their first request.
    tools::WorkshopServerOptions options;
    options.latencyMs = 20;
    options.maxConnections = 3;
    LocalRun run(30, options, 8);
    const int dropped = run.server->droppedConnections();
    EXPECT_GT(dropped, 0);
    EXPECT_LE(dropped, 8);
    EXPECT_EQ(run.listed(), dropped);
    EXPECT_EQ(run.stored(), 30 - dropped);
  }
}

}  // namespace
}  // namespace qlx
