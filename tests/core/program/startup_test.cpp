#include <gtest/gtest.h>

#include "index/index_store.h"
#include "program/startup.h"
#include "support/fakes.h"

namespace qlx {
namespace {

using test::G;

TEST(Settings, LinesEndAtLineFeedsWithOneCarriageReturnDropped) {
  const struct {
    std::string file, folder, prefix;
  } cases[] = {
      {"C:\\w\\255710\nhttp://x/?id=\n", "C:\\w\\255710", "http://x/?id="},
      {"C:\\w\\255710\r\nhttp://x/?id=\r\n", "C:\\w\\255710", "http://x/?id="},
      {"C:\\w\\255710\r\nhttp://x/?id=", "C:\\w\\255710", "http://x/?id="},
      {"only one line", "only one line", ""},
      {"only one line\r\n", "only one line", ""},
      {"a\nb\nthird\nfourth\n", "a", "b"},
      {"a\r\r\nb", "a\r", "b"},
      {"", "", ""},
      {"\n\n", "", ""},
  };
  for (const auto& c : cases) {
    const LocationSettings s = parseSettings(c.file);
    EXPECT_EQ(s.contentFolder, c.folder) << c.file;
    EXPECT_EQ(s.pagePrefix, c.prefix) << c.file;
  }
}

TEST(StartUp, MissingFilesAreReportedIndexFirst) {
  test::TempDir dir;
  EXPECT_EQ(checkDataFiles(dir.str()), StartProblem::IndexMissing);
  dir.write("ZEZuroz.txt", "x\n");
  EXPECT_EQ(checkDataFiles(dir.str()), StartProblem::IndexMissing);
  std::filesystem::remove(dir.path() / "ZEZuroz.txt");
  IndexStore::create(dir.file("DOZevu.edb"));
  EXPECT_EQ(checkDataFiles(dir.str()), StartProblem::SettingsMissing);
  dir.write("ZEZuroz.txt", "x\n");
  EXPECT_EQ(checkDataFiles(dir.str()), StartProblem::None);
  EXPECT_EQ(startProblemMessage(StartProblem::IndexMissing),
            G("DOZevu.edb文件不存在，现在将退出！"));
  EXPECT_EQ(startProblemMessage(StartProblem::SettingsMissing),
            G("ZEZuroz.txt文件不存在，现在将退出！"));
}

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

}  // namespace
}  // namespace qlx
