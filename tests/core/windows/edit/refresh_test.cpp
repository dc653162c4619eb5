/*
 * Tests the edit window's refresh operations: updatePages, updatePreviews, downloadFullImages,
 * checkFullImages and page::imageLinks. RefreshFixture builds an index whose record k has code k,
 * marks every list row, and answers HTTP from ScriptedHttp, whose replies and statuses are keyed
 * by URL and whose requested list records each request in order. The fixture's edit.now returns
 * fx.now, so each file's age and the hour window are fixed by the test. Each test places files
 * with put, runs one operation, then checks the files left, the URLs asked for, the end of the log
 * and whether any temporary names remain. The last test runs the same operations over curl against
 * a local workshop server.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>

#include "index/index_store.h"
#include "platform/clock.h"
#include "platform/curl_http.h"
#include "platform/files.h"
#include "support/fakes.h"
#include "support/scripted_http.h"
#include "windows/edit/refresh.h"
#include "workshop/page_images.h"
#include "workshop_server_lib.h"

namespace qlx {
namespace {

namespace fs = std::filesystem;
using std::chrono::hours;
using test::G;

// The page of code c is fetched from kPrefix + c, as each case's url is built.
const std::string kPrefix = "http://w/?id=";
// Carries the session_id marker that the cases treat as the sign of a live page.
const std::string kLive =
    "<html>\r\n<script>\r\n\tvar session_id = \"1\";\r\n</script>\r\n</html>\r\n";
// Lacks the marker, so a stored copy counts as a dead page, which the cases show is never asked
// for again.
const std::string kDead = "<html>\r\n<body>This item has been removed.</body>\r\n</html>\r\n";

// EditWindow over an index of MODs "1".."n", every row marked, pages and
// pictures 30 hours old, requests answered from a table.
struct RefreshFixture : test::EditFixture {
  test::ScriptedHttp http;
  // Read once; tests move it forward by hand (fx.now += hours(30)) to age the stored files without
  // waiting.
  TimePoint now = systemNow();
  explicit RefreshFixture(int n = 1) {
    ctx.http = &http;
    state.pagePrefix = kPrefix;
    // Captures this, so the fixture must outlive every call that reads edit.now.
    edit.now = [this] { return now; };
    std::vector<std::string> codes;
    for (int k = 1; k <= n; ++k) codes.push_back(std::to_string(k));
    addRecords(codes);
    for (int k = 1; k <= n; ++k) {
      // Both cells hold k: the sequence column and the code column, which the failure lists quote.
      editState.list.appendRow({std::to_string(k), std::to_string(k)});
      editState.list.setMarked(k - 1, true);
      // Each MOD needs its folder before put can write files into it.
      fs::create_directories(dir.path() / std::to_string(k));
    }
  }
  std::string file(const std::string& code, const std::string& suffix) const {
    return ctx.modFile(code, suffix);
  }
  void put(const std::string& code, const std::string& suffix, const std::string& bytes,
           hours age = hours(30)) {
    // The write must come first; writing after setting the time would give the file a current time
    // again.
    writeFileAtomic(file(code, suffix), bytes);
    // With the default age of 30 hours, window "24".."48" takes the file and "0".."10" leaves it
    // out.
    setLastWriteTime(file(code, suffix), now - age);
  }
  // nullopt tells a missing file apart from an empty one, which the expected tables rely on.
  std::optional<std::string> read(const std::string& code, const std::string& suffix) const {
    std::string s;
    if (!readFile(file(code, suffix), s)) return std::nullopt;
    return s;
  }
  // Sets the two hour boxes as text; the code under test parses them, so odd text can be passed
  // straight through.
  void window(const char* lo, const char* hi) {
    editState.minHours = lo;
    editState.maxHours = hi;
  }
  // Every temporary name is gone after an operation.
  void expectNoTemporaryFiles() const {
    // Walks every MOD folder. A kept-aside image such as "_pic2.tmp.jpg" also contains ".tmp.", so
    // only tests that leave none call this.
    for (const auto& e : fs::recursive_directory_iterator(dir.path())) {
      const std::string name = e.path().filename().string();
      EXPECT_EQ(name.find(".part"), std::string::npos) << name;
      EXPECT_EQ(name.find(".tmp."), std::string::npos) << name;
      EXPECT_FALSE(isTemporaryName(name)) << name;
    }
  }
  // Opens its own store on the index file and writes the preview address field of record k; the
  // preview tests build their request URLs from it.
  void setAddress(int k, const std::string& a) {
    IndexStore store;
    store.open(ctx.storePath());
    store.goTo(k);
    store.writeField(field::kImageUrl, a);
  }
};

// Each row gives the stored page, whether its age falls in the window and the scripted reply, then
// what must follow. A missing page is asked for even outside the window, a dead one never, and a
// live one only inside it. A page is written only when the reply holds at least four bytes and is
// not an error status; a marker-less reply replaces nothing already stored.
TEST(UpdatePages, StoredPageWindowAndReplyDecideWhatHappens) {
  enum Stored { None, Live, Dead };
  enum Reply { Failed, Three, FourNoMarker, LivePage, Busy };
  struct Case {
    Stored stored;
    bool inWindow;
    Reply reply;
    bool asked;
    // nullopt means no page file exists afterwards.
    std::optional<std::string> page;  // afterwards
    // k is the download count the summary must state; f is 1 when the failure list naming sequence
    // 1 and code 1 must follow it.
    int k, f;
  };
  // Both carry the live marker and differ only in their tails, so reading the file shows which one
  // it holds.
  const std::string old = kLive + "old";
  const std::string fresh = kLive + "new";
  const Case cases[] = {
      {None, false, Failed, true, std::nullopt, 1, 1},
      {None, false, Three, true, std::nullopt, 1, 1},
      {None, false, FourNoMarker, true, "abcd", 1, 0},
      {None, false, LivePage, true, fresh, 1, 0},
      {None, false, Busy, true, std::nullopt, 1, 1},
      {Live, false, LivePage, false, old, 0, 0},
      {Live, true, Failed, true, old, 1, 1},
      {Live, true, Three, true, old, 1, 1},
      {Live, true, FourNoMarker, true, old, 1, 0},
      {Live, true, LivePage, true, fresh, 1, 0},
      {Live, true, Busy, true, old, 1, 1},
      {Dead, true, LivePage, false, kDead, 0, 0},
      {Dead, false, LivePage, false, kDead, 0, 0},
  };
  int i = 0;
  for (const Case& c : cases) {
    const std::string what = "case " + std::to_string(i++);
    // A new fixture per case, so no file or recorded request carries over.
    RefreshFixture fx;
    if (c.stored == Live) fx.put("1", ".info.txt", old);
    if (c.stored == Dead) fx.put("1", ".info.txt", kDead);
    if (c.inWindow) fx.window("24", "48");
    else fx.window("0", "10");
    const std::string url = kPrefix + "1";
    switch (c.reply) {
      // No reply is scripted for the URL, so the request fails.
      case Failed: break;
      case Three: fx.http.replies[url] = "abc"; break;
      case FourNoMarker: fx.http.replies[url] = "abcd"; break;
      case LivePage: fx.http.replies[url] = fresh; break;
      case Busy:
        // The body carries the live marker; only the 503 status makes this reply a failure.
        fx.http.replies[url] = kLive + "<h1>503 Service Unavailable</h1>";
        fx.http.statuses[url] = 503;
        break;
    }
    updatePages(fx.edit);
    EXPECT_EQ(fx.http.requested.size(), c.asked ? 1u : 0u) << what;
    EXPECT_EQ(fx.read("1", ".info.txt"), c.page) << what;
    // Built from three parts: the summary with k, the failure block when f is set, and the closing
    // note. ends_with allows any earlier log lines.
    std::string log = G("\r\n\r\n更新网页文档完成，共下载文档") + std::to_string(c.k) + G("个");
    if (c.f) log += G("\r\n\r\n其中更新失败1个，序号是：\r\n1\r\n\r\n编码是：\r\n1");
    log += G("\r\n请关闭此编辑窗口并在主窗口中重新获取MOD信息，否则更新的文档信息无法生效。");
    EXPECT_TRUE(fx.editState.log.ends_with(log)) << what;
    // The lock is taken and released once, even when nothing was requested.
    EXPECT_EQ(fx.port.calls, (std::vector<std::string>{"lock", "unlock"})) << what;
    fx.expectNoTemporaryFiles();
  }
}

TEST(UpdatePages, NothingMarkedCancelAndTheFailureList) {
  {
    RefreshFixture fx;
    // With no row marked the operation only reports; the port is never called.
    fx.editState.list.setAllMarked(false);
    updatePages(fx.edit);
    EXPECT_EQ(fx.editState.statusText, G("请选择至少一项进行更新。"));
    EXPECT_EQ(fx.editState.log,
              G("本窗口为信息显示窗口，欢迎使用！\r\n正在统计数据...\r\n请选择至少一项进行更新。"));
    EXPECT_TRUE(fx.port.calls.empty());
  }
  {
    RefreshFixture fx;
    // Declining the confirmation leaves the log at its starting text and the status empty.
    fx.editPort.confirmAnswers = {false};
    updatePages(fx.edit);
    EXPECT_EQ(fx.editState.statusText, "");
    EXPECT_EQ(fx.editState.log, G("本窗口为信息显示窗口，欢迎使用！"));
    EXPECT_TRUE(fx.http.requested.empty());
  }
  {
    // The rows appended below have no index records and no scripted replies, so both fail.
    RefreshFixture fx(0);
    for (const auto& [seq, code] : {std::pair{"12", "111"}, {"40", "222"}}) {
      fx.editState.list.appendRow({seq, code});
      fx.editState.list.setMarked(fx.editState.list.rowCount() - 1, true);
      fs::create_directories(fx.dir.path() / code);
    }
    updatePages(fx.edit);
    // Sequences and codes are each joined with the full-width comma, in row order.
    EXPECT_NE(fx.editState.log.find(
                  G("\r\n\r\n其中更新失败2个，序号是：\r\n12，40\r\n\r\n编码是：\r\n111，222")),
              std::string::npos);
    // Each failed attempt still counts toward the download total, so 2 are reported.
    EXPECT_EQ(
        fx.editState.statusText,
        G("更新网页文档完成，共下载文档2个。请关闭此编辑窗口并在主窗口中重新获取MOD信息，否则更新的文档信息无法生效！！！"));
  }
}

// A body of exactly size bytes that starts with a fixed four-byte header and is padded with fill;
// every size used is far above four.
std::string picture(size_t size, char fill) {
  std::string s = "\xFF\xD8\xFF\xE0";
  s.resize(size, fill);
  return s;
}

// A larger picture always replaces the stored one and is backed up only when the box is ticked;
// unticked, any earlier backup is removed. A smaller one replaces it only at 1024 bytes or more,
// and then the old picture is always backed up. Below that, nothing changes and no failure is
// listed. Identical bytes change nothing. A body without the header, or an error status, counts as
// a failure.
TEST(UpdatePreviews, DigestSizesAndTheBackupBoxDecide) {
  const std::string old = picture(3000, 'o');
  struct Case {
    const char* what;
    std::string fresh;
    long status;
    bool ticked;
    std::string jpg;
    std::optional<std::string> bak;
    bool failed;
  } cases[] = {
      {"the same picture", old, 200, true, old, "BAK", false},
      {"larger, box ticked", picture(4000, 'n'), 200, true, picture(4000, 'n'), old, false},
      {"larger, box not ticked: no backup at all", picture(4000, 'n'), 200, false,
       picture(4000, 'n'), std::nullopt, false},
      {"smaller and tiny", picture(800, 'n'), 200, true, old, "BAK", false},
      {"smaller, 1023 bytes", picture(1023, 'n'), 200, false, old, "BAK", false},
      {"smaller, exactly 1024 bytes", picture(1024, 'n'), 200, false, picture(1024, 'n'), old,
       false},
      {"smaller, 2000 bytes, box not ticked", picture(2000, 'n'), 200, false, picture(2000, 'n'),
       old, false},
      {"larger but no picture", std::string(4000, '<'), 200, true, old, "BAK", true},
      {"an error reply", picture(4000, 'n'), 503, true, old, "BAK", true},
  };
  for (const Case& c : cases) {
    RefreshFixture fx;
    fx.setAddress(1, "http://img/1/");
    fx.put("1", ".jpg", old);
    fx.put("1", ".bak.jpg", "BAK");
    fx.editState.backupPreviews = c.ticked;
    // The same reply is scripted for all three address forms, so whichever form is asked for first
    // receives it.
    for (const char* form : {"637x358.resizedimage", "512x0.resizedimage", ""}) {
      fx.http.replies["http://img/1/" + std::string(form)] = c.fresh;
      fx.http.statuses["http://img/1/" + std::string(form)] = c.status;
    }
    updatePreviews(fx.edit);
    EXPECT_EQ(fx.read("1", ".jpg"), c.jpg) << c.what;
    EXPECT_EQ(fx.read("1", ".bak.jpg"), c.bak) << c.what;
    EXPECT_EQ(fx.editState.log.find(G("其中更新失败")) != std::string::npos, c.failed) << c.what;
    EXPECT_TRUE(fx.editState.log.find(G("更新预览图完成，共下载预览图1个")) != std::string::npos)
        << c.what;
    fx.expectNoTemporaryFiles();
  }
}

TEST(UpdatePreviews, WindowFormsAndAddressesByTheRowsOwnRecord) {
  RefreshFixture fx(3);
  // The stored preview of record 1 is 30 hours old and lies outside "0".."10", so it is not
  // fetched.
  fx.window("0", "10");
  fx.setAddress(1, "http://img/1/");
  fx.setAddress(2, "http://img/2/");
  fx.setAddress(3, "not an address");
  fx.put("1", ".jpg", picture(3000, 'o'));  // 30 h old: outside the window
  // 2 has no preview: fetched whatever the window; its first form is empty.
  fx.http.replies["http://img/2/637x358.resizedimage"] = "";
  fx.http.replies["http://img/2/512x0.resizedimage"] = picture(500, 's');
  fx.http.replies["http://img/2/"] = picture(600, 'b');
  // The list filtered and reordered: rows still find their records.
  fx.editState.list.reorder({2, 1, 0});
  updatePreviews(fx.edit);
  // Record 3's text is not an address, so it fails without any request.
  EXPECT_EQ(fx.http.requested, (std::vector<std::string>{"http://img/2/637x358.resizedimage",
                                                         "http://img/2/512x0.resizedimage"}));
  EXPECT_EQ(fx.read("2", ".jpg"), picture(500, 's'));
  // Records 2 and 3 were attempted, giving 2; record 3 is listed as failed.
  EXPECT_EQ(
      fx.editState.log.substr(fx.editState.log.find(G("\r\n\r\n更新预览图完成"))),
      G("\r\n\r\n更新预览图完成，共下载预览图2个\r\n\r\n其中更新失败1个，序号是：\r\n3\r\n\r\n编码是：\r\n3"));
  EXPECT_EQ(fx.editState.statusText, G("更新预览图完成，共下载预览图2个"));
}

TEST(FullImages, LinksInPageOrderEachOnce) {
  const std::string a = "http://images.akamai.steamusercontent.com/ugc/1/AAA/";
  const std::string b = "HTTP://IMAGES.akamai.steamusercontent.com/ugc/2/BBB/";
  // Link a appears three times and b twice, b once with a query after it; the address on the
  // second line is not returned.
  const std::string page = "<a href=\"" + a + "\">\n" + "x 'http://image/only/four/' y\n" +
                           "<img src='" + b + "?imw=100'>\n" + "'" + a + "' and '" + b + "'\n" +
                           "<a href=\"" + a + "\">\n";
  const auto links = page::imageLinks(page);
  // Two links in order of first appearance, each once; b's upper-case scheme and host still match,
  // and its query is not part of the result.
  ASSERT_EQ(links.size(), 2u);
  EXPECT_EQ(links[0], a);
  EXPECT_EQ(links[1], b);
  EXPECT_TRUE(page::imageLinks("").empty());
}

TEST(FullImages, DownloadKeepsEachSizeWhereItBelongsAndCheckFindsTheMissing) {
  RefreshFixture fx(3);
  const std::string link1 = "http://images.example/ugc/1/A/",
                    link2 = "http://images.example/ugc/1/B/";
  // Record 1's page lists link1, link2, then link1 again; the repeat is not fetched for this
  // record.
  fx.put("1", ".info.txt",
         "<a href=\"" + link1 + "\">\n<a href=\"" + link2 + "\">\n<a href=\"" + link1 + "\">\n");
  fx.put("1", "_pic1.jpg", "OLD1");
  fx.put("1", "_pic2.jpg", "OLD2");
  fx.put("2", ".info.txt", "<a href=\"" + link1 + "\">\n");
  fx.http.replies[link1] = picture(20000, 'x');
  // At 5000 bytes it is kept aside as _pic2.tmp.jpg.
  fx.http.replies[link2] = picture(5000, 'y');  // kept aside, image 2 untouched
  // Row 2 is record 3, which is left out of the download.
  fx.editState.list.setMarked(2, false);
  downloadFullImages(fx.edit);
  // Record 1 asks for link1 and link2, then record 2 asks for link1 on its own.
  EXPECT_EQ(fx.http.requested, (std::vector<std::string>{link1, link2, link1}));
  EXPECT_EQ(fx.read("1", "_pic1.jpg"), picture(20000, 'x'));
  EXPECT_EQ(fx.read("1", "_pic2.jpg"), "OLD2");
  EXPECT_EQ(fx.read("1", "_pic2.tmp.jpg"), picture(5000, 'y'));
  EXPECT_EQ(fx.read("2", "_pic1.jpg"), picture(20000, 'x'));
  // Three images were downloaded, including the one kept aside.
  EXPECT_TRUE(fx.editState.log.ends_with(G("\r\n下载完成，共下载图片3个。")));

  // 3 has no image; 1 and 2 have (a kept-aside image counts).
  fs::remove(nativePath(fx.file("2", "_pic1.jpg")));
  // A kept-aside image alone is enough for the check to count record 2 as having images.
  fx.put("2", "_pic1.tmp.jpg", "T");
  fx.editState.list.setAllMarked(true);
  // Row 0 is highlighted first; the check replaces all highlighting with the rows it finds.
  fx.editState.list.setHighlighted(0, true);
  checkFullImages(fx.edit);
  // Every mark is cleared, the only missing record's row is highlighted and scrolled into view,
  // and the log names its sequence and code.
  EXPECT_FALSE(fx.editState.list.marked(0) || fx.editState.list.marked(1) ||
               fx.editState.list.marked(2));
  EXPECT_EQ(fx.editState.list.highlightedRows(), std::vector<int>{2});
  EXPECT_EQ(fx.editPort.visibleCalls, std::vector<int>{2});
  EXPECT_TRUE(fx.editState.log.ends_with(
      G("\r\n已检测完毕，共有1个MOD未下载网页全图。\r\n序号是：3\r\n编码是：3")));
  // The single confirmation is the one from the download; the check adds none.
  EXPECT_TRUE(fx.editPort.confirms.size() == 1u) << "the check asks nothing";
}

// What one reply for image 1 leaves, with an older image 1 and an image 1
// kept aside by an earlier run: only a picture of more than 10 KB replaces
// image 1, and the image kept aside, now out of date, goes with it; a
// picture of 1 to 10 KB is kept aside in its place; anything else (an error
// page, an error status, a tiny or empty reply) is a failed image that
// changes nothing.
TEST(FullImages, WhatAReplyLeavesOfImageNAndTheImageKeptAside) {
  const std::string old = picture(12000, 'o'), aside = picture(3000, 'a');
  const std::string big = picture(20000, 'n'), mid = picture(5000, 'm');
  // 20000 bytes starting with the PNG signature, which is accepted like the other header.
  std::string png = "\x89PNG\r\n\x1A\n";
  png.resize(20000, 'p');
  // Over 10 KB but not a picture, so size alone does not decide.
  const std::string errorPage = "<html>" + std::string(20000, ' ') + "</html>";
  const struct {
    const char* what;
    std::string body;
    long status;
    std::string pic;
    std::optional<std::string> tmp;
    bool listed;
  } cases[] = {
      {"a large picture replaces it; the one aside goes", big, 200, big, std::nullopt, false},
      {"a large PNG too", png, 200, png, std::nullopt, false},
      {"a middle-sized picture is kept aside", mid, 200, old, mid, false},
      {"a tiny picture", picture(500, 't'), 200, old, aside, true},
      {"an error page of 20 KB with 200", errorPage, 200, old, aside, true},
      {"picture bytes with 404", big, 404, old, aside, true},
      {"an empty reply", "", 200, old, aside, true},
  };
  const std::string link = "http://images.example/ugc/1/A/";
  for (const auto& c : cases) {
    // Each case starts from its own old image and kept-aside image.
    RefreshFixture fx;
    fx.put("1", ".info.txt", "<a href=\"" + link + "\">\n");
    fx.put("1", "_pic1.jpg", old);
    fx.put("1", "_pic1.tmp.jpg", aside);
    fx.http.replies[link] = c.body;
    fx.http.statuses[link] = c.status;
    downloadFullImages(fx.edit);
    EXPECT_EQ(fx.read("1", "_pic1.jpg"), c.pic) << c.what;
    EXPECT_EQ(fx.read("1", "_pic1.tmp.jpg"), c.tmp) << c.what;
    std::string report = G("\r\n下载完成，共下载图片1个。");
    if (c.listed) report += G("\r\n\r\n其中下载失败1个，序号是：\r\n1\r\n\r\n编码是：\r\n1");
    EXPECT_TRUE(fx.editState.log.ends_with(report)) << c.what;
  }
}

// Against the local workshop: pages that change between runs replace the
// stored ones, an overloaded server's 503 (holding the session marker) and
// 429 never do, and full-size images come from the image host's links.
TEST(Refresh, AgainstTheLocalWorkshop) {
  test::TempDir root;
  // The server's port is read back later through server.port().
  tools::WorkshopServer server({root.str(), "127.0.0.1", 0, 100});
  server.setBehaviour("2", tools::Behaviour::Busy);
  server.setBehaviour("3", tools::Behaviour::TooMany);
  ASSERT_TRUE(server.start());
  const auto http = makeCurlHttpClient();

  // Record 4 is used only for the full-image download; the other three hold stored pages.
  RefreshFixture fx(4);
  fx.ctx.http = http.get();
  fx.state.pagePrefix = server.pagePrefix();
  fx.window("24", "48");
  // Written 30 hours old, so all three fall inside "24".."48" on the first run.
  for (const char* c : {"1", "2", "3"}) fx.put(c, ".info.txt", kLive + "old");
  const std::string full = "http://images.localhost:" + std::to_string(server.port()) + "/ugc/4/1/";
  // Record 4's page names its full image only inside an onclick call.
  fx.put("4", ".info.txt",
         kLive + "<a onclick=\"ShowEnlargedImagePreview( '" + full + "' );\">\r\n");
  for (const char* c : {"1", "2", "3"})
    root.write(std::string("pages/") + c + ".html", kLive + "v1");
  root.write("full/4_1.jpg", picture(20000, 'f'));

  // Row 3 is record 4, which has no page on the server.
  fx.editState.list.setMarked(3, false);
  updatePages(fx.edit);
  EXPECT_EQ(fx.read("1", ".info.txt"), kLive + "v1");
  EXPECT_EQ(fx.read("2", ".info.txt"), kLive + "old");
  EXPECT_EQ(fx.read("3", ".info.txt"), kLive + "old");
  EXPECT_NE(fx.editState.log.find(G("其中更新失败2个，序号是：\r\n2，3")), std::string::npos);

  // The page changed on the workshop; a day later it is fetched again.
  root.write("pages/1.html", kLive + "v2");
  // Page 1 was rewritten during the first run, so it is now 30 hours old and inside the window
  // again; pages 2 and 3 are now 60 hours old and lie outside it.
  fx.now += hours(30);
  updatePages(fx.edit);
  EXPECT_EQ(fx.read("1", ".info.txt"), kLive + "v2");

  // Only record 4 is marked for the full-image download.
  fx.editState.list.setAllMarked(false);
  fx.editState.list.setMarked(3, true);
  downloadFullImages(fx.edit);
  EXPECT_EQ(fx.read("4", "_pic1.jpg"), picture(20000, 'f'));
  fx.expectNoTemporaryFiles();
}

}  // namespace
}  // namespace qlx
