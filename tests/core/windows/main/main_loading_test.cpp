#include <gtest/gtest.h>

#include "index/index_store.h"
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
