// The five download loops in trouble: a reply held while others are in
// flight, a disk that cannot hold what they write, and the leftovers of a
// run that was killed.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <optional>

#include "index/index_store.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "support/fakes.h"
#include "support/scripted_http.h"
#include "windows/edit/refresh.h"
#include "windows/main/page_download.h"
#include "windows/main/previews.h"

namespace qlx {
namespace {

namespace fs = std::filesystem;
using std::chrono::hours;
using test::G;

const std::string kPrefix = "http://w/?id=";
const std::string kLive = "<html>\r\n<script>\r\n\tvar session_id = \"1\";\r\n</script>\r\n";

std::string picture(size_t size, char fill) {
  std::string s = "\xFF\xD8\xFF\xE0";
  s.resize(size, fill);
  return s;
}

std::string imageLink(const std::string& code, int n) {
  return "http://images.example/ugc/" + code + "/" + std::to_string(n) + "/";
}

// MODs "1" to "n" (序号 = 编码), every row of EditWindow marked, each with
// its folder and preview address, and good replies for its page, its
// preview and two full images. What each loop finds stored beforehand is
// the loop's own (Loop::prepare).
struct Mods : test::EditFixture {
  test::ScriptedHttp http;
  TimePoint now = systemNow();

  explicit Mods(int n) {
    ctx.http = &http;
    ctx.transfers = 8;
    state.pagePrefix = kPrefix;
    edit.now = [this] { return now; };
    editState.minHours = "24";
    editState.maxHours = "48";
    std::vector<std::string> codes;
    for (int k = 1; k <= n; ++k) codes.push_back(std::to_string(k));
    addRecords(codes);
    IndexStore store;
    store.open(ctx.storePath());
    for (int k = 1; k <= n; ++k) {
      const std::string c = codes[static_cast<size_t>(k - 1)];
      store.goTo(k);
      store.writeField(field::kImageUrl, "http://img/" + c + "/");
      editState.list.appendRow({c, c});
      editState.list.setMarked(k - 1, true);
      fs::create_directories(dir.path() / c);
      http.replies[kPrefix + c] = kLive + "new " + c;
      http.replies["http://img/" + c + "/637x358.resizedimage"] = picture(5000, 'n');
      for (int i = 1; i <= 2; ++i) http.replies[imageLink(c, i)] = picture(20000 + i, 'f');
    }
    store.close();
  }
  // Stored 30 hours ago: inside the refreshes' window.
  void put(const std::string& code, const std::string& suffix, const std::string& bytes) {
    dir.write(code + "/" + code + suffix, bytes);
    setLastWriteTime(ctx.modFile(code, suffix), now - hours(30));
  }
  std::optional<std::string> read(const std::string& code, const std::string& suffix) const {
    std::string s;
    if (!readFile(ctx.modFile(code, suffix), s)) return std::nullopt;
    return s;
  }
  std::string log() const { return state.log + editState.log; }
  int temporaries() const {
    int n = 0;
    for (const auto& e : fs::recursive_directory_iterator(dir.path()))
      n += isTemporaryName(e.path().filename().string());
    return n;
  }
};

struct Loop {
  const char* name;
  void (*prepare)(Mods&, const std::string& code);
  void (*run)(Mods&);
  const char* file;        // what the loop writes for a MOD (the last one, for full images)
  const char* failedHead;  // the failure list's first words
  // The status line while the loop waits for the MOD's file.
  std::string (*waiting)(const std::string& code);
  std::string (*address)(const std::string& code);  // where that file comes from
};

std::string pageStatus(const std::string& c) {
  return G("正在下载网页文档，序号：") + c + G("，目录名：") + c;
}
std::string previewStatus(const std::string& c) {
  return G("正在下载预览图，序号：") + c + G("，目录名：") + c;
}
std::string pageAddressOf(const std::string& c) { return kPrefix + c; }
std::string previewAddressOf(const std::string& c) {
  return "http://img/" + c + "/637x358.resizedimage";
}

const Loop kLoops[] = {
    {"page download", [](Mods&, const std::string&) {}, [](Mods& m) { downloadPages(m.ctx); },
     ".info.txt", "其中下载失败", pageStatus, pageAddressOf},
    {"preview download", [](Mods&, const std::string&) {}, [](Mods& m) { downloadPreviews(m.ctx); },
     ".jpg", "其中下载失败", previewStatus, previewAddressOf},
    {"page refresh", [](Mods& m, const std::string& c) { m.put(c, ".info.txt", kLive + "old"); },
     [](Mods& m) { updatePages(m.edit); }, ".info.txt", "其中更新失败", pageStatus, pageAddressOf},
    {"preview refresh",
     [](Mods& m, const std::string& c) {
       m.put(c, ".jpg", picture(3000, 'o'));
       m.put(c, ".bak.jpg", picture(2000, 'b'));
     },
     [](Mods& m) { updatePreviews(m.edit); }, ".jpg", "其中更新失败", previewStatus,
     previewAddressOf},
    {"full images",
     [](Mods& m, const std::string& c) {
       m.put(c, ".info.txt",
             "<a href=\"" + imageLink(c, 1) + "\">\r\n<a href=\"" + imageLink(c, 2) + "\">\r\n");
       m.put(c, "_pic2.jpg", picture(15000, 'o'));
     },
     [](Mods& m) { downloadFullImages(m.edit); }, "_pic2.jpg", "其中下载失败",
     [](const std::string& c) {
       return G("正在下载图片，序号：") + c + G("，目录名：") + c + G("，文件名：") + c +
              "_pic2.jpg";
     },
     [](const std::string& c) { return imageLink(c, 2); }},
};

// While the workshop keeps one reply waiting and the others have come, the
// status line names the MOD (or image) whose reply the loop waits for, and
// the window keeps being pumped meanwhile.
TEST(DownloadLoops, WhileAReplyIsHeldTheStatusNamesWhatTheLoopWaitsFor) {
  for (const Loop& loop : kLoops) {
    Mods m(6);
    for (int k = 1; k <= 6; ++k) loop.prepare(m, std::to_string(k));
    m.http.holds[loop.address("3")] = 4;
    std::vector<std::string> seen;  // the status at each pump while held
    m.port.onEvents = [&] {
      if (m.http.holding) seen.push_back(m.state.statusText);
    };
    m.editPort.onEvents = [&] {
      if (m.http.holding) seen.push_back(m.editState.statusText);
    };
    loop.run(m);
    EXPECT_GE(seen.size(), 3u) << loop.name;
    for (const std::string& status : seen) EXPECT_EQ(status, loop.waiting("3")) << loop.name;
    EXPECT_EQ(m.http.holds[loop.address("3")], 0) << loop.name;
    EXPECT_NE(m.read("3", loop.file), std::nullopt) << loop.name;
    EXPECT_EQ(m.log().find(G("失败")), std::string::npos) << loop.name << m.log();
  }
}

// Fails each step of writing a file inside one folder with an errno.
struct FailingDisk {
  FailingDisk(WriteStep step, std::string folder, int error) {
    setWriteFault([=](WriteStep s, const std::string& target) {
      return s == step && target.starts_with(folder) ? error : 0;
    });
  }
  ~FailingDisk() { setWriteFault({}); }
  FailingDisk(const FailingDisk&) = delete;
  FailingDisk& operator=(const FailingDisk&) = delete;
};

// A file the disk cannot take, whether the write, the sync or the rename
// fails, is a failed download: listed like any other, and what was stored
// before stays as it was. The other MODs are stored.
TEST(DownloadLoops, WhatTheDiskCannotHoldIsAFailedDownload) {
  for (const Loop& loop : kLoops) {
    for (const WriteStep step : {WriteStep::Write, WriteStep::Sync, WriteStep::Rename}) {
      const std::string what = std::string(loop.name) + " step " + std::to_string(int(step));
      Mods m(3);
      for (const char* c : {"1", "2", "3"}) loop.prepare(m, c);
      const auto before = m.read("2", loop.file), backup = m.read("2", ".bak.jpg");
      {
        FailingDisk full(step, (m.dir.path() / "2" / "").native(), ENOSPC);
        loop.run(m);
      }
      EXPECT_NE(m.log().find(G(loop.failedHead) + G("1个，序号是：\r\n2\r\n\r\n编码是：\r\n2")),
                std::string::npos)
          << what << m.log();
      EXPECT_EQ(m.read("2", loop.file), before) << what;
      EXPECT_EQ(m.read("2", ".bak.jpg"), backup) << what;
      for (const char* c : {"1", "3"}) EXPECT_NE(m.read(c, loop.file), before) << what << c;
      EXPECT_EQ(m.temporaries(), 0) << what;
    }
  }
}

// A run killed while writing leaves its temporary files behind. The next
// run that works in the folder removes them: only its own names, and only
// those whose writer has ended.
TEST(DownloadLoops, LeftoversOfAKilledRunGoWhenTheLoopComesBack) {
  const long ended = test::endedProcessId();
  for (const Loop& loop : kLoops) {
    Mods m(2);
    for (const char* c : {"1", "2"}) loop.prepare(m, c);
    const std::string name = std::string("1") + loop.file;
    const std::string stale = test::leftoverName(name, ended),
                      running = test::leftoverName(name, 1);  // init never ends
    const std::vector<std::string> kept = {running, name + ".part", name + ".qlxtmp",
                                           name + ".123-abc.qlxtmp", "notes.txt"};
    m.dir.write("1/" + stale, "half a file");
    for (const std::string& k : kept) m.dir.write("1/" + k, "not ours to remove");
    loop.run(m);
    EXPECT_FALSE(fs::exists(m.dir.path() / "1" / stale)) << loop.name;
    for (const std::string& k : kept)
      EXPECT_TRUE(fs::exists(m.dir.path() / "1" / k)) << loop.name << " " << k;
  }
}

}  // namespace
}  // namespace qlx
