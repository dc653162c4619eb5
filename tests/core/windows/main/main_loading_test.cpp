#include <gtest/gtest.h>

#include <deque>
#include <filesystem>

#include "index/index_store.h"
#include "platform/files.h"
#include "support/fakes.h"
#include "windows/main/main_loading.h"

namespace qlx {
namespace {

using test::G;

TEST(StartUp, ListRowsAreTheFieldTextOfEveryField) {
  test::MainFixture fx;
  // Lines past the second are ignored, however long.
  fx.dir.write("ZEZuroz.txt",
               G("D:\\创意工坊\\255710") + "\r\nhttp://h/?id=\r\n" + std::string(2 << 20, 'x'));
  {
    IndexStore store;
    ASSERT_TRUE(store.open(fx.ctx.storePath()));
    for (int k = 1; k <= 3; ++k) store.addRecord(k, std::to_string(1000 + k));
    store.goTo(2);
    store.writeField(field::kName, G("名字"));
    store.writeField(field::kGone, true);
    store.writeField(field::kDesc1, std::string(300, 'd'));  // a piece keeps 256 bytes
    store.writeField(field::kTag3, std::string("tag"));
    store.writeField(field::kUpdated, FieldValue(DateTime{2015, 3, 24, 20, 5, 0}));
    // Every text field of the third record its own text: a field shown in
    // another's column shows up.
    store.goTo(3);
    for (int f = 1; f <= field::kCount; ++f)
      if (fieldType(f) == FieldType::Text) store.writeField(f, "f" + std::to_string(f));
  }
  ASSERT_TRUE(loadMainWindow(fx.ctx));
  EXPECT_EQ(fx.state.contentFolder, G("D:\\创意工坊\\255710"));
  EXPECT_EQ(fx.state.pagePrefix, "http://h/?id=");
  ASSERT_EQ(fx.state.list.rowCount(), 3);
  IndexStore store;
  ASSERT_TRUE(store.open(fx.ctx.storePath()));
  for (int r = 0; r < 3; ++r) {
    store.goTo(r + 1);
    for (int c = 0; c < field::kCount; ++c)
      EXPECT_EQ(fx.state.list.cell(r, c), store.readText(c + 1)) << r << "," << c;
  }
  EXPECT_EQ(fx.state.list.cell(1, 6), std::string(256, 'd'));
  EXPECT_EQ(fx.state.list.cell(1, 5), G("真"));
  EXPECT_EQ(fx.state.list.cell(0, 5), G("假"));
  EXPECT_EQ(fx.state.list.cell(0, 18), "");
  EXPECT_EQ(fx.state.list.cell(1, 18), G("2015年3月24日20时5分"));
  EXPECT_EQ(fx.state.list.cell(2, 2), "f3");
  EXPECT_EQ(fx.state.list.cell(2, 17), "f18");
}

// A settings file written in UTF-8, as editors on Linux write it, names the
// same folder as one written in GBK.
TEST(StartUp, ASettingsFileInUtf8NamesItsFolder) {
  test::MainFixture fx;
  const std::filesystem::path folder = fx.dir.path() / "游戏库/255710";
  std::filesystem::create_directories(folder);
  fx.dir.write("ZEZuroz.txt", folder.string() + "\nhttp://h/?id=\n");
  ASSERT_TRUE(loadMainWindow(fx.ctx));
  EXPECT_EQ(fx.state.contentFolder, G(folder.string()));
  EXPECT_TRUE(isDirectory(fx.state.contentFolder));
  EXPECT_EQ(fx.state.pagePrefix, "http://h/?id=");
}

// After the set-up the main window offers to index at once: an empty index
// is built without 新建索引's warning about losing the old one; an index
// with records keeps the warning.
TEST(StartUp, AfterTheSetupIndexingIsOffered) {
  const struct {
    const char* why;
    std::vector<std::string> records;
    std::deque<bool> answers;
    size_t questions;
    int rows;  // after the offer
  } cases[] = {
      {"declined", {}, {false}, 1, 0},
      {"accepted, empty index", {}, {true}, 1, 2},
      {"accepted, records there, warning declined", {"7"}, {true, false}, 2, 1},
      {"accepted, records there, warning accepted", {"7"}, {true, true}, 2, 2},
  };
  for (const auto& c : cases) {
    test::MainFixture fx;
    fx.addRecords(c.records);
    fx.state.contentFolder = fx.dir.file("content");
    for (const char* item : {"100", "200"})
      std::filesystem::create_directories(fx.dir.path() / "content" / item);
    fx.port.confirmAnswers = c.answers;
    offerNewIndex(fx.ctx);
    EXPECT_EQ(fx.port.confirms.size(), c.questions) << c.why;
    ASSERT_FALSE(fx.port.confirms.empty()) << c.why;
    EXPECT_NE(fx.port.confirms[0].find(fx.state.contentFolder), std::string::npos) << c.why;
    EXPECT_EQ(fx.state.list.rowCount(), c.rows) << c.why;
  }
}

TEST(StartUp, BrowseReplacesTheFolderOnlyWhenOneIsPicked) {
  test::MainFixture fx;
  fx.state.contentFolder = "before";
  browseContentFolder(fx.ctx);
  EXPECT_EQ(fx.state.contentFolder, "before");
  fx.port.pickResult = true;
  fx.port.pickPath = "after";
  browseContentFolder(fx.ctx);
  EXPECT_EQ(fx.state.contentFolder, "after");
}

TEST(ProgramSettings, StartUpGivesTheOperationsTheNumber) {
  test::MainFixture f;
  f.dir.write("ZEZuroz.txt", "C:\\w\r\nhttp://x/?id=\r\n");
  f.dir.write("qinglanxia.ini", "[downloads]\r\ntransfers=5\r\n");
  f.ctx.transfers = 1;
  ASSERT_TRUE(loadMainWindow(f.ctx));
  EXPECT_EQ(f.ctx.transfers, 5);
  EXPECT_EQ(f.state.pagePrefix, "http://x/?id=");
}

}  // namespace
}  // namespace qlx
