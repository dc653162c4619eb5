/*
 * Tests runMainSearch and searchConditionAccepts on rows placed straight into state.list, without
 * an index store. Each search replaces the highlights and logs a count, followed by the matching
 * numbers for every item except 序号. search() sets the item, condition and fuzzy flag, then saves
 * the log length so logged() can return only what this search appended. Focus and select requests,
 * informs and the rows made visible are read from the fake port.
 */
#include <gtest/gtest.h>

#include "support/fakes.h"
#include "windows/main/main_search.h"

namespace qlx {
namespace {

using test::G;

// A list of rows: number, code, name, author, validity and a description
// split over the eight description cells as the index stores it.
struct Row {
  // gone holds the validity text, 真 or 假; description is the whole text before it is split.
  std::string seq, code, name, author, gone, description;
};

class MainSearchTest : public ::testing::Test {
 protected:
  void add(const std::vector<Row>& rows) {
    for (const Row& r : rows) {
      // Column 4 stays empty; the description cells start at column 6.
      std::vector<std::string> cells{r.seq, r.code, r.name, r.author, "", r.gone};
      // Each cell holds four bytes: "A<br>B" becomes "A<br", ">B" and six empty cells, so a match
      // has to see across cells.
      for (int k = 0; k < 8; ++k)
        cells.push_back(
            r.description.size() > size_t(k) * 4 ? r.description.substr(size_t(k) * 4, 4) : "");
      state.list.appendRow(cells);
    }
  }
  std::vector<int> highlighted() const { return state.list.highlightedRows(); }
  void search(const char* item, const std::string& condition, bool fuzzy, bool enter = false) {
    state.searchItem = G(item);
    state.searchCondition = condition;
    state.fuzzy = fuzzy;
    before = state.log.size();
    runMainSearch(ctx, enter);
  }
  std::string logged() const { return state.log.substr(before); }

