#include <gtest/gtest.h>

#include <filesystem>

#include "index/index_store.h"
#include "platform/files.h"
#include "support/fakes.h"
#include "windows/main/index_building.h"
#include "windows/main/main_loading.h"

namespace qlx {
namespace {

using test::G;

class IndexBuildingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    content = fx.dir.path() / "content";
    std::filesystem::create_directories(content);
    fx.state.contentFolder = fx.dir.file("content");
    fx.port.state = &fx.state;
  }
  void folders(std::initializer_list<const char*> names) {
    for (const char* n : names) std::filesystem::create_directories(content / n);
  }
  // (序号, 编码) of every record.
  std::vector<std::pair<int, std::string>> records() {
    std::vector<std::pair<int, std::string>> out;
    IndexStore store;
    store.open(fx.ctx.storePath());
    store.forEachKey([&](int32_t seq, const std::string& code) { out.emplace_back(seq, code); });
    return out;
  }
  std::vector<std::pair<std::string, std::string>> rows() {
    std::vector<std::pair<std::string, std::string>> out;
    for (int r = 0; r < fx.state.list.rowCount(); ++r)
      out.emplace_back(fx.state.list.cell(r, 0), fx.state.list.cell(r, 1));
    return out;
  }
  // An index of the given codes numbered 1..N, the list loaded from it.
  void index(std::initializer_list<const char*> codes) {
    std::vector<std::string> v(codes.begin(), codes.end());
    fx.addRecords(v);
  }
  test::MainFixture fx;
  std::filesystem::path content;
};

using Records = std::vector<std::pair<int, std::string>>;
using Rows = std::vector<std::pair<std::string, std::string>>;

TEST_F(IndexBuildingTest, NewIndexNumbersFoldersInListingOrder) {
  folders({"b", "A", "c", "10", "9"});
  fx.dir.write("content/file.txt", "not a folder");
  index({"old1", "old2"});
  buildNewIndex(fx.ctx);
  EXPECT_EQ(records(), (Records{{1, "10"}, {2, "9"}, {3, "A"}, {4, "b"}, {5, "c"}}));
  EXPECT_EQ(rows(), (Rows{{"1", "10"}, {"2", "9"}, {"3", "A"}, {"4", "b"}, {"5", "c"}}));
  EXPECT_EQ(fx.state.log, G("\r\n\r\n索引完成，共索引目录5个"));
  EXPECT_EQ(fx.state.statusText, G("索引完成，共索引目录5个"));
  // The pump before the fifth folder still shows the fourth; the last one is
  // the final pause.
  ASSERT_EQ(fx.port.statusSeen.size(), 6u);
  EXPECT_EQ(fx.port.statusSeen[4], G("正在索引目录：4，目录名：b"));
  EXPECT_FALSE(fx.state.statusVisible);
  EXPECT_EQ(fx.port.calls.front(), "lock");
  EXPECT_EQ(fx.port.calls.back(), "unlock");
  EXPECT_EQ(fx.port.confirms,
            std::vector<std::string>{
                G("      如果新建索引的话，旧的索引及相关信息会全部清除，是否继续？")});
}

TEST_F(IndexBuildingTest, CancelAndAMissingFolderChangeNothing) {
  folders({"x"});
  index({"keep"});
  fx.port.confirmAnswers = {false};
  buildNewIndex(fx.ctx);
  EXPECT_EQ(records(), (Records{{1, "keep"}}));
  EXPECT_TRUE(fx.port.calls.empty());

  // A content folder that is not there would empty the index for nothing.
  fx.state.contentFolder = fx.dir.file("no such folder");
  buildNewIndex(fx.ctx);
  EXPECT_EQ(records(), (Records{{1, "keep"}}));
  EXPECT_EQ(rows(), (Rows{{"1", "keep"}}));
  ASSERT_EQ(fx.port.informs.size(), 1u);
  EXPECT_EQ(fx.state.log, "");
}

TEST_F(IndexBuildingTest, AnEmptyFolderGivesAnEmptyIndex) {
  index({"a", "b"});
  buildNewIndex(fx.ctx);
  EXPECT_TRUE(records().empty());
  EXPECT_TRUE(rows().empty());
  EXPECT_EQ(fx.state.log, G("\r\n\r\n索引完成，共索引目录0个"));
}

TEST_F(IndexBuildingTest, ProgressOffProcessesNoEventsButStillWritesStatus) {
  folders({"1", "2"});
  fx.state.progress = false;
  buildNewIndex(fx.ctx);
  // Only the final pause processes events.
  EXPECT_EQ(std::count(fx.port.calls.begin(), fx.port.calls.end(), "events"), 1);
  EXPECT_EQ(fx.port.statusSeen, std::vector<std::string>{G("索引完成，共索引目录2个")});
  EXPECT_FALSE(fx.state.statusVisible);
}

