/*
 * Tests extractCategories, which reads each record's stored page at <code>/<code>.info.txt, writes
 * the main type, tags and update time it finds into the index, and then rebuilds the edit list
 * from every record. The fixture adds four records with different pages and gives records 2–4 old
 * values, so that untouched fields can be seen. Each page's write time is pinned to June 2015. The
 * expected update time takes its year, 2015, while its day and time come from the page's "10 Mar @
 * 3:45pm".
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "index/index_store.h"
#include "platform/clock.h"
#include "support/fakes.h"
#include "windows/edit/categories.h"

namespace qlx {
namespace {

using test::G;

// The workshopTags title before "&nbsp;" becomes the main type, and its links become the tags. The
// second link is UTF-8 and is expected to be stored as GBK. The second detailsStatRight gives the
// update time, where 3:45pm becomes 15:45.
const char* const kTaggedPage =
    "<html>\r\n"
    "\t<div class=\"workshopTags\"><span class=\"workshopTagsTitle\">Type:&nbsp;</span>"
    "<a href=\"?t=1\">Mod</a>, <a href=\"?t=2\">\xE6\xAD\xA6\xE5\x99\xA8</a></div>\r\n"
    "\t<div class=\"detailsStatsContainerRight\">\r\n"
    "\t\t<div class=\"detailsStatRight\">1.2 MB</div>\r\n"
    "\t\t<div class=\"detailsStatRight\">10 Mar @ 3:45pm</div>\r\n";
// A page with only a tags=Map link gives main type Map and nothing else, so the tags and time keep
// their old values.
const char* const kMapPage = "<html>\n<a href=\"?tags=Map\">Map</a>\n</html>\n";

class ExtractCategoriesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fx.addRecords({"101", "102", "103", "104"});
    writePage("101", kTaggedPage);
    writePage("102", kMapPage);
    // 103 has no page; 104's page has nothing to cut.
    writePage("104", "<html></html>");
    IndexStore store;
    store.open(fx.ctx.storePath());
    // Records 2–4 get old values so that a run leaving them alone can be told apart from one that
    // clears them. Record 1 starts blank.
    for (int k : {2, 3, 4}) {
      store.goTo(k);
      store.writeField(field::kMainType, std::string("old"));
      store.writeField(field::kTag1, std::string("old tag"));
      store.writeField(field::kUpdated, DateTime{2001, 1, 1, 0, 0, 0});
    }
  }
  void writePage(const std::string& c, const std::string& bytes) {
    fx.dir.write(c + "/" + c + ".info.txt", bytes);
    // Written on 1 June 2015, local time.
    const TimePoint t = *fromLocalDateTime(DateTime{2015, 6, 1, 12, 0, 0});
    std::filesystem::last_write_time(fx.dir.path() / c / (c + ".info.txt"),
                                     std::chrono::file_clock::from_sys(t));
  }
  IndexRecord record(int k) {
    IndexStore store;
    store.open(fx.ctx.storePath());
    store.goTo(k);
    return store.currentRecord();
  }
  test::EditFixture fx;
};

TEST_F(ExtractCategoriesTest, WritesWhatEachPageYieldsAndShowsItInARebuiltList) {
  ListState& list = fx.editState.list;
  // One marked row for record 4. The rebuilt list drops both the row and its mark.
  list.appendRow({"4", "104"});
  list.setMarked(0, true);
  extractCategories(fx.edit);

  const IndexRecord tagged = record(1);
  EXPECT_EQ(tagged.mainType, "Type");
  EXPECT_EQ(tagged.tags[0], "Mod");
  EXPECT_EQ(tagged.tags[1], G("武器")) << "tags are stored as GBK like every text field";
  EXPECT_EQ(tagged.tags[2], "");
  EXPECT_EQ(tagged.updated, (DateTime{2015, 3, 10, 15, 45, 0}));

  const IndexRecord map = record(2);
  EXPECT_EQ(map.mainType, "Map");
  EXPECT_EQ(map.tags[0], "old tag") << "the fallback touches only the main type";
  EXPECT_EQ(map.updated, (DateTime{2001, 1, 1, 0, 0, 0}));
  for (int k : {3, 4}) {
    EXPECT_EQ(record(k).mainType, "old") << k;
    EXPECT_EQ(record(k).updated, (DateTime{2001, 1, 1, 0, 0, 0})) << k;
  }

  // The list: every record in order, marks gone, found values only.
  ASSERT_EQ(list.rowCount(), 4);
  EXPECT_FALSE(list.marked(0));
  const std::vector<std::string> row0 = {"1",    "101", "",        "", G("假"),
                                         "Type", "Mod", G("武器"), "", G("2015年3月10日15时45分")};
  for (int c = 0; c < editcol::kCount; ++c)
    EXPECT_EQ(list.cell(0, c), row0[static_cast<size_t>(c)]) << c;
  // Record 2's row shows Map but no tag, although its record still holds "old tag".
  EXPECT_EQ(list.cell(1, editcol::kMainType), "Map");
  EXPECT_EQ(list.cell(1, editcol::kTag1), "");
  EXPECT_EQ(list.cell(2, editcol::kMainType), "");
  EXPECT_EQ(list.cell(2, editcol::kUpdated), "");

  EXPECT_EQ(fx.editState.statusText, G("MOD分类及更新时间提取完毕。"));
  EXPECT_TRUE(fx.editState.log.ends_with(
      G("\r\n正在重排列表...\r\n正在提取MOD分类及更新时间...\r\nMOD分类及更新时间提取完毕。")));
  // Unlike the missing-file cases, the run locks and unlocks exactly once.
  EXPECT_EQ(fx.port.calls, (std::vector<std::string>{"lock", "unlock"}));

  // A second run over the same pages gives the same records.
  const IndexRecord before = record(1);
  extractCategories(fx.edit);
  const IndexRecord after = record(1);
  EXPECT_EQ(after.mainType, before.mainType);
  EXPECT_EQ(after.tags, before.tags);
  EXPECT_EQ(after.updated, before.updated);
  EXPECT_EQ(list.rowCount(), 4);
}

}  // namespace
}  // namespace qlx
