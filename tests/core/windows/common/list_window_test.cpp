#include <gtest/gtest.h>

#include <string>

#include "index/index_store.h"
#include "support/fakes.h"
#include "windows/common/list_window.h"
#include "windows/edit/edit_state.h"

namespace qlx {
namespace {

// Records 1..5 hold these codes; 1002 stands twice.
struct RowRecordsTest : ::testing::Test, test::MainFixture {
  RowRecordsTest() { addRecords({"1001", "1002", "1003", "1002", "1005"}); }
};

TEST_F(RowRecordsTest, OwnNumberWhenItHoldsTheCodeElseTheFirstRecordWithIt) {
  const struct {
    const char* seq;
    const char* code;
    int record;
  } cases[] = {
      {"2", "1002", 2}, {"4", "1002", 4},  // its own number, though not the first with that code
      {"1", "1002", 2},                    // the number holds another MOD now
      {"9", "1003", 3},                    // past the last record
      {"0", "1001", 1}, {"-3", "1005", 5},
      {"", "1005", 5},  {"2", "9999", 0},  // no record has that code
      {"5", "1005", 5},                    // after a lookup by code, numbers still count
  };
  IndexStore store;
  ASSERT_TRUE(ctx.openIndex(store));
  // One finder for every row, codes read when first needed, and one that
  // reads them at once: the same answers.
  RowRecords lazy(store), eager(store);
  eager.readCodes();
  for (const auto& c : cases) {
    EXPECT_EQ(lazy.recordOf(c.seq, c.code), c.record) << c.seq << " " << c.code;
    EXPECT_EQ(eager.recordOf(c.seq, c.code), c.record) << c.seq << " " << c.code;
    EXPECT_EQ(RowRecords(store).recordOf(c.seq, c.code), c.record) << c.seq << " " << c.code;
  }
}

TEST(ListWindowStateTest, EachWindowFindsTheColumnOfAField) {
  const MainState main;
  for (int f = 1; f <= field::kCount; ++f) EXPECT_EQ(main.columnOf(f), f - 1) << f;
  EXPECT_EQ(main.columnOf(0), -1);
  EXPECT_EQ(main.columnOf(field::kCount + 1), -1);

  const EditState edit;
  for (int c = 0; c < editcol::kCount; ++c) EXPECT_EQ(edit.columnOf(editColumnField(c)), c) << c;
  EXPECT_EQ(edit.columnOf(field::kImageUrl), -1);  // not shown there
}

}  // namespace
}  // namespace qlx