TEST_F(IndexBuildingTest, AHandlerRunningMeanwhileReadsTheIndexAsItWasUntilTheEnd) {
  // A row clicked while the index is built or appended to reads the file
  // through its own connection: it meets the index as it was, never a lock
  // and never a half-made index, and the new one once the operation ends.
  const struct {
    const char* what;
    void (*run)(MainContext&);
    std::vector<std::string> indexed;
    std::vector<int> seen;  // records seen at each pump
  } cases[] = {
      {"build", buildNewIndex, {"old1", "old2"}, {2, 2, 2, 2, 4}},
      {"append", appendIndex, {"1"}, {1, 1, 1, 4}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    test::MainFixture f;
    for (const char* n : {"1", "2", "3", "4"})
      std::filesystem::create_directories(f.dir.path() / "content" / n);
    f.state.contentFolder = f.dir.file("content");
    f.addRecords(c.indexed);
    std::vector<int> seen;
    f.port.onEvents = [&] {
      op::settleIndex(f.ctx);
      IndexStore other;
      ASSERT_TRUE(other.open(f.ctx.storePath())) << other.error();
      seen.push_back(other.recordCount());
    };
    c.run(f.ctx);
    EXPECT_EQ(seen, c.seen);
  }
}

// The old index goes only when the new one is complete: a write that fails
// (a full disk) or a stop leaves the index and the list as they were, and
// the log says so; never that the index was made.
TEST_F(IndexBuildingTest, AFailedOrStoppedBuildLeavesTheIndexAsItWas) {
  const struct {
    const char* what;
    void (*run)(MainContext&);
    bool fullDisk;
    std::string log;
  } cases[] = {
      {"build, full disk", buildNewIndex, true,
       "\r\n\r\n新建索引失败，旧的索引未作任何改动。\r\n索引文件写入出错：database or disk is full"},
      {"build, stopped", buildNewIndex, false, "\r\n\r\n新建索引已中止，旧的索引未作任何改动。"},
      {"append, full disk", appendIndex, true,
       "\r\n\r\n追加索引失败，索引未作任何改动。\r\n索引文件写入出错：database or disk is full"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    test::MainFixture f;
    f.port.state = &f.state;
    for (int k = 0; k < 300; ++k)
      std::filesystem::create_directories(f.dir.path() / "content" / ("f" + std::to_string(k)));
    {
      IndexStore store;
      ASSERT_TRUE(store.open(f.ctx.storePath()));
      for (int k = 1; k <= 3; ++k) {
        store.addRecord(k, "old" + std::to_string(k));
        store.goTo(k);
        store.writeField(field::kName, G("名字") + std::to_string(k));
      }
    }
    ASSERT_TRUE(loadMainWindow(f.ctx));
    f.state.contentFolder = f.dir.file("content");
    const ListState listBefore = f.state.list;
    std::string fileBefore;
    readFile(f.ctx.storePath(), fileBefore);
    int pumps = 0;  // outlives the build that counts with it
    if (c.fullDisk) {
      // The disk holds no more than the index as it is.
      f.ctx.storeOpened = [](IndexStore& s) { s.capPages(s.pageCount()); };
    } else {
      f.port.onEvents = [&] {
        if (++pumps == 100) f.state.stopRequested = true;
      };
    }
    c.run(f.ctx);
    std::string fileAfter;
    readFile(f.ctx.storePath(), fileAfter);
    EXPECT_TRUE(fileAfter == fileBefore) << "the index file changed";
    ASSERT_EQ(f.state.list.rowCount(), listBefore.rowCount());
    for (int r = 0; r < listBefore.rowCount(); ++r)
      for (int col = 0; col < field::kCount; ++col)
        EXPECT_EQ(f.state.list.cell(r, col), listBefore.cell(r, col)) << r << "," << col;
    EXPECT_EQ(f.state.log, G(c.log));
    EXPECT_EQ(f.state.log.find(G("索引完成")), std::string::npos);
    EXPECT_FALSE(f.state.statusVisible);
    EXPECT_EQ(f.port.calls.back(), "unlock");
  }
}

TEST_F(IndexBuildingTest, AppendNumbersNewFoldersAsTheWalkSeesThem) {
  struct Case {
    const char* what;
    std::vector<const char*> indexed;
    std::vector<const char*> onDisk;
    Records expected;
    std::vector<std::string> statuses;  // "正在追加…" texts, in order
    int appended;
  } cases[] = {
      {"nothing new", {"A", "B"}, {"A", "B"}, {{1, "A"}, {2, "B"}}, {}, 0},
      {"number taken: next record number, no status",
       {"A", "C"},
       {"A", "B", "C"},
       {{1, "A"}, {2, "C"}, {3, "B"}},
       {},
       1},
      {"number free",
       {"A", "B"},
       {"A", "B", "C"},
       {{1, "A"}, {2, "B"}, {3, "C"}},
       {"正在追加索引目录：0，目录名：C"},
       1},
      {"empty store numbers like a new index",
       {},
       {"A", "B", "C"},
       {{1, "A"}, {2, "B"}, {3, "C"}},
       {"正在追加索引目录：0，目录名：A", "正在追加索引目录：1，目录名：B",
        "正在追加索引目录：2，目录名：C"},
       3},
      {"records whose folders are gone stay",
       {"gone", "A"},
       {"A", "B"},
       {{1, "gone"}, {2, "A"}, {3, "B"}},
       {},
       1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    test::MainFixture f;
    std::filesystem::create_directories(f.dir.path() / "content");
    for (const char* n : c.onDisk)
      std::filesystem::create_directories(f.dir.path() / "content" / n);
    f.state.contentFolder = f.dir.file("content");
    f.port.state = &f.state;
    f.addRecords(std::vector<std::string>(c.indexed.begin(), c.indexed.end()));
    appendIndex(f.ctx);
    Records got;
    IndexStore store;
    store.open(f.ctx.storePath());
    store.forEachKey([&](int32_t seq, const std::string& code) { got.emplace_back(seq, code); });
    EXPECT_EQ(got, c.expected);
    ASSERT_EQ(f.state.list.rowCount(), static_cast<int>(c.expected.size()));
    for (size_t i = 0; i < c.expected.size(); ++i) {
      EXPECT_EQ(f.state.list.cell(static_cast<int>(i), 0), std::to_string(c.expected[i].first));
      EXPECT_EQ(f.state.list.cell(static_cast<int>(i), 1), c.expected[i].second);
    }
    std::vector<std::string> statuses(f.port.statusSeen.begin(), f.port.statusSeen.end() - 1);
    std::vector<std::string> expectedStatuses;
    // Each pump shows the status text of the folder before it.
    std::string previous;
    for (const auto& st : c.statuses) {
      expectedStatuses.push_back(previous);
      previous = G(st);
    }
    EXPECT_EQ(statuses, expectedStatuses);
    EXPECT_EQ(f.state.statusText,
              G("追加索引完成，共追加目录") + std::to_string(c.appended) + G("个"));
    EXPECT_EQ(f.state.log,
              G("\r\n\r\n追加索引完成，共追加目录") + std::to_string(c.appended) + G("个"));
    EXPECT_TRUE(f.port.confirms.empty());
  }
}

TEST_F(IndexBuildingTest, OddFolderNamesAreIndexedAsTheyAre) {
  folders({"with space", "hash#1", "pct%zz", "q?x", "名字"});
  buildNewIndex(fx.ctx);
  Records r = records();
  ASSERT_EQ(r.size(), 5u);
  std::vector<std::string> codes;
  for (auto& [seq, code] : r) codes.push_back(code);
  EXPECT_NE(std::find(codes.begin(), codes.end(), G("名字")), codes.end());
  EXPECT_NE(std::find(codes.begin(), codes.end(), "with space"), codes.end());
  // Appending right after finds every one of them already indexed.
  appendIndex(fx.ctx);
  EXPECT_EQ(records().size(), 5u);
}

// Folder names the index cannot hold as text: bytes that are not UTF-8, a
// character GBK lacks. Such a folder would be indexed as the text it reads
// as ("?3000010002"): the same 编码 as a real "?3000010002", and a record
// that reaches a folder that is not its own. Neither building nor appending
// indexes it; both name it in the log.
TEST_F(IndexBuildingTest, FoldersWhoseNamesAreNotTextAreLeftOutAndNamed) {
  folders(
      {"\xff"
       "3000010002",
       "?3000010002", "100",
       "\xF0\x9F\x98\x80"
       "mod",
       "中文"});
  const std::string note = G("\r\n\r\n未索引目录2个（目录名含GBK无法表示的字符）：") +
                           "\r\n\\xFF3000010002\r\n\\xF0\\x9F\\x98\\x80mod";

  buildNewIndex(fx.ctx);
  EXPECT_EQ(records(), (Records{{1, "100"}, {2, "?3000010002"}, {3, G("中文")}}));
  EXPECT_EQ(rows(), (Rows{{"1", "100"}, {"2", "?3000010002"}, {"3", G("中文")}}));
  EXPECT_EQ(fx.state.log, G("\r\n\r\n索引完成，共索引目录3个") + note);
  EXPECT_EQ(fx.state.statusText, G("索引完成，共索引目录3个"));

  // Appending leaves them out and names them the same way.
  folders({"200"});
  fx.state.log.clear();
  appendIndex(fx.ctx);
  EXPECT_EQ(records(), (Records{{1, "100"}, {2, "?3000010002"}, {3, G("中文")}, {4, "200"}}));
  EXPECT_EQ(fx.state.log, G("\r\n\r\n追加索引完成，共追加目录1个") + note);
}

}  // namespace
}  // namespace qlx
