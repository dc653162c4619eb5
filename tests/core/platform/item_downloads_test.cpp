#include "platform/item_downloads.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/files.h"
#include "support/fakes.h"
#include "support/scripted_http.h"

namespace qlx {
namespace {

// Items 0..count-1 fetched from http://x/<i> into <folder>/<i>.txt; a reply
// of "bad" or an empty one fails the item, and item `unwritable` goes to a
// folder that is not there. Records what the driver asks.
struct Numbered : ItemDownload {
  std::string folder;
  size_t count = 0, next = 0, unwritable = SIZE_MAX;
  std::vector<std::string> events;

  FetchLoop::Next plan(FetchJob& job, const FetchPipeline& /*pipeline*/) override {
    if (next >= count) return FetchLoop::Next::End;
    job.forms = {"http://x/" + std::to_string(next++)};
    return FetchLoop::Next::Job;
  }
  std::string status(size_t i) const override { return "item " + std::to_string(i); }
  bool apply(size_t i, HttpReply& reply, FileBatch& files) override {
    events.push_back("apply " + std::to_string(i));
    if (reply.body.empty() || reply.body == "bad") return false;
    const std::string to = folder + (i == unwritable ? "/gone/" : "/") + std::to_string(i) + ".txt";
    return files.write(to, reply.body, i);
  }
};

std::vector<std::string> filesIn(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder))
    names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

DownloadWindow recordingWindow(Numbered& d, std::string& status, int stopAtPump = -1) {
  DownloadWindow w;
  auto pumps = std::make_shared<int>(0);
  w.pump = [&d, pumps, stopAtPump] {
    d.events.push_back("pump");
    return (*pumps)++ != stopAtPump;
  };
  w.setStatus = [&d, &status](const std::string& text) {
    status = text;
    d.events.push_back(text);
  };
  w.idle = [] {};
  w.stopped = [] { return false; };
  return w;
}

TEST(ItemDownloads, AppliesInOrderAndListsEachFailedItemOnceAtAnyNumberInFlight) {
  for (const int transfers : {1, 8}) {
    test::TempDir dir;
    test::ScriptedHttp http;
    Numbered d;
    d.folder = dir.str();
    d.count = 10;
    std::vector<std::string> expected;
    for (size_t i = 0; i < d.count; ++i) {
      if (i != 6)
        http.replies["http://x/" + std::to_string(i)] = i == 3 ? "bad" : "page" + std::to_string(i);
      expected.insert(expected.end(),
                      {"pump", "item " + std::to_string(i), "apply " + std::to_string(i)});
    }
    d.unwritable = 8;
    std::string status;
    const DownloadOutcome out = runItemDownloads(&http, transfers, d, recordingWindow(d, status));
    EXPECT_TRUE(out.finished) << transfers;
    EXPECT_EQ(out.applied, 10) << transfers;
    EXPECT_EQ(out.failed, (std::vector<size_t>{3, 6, 8})) << transfers;
    EXPECT_EQ(d.events, expected) << transfers;
    // Every good page is in place under its name, and nothing else is left.
    std::vector<std::string> names;
    for (const int i : {0, 1, 2, 4, 5, 7, 9}) names.push_back(std::to_string(i) + ".txt");
    std::sort(names.begin(), names.end());
    EXPECT_EQ(filesIn(dir.path()), names) << transfers;
  }
}

// A stop asked for in the events before item 3 ends the download there:
// items 0..2 are applied and their files put in place, nothing after them.
// The status line names item 3 only for a download that names the item
// before its events.
TEST(ItemDownloads, StopsBeforeTheItemWhoseEventsAskedForIt) {
  struct Case {
    bool statusFirst;
    const char* lastStatus;
  };
  for (const Case c : {Case{false, "item 2"}, Case{true, "item 3"}}) {
    test::TempDir dir;
    test::ScriptedHttp http;
    Numbered d;
    d.folder = dir.str();
    d.count = 6;
    for (size_t i = 0; i < d.count; ++i)
      http.replies["http://x/" + std::to_string(i)] = "page" + std::to_string(i);
    std::string status;
    DownloadWindow w = recordingWindow(d, status, 3);
    w.statusFirst = c.statusFirst;
    const DownloadOutcome out = runItemDownloads(&http, 8, d, w);
    EXPECT_FALSE(out.finished);
    EXPECT_EQ(out.applied, 3);
    EXPECT_TRUE(out.failed.empty());
    EXPECT_EQ(status, c.lastStatus);
    EXPECT_EQ(d.events.back(), "pump");
    EXPECT_EQ(filesIn(dir.path()), (std::vector<std::string>{"0.txt", "1.txt", "2.txt"}));
  }
}

}  // namespace
}  // namespace qlx
