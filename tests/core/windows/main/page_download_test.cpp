/*
 * Tests downloadPages against a scripted HTTP fake and against a local workshop server reached
 * through the curl client. PageFixture points the context at the fake client and the page prefix,
 * makes MOD folders, flags index records as gone on disk and reads stored pages back. Each test
 * adds index records, scripts replies or statuses, runs downloadPages, and then checks several
 * things: which addresses were requested, which ".info.txt" pages exist, the log and status text,
 * and the calls the fake port recorded.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "index/index_store.h"
#include "platform/curl_http.h"
#include "platform/files.h"
#include "support/fakes.h"
#include "support/scripted_http.h"
#include "windows/main/page_download.h"
#include "workshop_server_lib.h"

namespace qlx {
namespace {

namespace fs = std::filesystem;
using test::G;

const std::string kPrefix = "http://w/?id=";

struct PageFixture : test::MainFixture {
  test::ScriptedHttp http;
  PageFixture() {
    // Every test starts with the scripted fake as the client; tests that need no client or the
    // real one overwrite ctx.http afterwards.
    ctx.http = &http;
    state.pagePrefix = kPrefix;
    // Gives the fake port the same state object that downloadPages writes its status into.
    port.state = &state;
  }
  void makeFolders(const std::vector<std::string>& codes) {
    for (const auto& c : codes) fs::create_directories(nativePath(ctx.modFolder(c)));
  }
  // Opens the index file, moves to the 1-based record number, sets its gone flag and closes again,
  // so downloadPages reads the flag from disk; markGone(2) marks the second record added.
  void markGone(int record) {
    IndexStore store;
    store.open(ctx.storePath());
    store.goTo(record);
    store.writeField(field::kGone, true);
    store.close();
  }
  // The page of a MOD is stored as a ".info.txt" file under that MOD's folder.
  std::string page(const std::string& code) { return ctx.modFile(code, ".info.txt"); }
  std::string read(const std::string& path) {
    std::string s;
    readFile(path, s);
    return s;
  }
  // Counts how often the port was asked to pump window events, out of all the calls it recorded.
  long events() const { return std::count(port.calls.begin(), port.calls.end(), "events"); }
};

// Statuses 200, 404 and 410 keep the body as the page; 429 and every 5xx status leave no file and
// count as one failure.
TEST(DownloadPages, AnOverloadedServersReplyIsNeverStoredAsThePage) {
  const std::pair<long, bool> cases[] = {{200, true},  {404, true},  {410, true}, {429, false},
                                         {500, false}, {503, false}, {599, false}};
  for (const auto& [status, stored] : cases) {
    PageFixture f;
    f.addRecords({"100"});
    f.makeFolders({"100"});
    f.http.replies[kPrefix + "100"] = "<html>a page of some kind</html>";
    f.http.statuses[kPrefix + "100"] = status;
    downloadPages(f.ctx);
    EXPECT_EQ(fileExists(f.page("100")), stored) << status;
    // The failure line is in the log exactly when the page was not stored.
    EXPECT_EQ(f.state.log.find(G("其中下载失败1个")) != std::string::npos, !stored) << status;
  }
}

TEST(DownloadPages, FetchesMissingPagesAndListsEveryFailure) {
  PageFixture f;
  f.addRecords({"100", "200", "300", "400", "500", "600", "700", "800"});
  // Record "700" gets no folder, and record "800" gets a plain file where its folder would be.
  f.makeFolders({"100", "200", "300", "400", "500", "600"});
  f.dir.write("800", "a file where the MOD folder should be");
  // Record 2 is "200", so that MOD is gone and is never requested.
  f.markGone(2);
  f.dir.write("300/300.info.txt", "kept page");
  // The reply for "500" has 3 bytes and counts as a failure, while 4 bytes for "600" is kept as a
  // page. Of the six requests, only "100" and "600" end up stored.
  f.http.replies = {{kPrefix + "100", "<html>page 100</html>"},
                    {kPrefix + "200", "<html>page 200</html>"},
                    {kPrefix + "300", "<html>new 300</html>"},
                    // 400: the request fails
                    {kPrefix + "500", "abc"},
                    {kPrefix + "600", "abcd"},
                    {kPrefix + "700", "<html>page 700</html>"},
                    {kPrefix + "800", "<html>page 800</html>"}};

  downloadPages(f.ctx);

  // Gone MODs and pages already stored are not asked for.
  EXPECT_EQ(f.http.requested,
            (std::vector<std::string>{kPrefix + "100", kPrefix + "400", kPrefix + "500",
                                      kPrefix + "600", kPrefix + "700", kPrefix + "800"}));
  EXPECT_EQ(f.read(f.page("100")), "<html>page 100</html>");
  EXPECT_EQ(f.read(f.page("300")), "kept page");
  EXPECT_EQ(f.read(f.page("600")), "abcd");  // 4 bytes is a page
  EXPECT_FALSE(fileExists(f.page("200")));
  EXPECT_FALSE(fileExists(f.page("400")));
  EXPECT_FALSE(fileExists(f.page("500")));
  EXPECT_FALSE(fileExists(f.page("700")));
  EXPECT_FALSE(fs::exists(f.dir.path() / "700"));  // no folder is made for a missing MOD
  // No temporary file is left anywhere.
  for (const auto& e : fs::recursive_directory_iterator(f.dir.path())) {
    EXPECT_EQ(e.path().string().find(".part"), std::string::npos) << e.path();
    EXPECT_FALSE(isTemporaryName(e.path().filename().string())) << e.path();
  }

  // The total counts the six requests. The failures are listed twice, joined by a full-width
  // comma: first by record number (4, 5, 7, 8) and then by code.
  EXPECT_EQ(
      f.state.log,
      G("\r\n\r\n下载网页文档完成，共下载文档6个"
        "\r\n\r\n其中下载失败4个，序号是：\r\n4，5，7，8\r\n\r\n编码是：\r\n400，500，700，800"));
  EXPECT_EQ(f.state.statusText, G("下载网页文档完成，共下载文档6个"));
  EXPECT_FALSE(f.state.statusVisible);
  // A single confirmation is asked before the walk, and its text starts with six spaces.
  EXPECT_EQ(f.port.confirms.size(), 1u);
  EXPECT_EQ(f.port.confirms[0].substr(0, 6), "      ");
  // The window is locked before any other port call and unlocked after the last one.
  EXPECT_EQ(f.port.calls.front(), "lock");
  EXPECT_EQ(f.port.calls.back(), "unlock");
  // Each item's status is in place before the next item pumps events.
  EXPECT_NE(std::find(f.port.statusSeen.begin(), f.port.statusSeen.end(),
                      G("正在下载网页文档，序号：5，目录名：500")),
            f.port.statusSeen.end());
}

// A walk over more records than are read from the index at once looks at
// each record once, in order: the gone ones and those with a page skipped,
// a MOD listed twice asked for once.
TEST(DownloadPages, AWalkOverManyRecordsLooksAtEachOnce) {
  PageFixture f;
  constexpr int kMods = 300;
  std::vector<std::string> codes;
  // Record 261 reuses code "129". By the time it is reached, 129's page already exists, so the
  // duplicate is skipped.
  for (int k = 1; k <= kMods; ++k) codes.push_back(k == 261 ? "129" : std::to_string(k));
  f.addRecords(codes);
  f.makeFolders(codes);
  IndexStore store;
  store.open(f.ctx.storePath());
  std::vector<std::string> wanted;
  int fetched = 0;
  for (int k = 1; k <= kMods; ++k) {
    const std::string& c = codes[static_cast<size_t>(k - 1)];
    f.http.replies[kPrefix + c] = "<html>page " + c + "</html>";
    // Multiples of 7 are gone, other multiples of 5 already have a page, and every remaining
    // record except 261 is fetched. That gives 300 − 42 − (60 − 8) − 1 = 205 requests, in record
    // order.
    if (k % 7 == 0) {
      store.goTo(k);
      store.writeField(field::kGone, true);
    } else if (k % 5 == 0) {
      f.dir.write(c + "/" + c + ".info.txt", "kept");
    } else if (k != 261) {
      wanted.push_back(kPrefix + c);
      ++fetched;
    }
  }
  store.close();

  downloadPages(f.ctx);

  EXPECT_EQ(f.http.requested, wanted);
  // 129 is fetched, 130 (5 × 26) keeps its page, and 133 (7 × 19) is gone, so it gets no page.
  EXPECT_EQ(f.read(f.page("129")), "<html>page 129</html>");
  EXPECT_EQ(f.read(f.page("130")), "kept");
  EXPECT_FALSE(fileExists(f.page("133")));
  // Every request succeeds, so the log has no failure section.
  EXPECT_EQ(f.state.log,
            G("\r\n\r\n下载网页文档完成，共下载文档") + std::to_string(fetched) + G("个"));
}

TEST(DownloadPages, AFailedPageIsTriedAgainOnTheNextRun) {
  PageFixture f;
  f.addRecords({"1"});
  f.makeFolders({"1"});
  // With no reply scripted, the only request fails and no page is stored.
  downloadPages(f.ctx);
  EXPECT_NE(f.state.log.find(G("其中下载失败1个")), std::string::npos);
  f.http.replies[kPrefix + "1"] = "<html>now</html>";
  f.state.log.clear();
  downloadPages(f.ctx);
  // The requested list accumulates over both runs, so the second run asked again for the same
  // page.
  EXPECT_EQ(f.http.requested.size(), 2u);
  EXPECT_EQ(f.read(f.page("1")), "<html>now</html>");
  EXPECT_EQ(f.state.log, G("\r\n\r\n下载网页文档完成，共下载文档1个"));
}

TEST(DownloadPages, CancelChangesNothing) {
  PageFixture f;
  f.addRecords({"1"});
  f.makeFolders({"1"});
  // Answering no at the confirmation leaves no request, no port call (not even the lock), no log
  // text and no file.
  f.port.confirmAnswers = {false};
  const std::string log = f.state.log;
  downloadPages(f.ctx);
  EXPECT_TRUE(f.http.requested.empty());
  EXPECT_TRUE(f.port.calls.empty());
  EXPECT_EQ(f.state.log, log);
  EXPECT_FALSE(fileExists(f.page("1")));
}

TEST(DownloadPages, WindowEventsOnlyWhileProgressIsShown) {
  for (const bool progress : {true, false}) {
    PageFixture f;
    f.addRecords({"1", "2"});
    f.makeFolders({"1", "2"});
    // With progress shown, each request makes three idle calls, and each idle call pumps window
    // events.
    f.http.idleCallsPerRequest = 3;
    f.state.progress = progress;
    bool sawStatusLine = false;
    // Records whether the status line was visible during any pump; the expected outcome is that it
    // is visible only while progress is shown.
    f.port.onEvents = [&] { sawStatusLine |= f.state.statusVisible; };
    downloadPages(f.ctx);
    // On: one pump per item, three idle calls per request, and the closing
    // pause; off: only the closing pause.
    EXPECT_EQ(f.events(), progress ? 2 + 6 + 1 : 1) << progress;
    EXPECT_EQ(sawStatusLine, progress);
    EXPECT_EQ(f.state.statusText, G("下载网页文档完成，共下载文档2个"));
  }
}

TEST(DownloadPages, WithoutAClientEveryPageFails) {
  PageFixture f;
  // Without a client every record fails, but the total still counts both records.
  f.ctx.http = nullptr;
  f.addRecords({"1", "2"});
  f.makeFolders({"1", "2"});
  downloadPages(f.ctx);
  EXPECT_NE(f.state.log.find(G("共下载文档2个\r\n\r\n其中下载失败2个，序号是：\r\n1，2")),
            std::string::npos);
}

TEST(DownloadPages, EditedPrefixIsUsedAndEmptyIndexFetchesNothing) {
  PageFixture f;
  downloadPages(f.ctx);
  // The log may already hold text before the run, so only its last section is compared; an empty
  // index reports a total of 0.
  EXPECT_EQ(f.state.log.substr(f.state.log.rfind("\r\n\r\n")),
            G("\r\n\r\n下载网页文档完成，共下载文档0个"));
  f.addRecords({"9"});
  f.makeFolders({"9"});
  f.state.pagePrefix = "http://other/p/";
  downloadPages(f.ctx);
  EXPECT_EQ(f.http.requested, std::vector<std::string>{"http://other/p/9"});
}

// Against the local workshop: odd folder names reach their own pages, and
// server faults end as failures without partial files, one at a time and
// with several requests in flight.
TEST(DownloadPages, OddFolderNamesAndServerFaultsAgainstTheLocalWorkshop) {
  // The same run is made once with one transfer at a time and once with up to eight.
  for (const int transfers : {1, 8}) {
    test::TempDir root;
    // The names put a space, "#", "%", "?" and non-ASCII text into the request address; the last
    // three name pages that get server behaviours.
    const std::vector<std::string> names = {"a b",       "x#y", "50%",   "q?id=1",
                                            "中文 模组", "404", "reset", "three"};
    for (const auto& n : names)
      root.write("pages/" + n + ".html", "<html>page of " + n + "</html>\n");
    // No record has code "1", so this page must never be what a record's file contains.
    root.write("pages/1.html", "<html>not this one</html>\n");
    tools::WorkshopServer server({root.str(), "127.0.0.1", 0, 100});
    server.setBehaviour("404", tools::Behaviour::NotFound);
    server.setBehaviour("reset", tools::Behaviour::Reset);
    server.setBehaviour("three", tools::Behaviour::Three);
    ASSERT_TRUE(server.start());
    const auto http = makeCurlHttpClient();

    PageFixture f;
    f.ctx.http = http.get();
    f.ctx.transfers = transfers;
    f.state.pagePrefix = server.pagePrefix();
    std::vector<std::string> codes;
    // The index stores each code as G gives it.
    for (const auto& n : names) codes.push_back(G(n));
    f.addRecords(codes);
    f.makeFolders(codes);
    downloadPages(f.ctx);

    for (const auto& n : {"a b", "x#y", "50%", "q?id=1", "中文 模组"})
      EXPECT_EQ(f.read(f.page(G(n))), std::string("<html>page of ") + n + "</html>\n") << n;
    // An error page is a page: its content is judged later.
    EXPECT_EQ(f.read(f.page("404")), "<html><body>404 Not Found</body></html>\n");
    EXPECT_FALSE(fileExists(f.page("reset")));
    EXPECT_FALSE(fileExists(f.page("three")));
    // Only "reset" and "three", records 7 and 8, are listed as failures. No partial or temporary
    // file may remain after them.
    EXPECT_NE(
        f.state.log.find(G(
            "共下载文档8个\r\n\r\n其中下载失败2个，序号是：\r\n7，8\r\n\r\n编码是：\r\nreset，three")),
        std::string::npos);
    for (const auto& e : fs::recursive_directory_iterator(f.dir.path())) {
      EXPECT_EQ(e.path().string().find(".part"), std::string::npos) << e.path();
      EXPECT_FALSE(isTemporaryName(e.path().filename().string())) << e.path();
    }
    if (transfers == 1) {
      EXPECT_EQ(server.connectionCount(), 2);  // one connection, plus one after the dropped one
    } else {
      // No more connections than requests in flight, plus the one dropped.
      EXPECT_LE(server.connectionCount(), transfers + 1);
    }
  }
}

}  // namespace
}  // namespace qlx
