#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lists/marks.h"
#include "support/fakes.h"

namespace qlx {
namespace {

using test::G;

class MarksTest : public ::testing::Test, public ListViewPort {
 protected:
  void ensureRowVisible(int) override {}
  void focusList() override { ++focused; }
  void rows(int n) {
    for (int r = 0; r < n; ++r) list.appendRow({std::to_string(r + 1)});
  }
  std::string select() {
    const size_t before = log.size();
    markHighlightedRows(list, log, *this);
    return log.substr(before);
  }
  ListState list{19};
  std::string log;
  int focused = 0;
};

TEST_F(MarksTest, SelectMarksTheHighlightedRowsAndReportsAllMarks) {
  rows(6);
  list.setMarked(4, true);
  list.setMarked(1, true);
  EXPECT_EQ(select(), G("\r\n\r\n本次选择MOD个数：0\r\n当前共选择MOD个数：2\r\n序号是：2，5"));
  EXPECT_EQ(focused, 1);

  list.setHighlighted(1, true);  // already marked: counted, listed once
  list.setHighlighted(3, true);
  EXPECT_EQ(select(), G("\r\n\r\n本次选择MOD个数：2\r\n当前共选择MOD个数：3\r\n序号是：2，4，5"));
  EXPECT_EQ(list.highlightedRows(), (std::vector<int>{1, 3}));

  // After a reorder the numbers follow the rows as they now stand.
  list.reorder({5, 4, 3, 2, 1, 0});
  EXPECT_EQ(select(), G("\r\n\r\n本次选择MOD个数：2\r\n当前共选择MOD个数：3\r\n序号是：5，4，2"));
}

TEST_F(MarksTest, EmptyListStillReports) {
  EXPECT_EQ(select(), G("\r\n\r\n本次选择MOD个数：0\r\n当前共选择MOD个数：0\r\n序号是："));
  markAllRows(list, log);
  unmarkAllRows(list, log, true);
  unmarkAllRows(list, log, false);
  EXPECT_EQ(
      log,
      G("\r\n\r\n本次选择MOD个数：0\r\n当前共选择MOD个数：0\r\n序号是：\r\n\r\n已选择MOD个数：0\r\n\r\n已选择MOD个数：0"));
}

TEST_F(MarksTest, AllAndNoneLeaveTheHighlights) {
  rows(3);
  list.setHighlighted(1, true);
  markAllRows(list, log);
  EXPECT_EQ(log, G("\r\n\r\n已选择MOD个数：3"));
  for (int r = 0; r < 3; ++r) EXPECT_TRUE(list.marked(r));
  unmarkAllRows(list, log, false);  // EditWindow: no report
  EXPECT_EQ(log, G("\r\n\r\n已选择MOD个数：3"));
  for (int r = 0; r < 3; ++r) EXPECT_FALSE(list.marked(r));
  markAllRows(list, log);
  unmarkAllRows(list, log, true);
  EXPECT_EQ(log, G("\r\n\r\n已选择MOD个数：3\r\n\r\n已选择MOD个数：3\r\n\r\n已选择MOD个数：0"));
  EXPECT_FALSE(list.marked(0));
  EXPECT_EQ(list.highlightedRows(), std::vector<int>{1});
}

// The numbers are written onto the end of the log as they come and the
// head goes in front of them afterwards: what the log held before stays
// before the head, whatever its length.
TEST(RowNumberList, HeadGoesBetweenTheEarlierLogAndTheNumbers) {
  struct Case {
    std::string before;
    std::vector<std::string> numbers;
    std::string want;
  };
  const std::string earlier(5000, 'x');
  const Case cases[] = {
      {"", {}, "H:"},
      {"", {"7"}, "H:7"},
      {"log", {"1", "22", "333"}, "logH:1" + G("，") + "22" + G("，") + "333"},
      {earlier, {"4", "5"}, earlier + "H:4" + G("，") + "5"},
  };
  for (const Case& c : cases) {
    std::string log = c.before;
    RowNumberList list(log);
    for (const std::string& n : c.numbers) list.add(n);
    list.putBefore("H:");
    EXPECT_EQ(log, c.want) << c.numbers.size() << " numbers";
    EXPECT_EQ(list.count(), static_cast<int>(c.numbers.size()));
  }
}

}  // namespace
}  // namespace qlx