  test::TempDir dir;
  MainState state;
  test::FakePort port;
  MainContext ctx{state, port, dir.str(), nullptr, 0};
  size_t before = 0;
};

// Exact matching needs the whole cell to be equal and is case-sensitive: "222" misses "2222", and
// "abc" misses "ABC". Fuzzy matching accepts a substring in any case. An empty hit list still logs
// "序号是：".
TEST_F(MainSearchTest, ItemsSearchTheirColumnsAndReportCountAndNumbers) {
  add({{"1", "111", G("中文名称"), "ABC", G("真"), "A<br>B"},
       {"2", "222", "Mod", "xAbCx", G("假"), "no marker here"},
       {"3", "333", G("名称"), "abc", G("假"), "line<br>"},
       {"4", "2222", "mod two", "", G("真"), G("中文说明")}});
  const struct {
    const char* item;
    std::string condition;
    bool fuzzy;
    std::vector<int> rows;
    std::string log;
  } cases[] = {
      {"编码", "222", false, {1}, "\r\n\r\n已查找到MOD个数：1\r\n序号是：2"},
      {"编码", "222", true, {1, 3}, "\r\n\r\n已查找到MOD个数：2\r\n序号是：2，4"},
      {"编码", "999", true, {}, "\r\n\r\n已查找到MOD个数：0\r\n序号是："},
      {"名称", G("名称"), true, {0, 2}, "\r\n\r\n已查找到MOD个数：2\r\n序号是：1，3"},
      {"名称", "MOD", true, {1, 3}, "\r\n\r\n已查找到MOD个数：2\r\n序号是：2，4"},
      {"作者", "abc", false, {2}, "\r\n\r\n已查找到MOD个数：1\r\n序号是：3"},
      {"作者", "abc", true, {0, 1, 2}, "\r\n\r\n已查找到MOD个数：3\r\n序号是：1，2，3"},
      {"是否失效", G("真"), true, {0, 3}, "\r\n\r\n已查找到MOD个数：2\r\n序号是：1，4"},
      // "<br>" lies across two description cells in both hits.
      {"MOD信息", "br", true, {0, 2}, "\r\n\r\n已查找到MOD个数：2\r\n序号是：1，3"},
      {"MOD信息", G("说明"), true, {3}, "\r\n\r\n已查找到MOD个数：1\r\n序号是：4"},
      {"MOD信息", "line<br>", false, {2}, "\r\n\r\n已查找到MOD个数：1\r\n序号是：3"},
  };
  for (const auto& c : cases) {
    search(c.item, c.condition, c.fuzzy);
    EXPECT_EQ(highlighted(), c.rows) << c.item << " " << c.condition << " " << c.fuzzy;
    EXPECT_EQ(logged(), G(c.log)) << c.item << " " << c.condition;
  }
}

// A 序号 search is exact even with fuzzy on ("5" misses "15" and "05") and logs no numbers. Its
// condition box refuses '-', while a 名称 condition accepts it.
TEST_F(MainSearchTest, NumberSearchIsExactAndReportsTheCountOnly) {
  add({{"5", "a", "", "", "", ""},
       {"15", "b", "", "", "", ""},
       {"05", "c", "", "", "", ""},
       {"5", "d", "", "", "", ""}});
  for (bool fuzzy : {false, true}) {
    search("序号", "5", fuzzy);
    EXPECT_EQ(highlighted(), (std::vector<int>{0, 3}));
    EXPECT_EQ(logged(), G("\r\n\r\n已查找到MOD个数：2"));
  }
  state.searchItem = G("序号");
  EXPECT_FALSE(searchConditionAccepts(state, '-'));
  EXPECT_TRUE(searchConditionAccepts(state, '5'));
  state.searchItem = G("名称");
  EXPECT_TRUE(searchConditionAccepts(state, '-'));
}

// Running the same search twice leaves the same two rows, and row 2's earlier highlight is
// dropped. Marks and modInfo are not touched.
TEST_F(MainSearchTest, EachSearchReplacesTheHighlightsAndLeavesMarksAndTheInfoBox) {
  add({{"1", "111", "a", "", "", "x<br>y"},
       {"2", "222", "b", "", "", "z<br>"},
       {"3", "333", "c", "", "", ""}});
  state.list.setHighlighted(2, true);
  state.list.setMarked(0, true);
  state.list.setMarked(2, true);
  state.modInfo = "shown before";
  search("MOD信息", "br", true);
  EXPECT_EQ(highlighted(), (std::vector<int>{0, 1}));
  search("MOD信息", "br", true);
  EXPECT_EQ(highlighted(), (std::vector<int>{0, 1}));
  EXPECT_TRUE(state.list.marked(0));
  EXPECT_FALSE(state.list.marked(1));
  EXPECT_TRUE(state.list.marked(2));
  EXPECT_EQ(state.modInfo, "shown before");
}

// An empty condition does nothing at all, not even a focus change, whether or not Enter was
// pressed.
TEST_F(MainSearchTest, EmptyConditionChangesNothing) {
  add({{"1", "", "", "", "", ""}});
  state.list.setHighlighted(0, true);
  for (bool enter : {false, true}) {
    search("编码", "", true, enter);
    EXPECT_EQ(logged(), "");
    EXPECT_EQ(highlighted(), std::vector<int>{0});
    EXPECT_TRUE(port.calls.empty());
  }
}

// Any text other than 真 or 假 adds one inform, empties the condition, clears the highlights and
// focuses the condition box. informs is never cleared, so the Enter pass, which runs second, sees
// two.
TEST_F(MainSearchTest, ValidityNeedsTrueOrFalse) {
  add({{"1", "", "", "", G("真"), ""}});
  state.list.setHighlighted(0, true);
  for (bool enter : {false, true}) {
    port.calls.clear();
    search("是否失效", "1", true, enter);
    ASSERT_EQ(port.informs.size(), enter ? 2u : 1u);
    EXPECT_EQ(port.informs.back(), G("请输入[真]或[假]。\r\n[真]代表已失效，[假]代表未失效。"));
    EXPECT_EQ(state.searchCondition, "");
    EXPECT_EQ(logged(), "");
    EXPECT_TRUE(highlighted().empty());
    EXPECT_EQ(port.calls, std::vector<std::string>{"focus:SearchCondition"});
  }
}

// 更新日期 is not a searchable item: only the highlights are cleared, with no log and no focus change.
TEST_F(MainSearchTest, AnUnknownItemOnlyClearsTheHighlights) {
  add({{"1", "x", "", "", "", ""}});
  state.list.setHighlighted(0, true);
  search("更新日期", "x", true, true);
  EXPECT_TRUE(highlighted().empty());
  EXPECT_EQ(logged(), "");
  EXPECT_TRUE(port.calls.empty());
}

TEST_F(MainSearchTest, FocusAndScrollFollowTheTrigger) {
  // Records 3 and 21 hold the hits, so the hits sit on rows 2 and 20.
  for (int r = 1; r <= 30; ++r)
    add({{std::to_string(r), r == 3 || r == 21 ? "hit" : "miss", "", "", "", ""}});
  const std::vector<std::string> enterEnd{"focus:List", "focus:List", "focus:SearchCondition",
                                          "select:SearchCondition"};
  const struct {
    std::string condition;
    bool fuzzy, enter;
    std::vector<std::string> calls;
  } cases[] = {
      {"hit", false, false, {"focus:List"}},
      {"hit", false, true, enterEnd},
      // Fuzzy off and no hit: the focus stays where it was.
      {"none", false, false, {}},
      {"none", false, true, {"focus:List", "focus:SearchCondition", "select:SearchCondition"}},
      // Fuzzy on: the list takes the focus at every row.
      {"none", true, false, {"focus:List"}},
  };
  // The port records are cleared for each case, while the highlights simply carry over from case
  // to case.
  for (const auto& c : cases) {
    port.calls.clear();
    port.visibleCalls.clear();
    search("编码", c.condition, c.fuzzy, c.enter);
    EXPECT_EQ(port.calls, c.calls) << c.condition << " " << c.fuzzy << " " << c.enter;
    // Hits at rows 2 and 20: 25 then 2, the last 9 rows follow row 20.
    EXPECT_EQ(port.visibleCalls,
              c.condition == "hit" ? std::vector<int>({25, 2, 29, 20}) : std::vector<int>{});
  }
}

}  // namespace
}  // namespace qlx
