#include <gtest/gtest.h>

#include "lists/list_sort.h"
#include "support/workshop_fixture.h"
#include "windows/common/record_display.h"
#include "windows/main/mod_info.h"
#include "windows/main/previews.h"

namespace qlx {
namespace {

using test::G;
using test::makePage;
using test::PageParts;

class SortedListPatchTest : public ::testing::Test, protected test::WorkshopFixture {};

// Walks over the records write into the row that shows each record, which
// after a sort is not row (record number - 1).
TEST_F(SortedListPatchTest, WalksPatchTheRowShowingTheRecord) {
  index({"111", "222", "333"});
  PageParts p;
  p.author = "Ann";
  page("111", makePage(p));
  p.author = "Cid";
  page("333", makePage(p));
  SortState sort;
  sortByColumn(sort, fx.state.list, 1, KeyType::Integer);
  sortByColumn(sort, fx.state.list, 1, KeyType::Integer);  // descending: 333, 222, 111
  ASSERT_EQ(cell(0, 1), "333");

  extractModInfo(fx.ctx);
  EXPECT_EQ(cell(0, 3), "Cid");
  EXPECT_EQ(cell(1, 3), "");
  EXPECT_EQ(cell(2, 3), "Ann");

  extractPreviewAddresses(fx.ctx);
  EXPECT_EQ(cell(0, 4), PageParts{}.image);
  EXPECT_EQ(cell(1, 4), "");
  EXPECT_EQ(cell(2, 4), PageParts{}.image);

  // A double-click on the picture scrolls back to the shown MOD's row.
  fx.state.previewCaption = G("预览图:1/111");
  fx.port.visibleCalls.clear();
  goToShownRow(fx.ctx, 47);
  ASSERT_FALSE(fx.port.visibleCalls.empty());
  EXPECT_EQ(fx.port.visibleCalls.back(), 2);
}

}  // namespace
}  // namespace qlx
