/*
 * Tests the jump box (jumpToNumber), goToShownRow and the marked-authors search (findAuthorsWorks)
 * by what they leave in MainState and in the fake port's clipboard, call and visible-row records.
 * JumpTest builds thirty records through the fixture, then reopens the store to give each one a
 * description, and its jump() only sets state.jumpText before calling jumpToNumber.
 * AuthorsWorksTest skips the store and fills state.list directly, with the number in column 0 and
 * the author in column 3. Its run() returns only the log text that one search appended.
 */
#include <gtest/gtest.h>

#include "index/index_store.h"
#include "support/fakes.h"
#include "windows/common/record_display.h"
#include "windows/main/main_search.h"

namespace qlx {
namespace {

using test::G;

// Records 1..30 with codes c1..c30; record k describes itself as "Dk<br>".
class JumpTest : public ::testing::Test {
 protected:
  // Descriptions are written in a second pass because addRecords only takes codes; the store is
  // closed before any test body runs.
  void SetUp() override {
    std::vector<std::string> codes;
    for (int k = 1; k <= 30; ++k) codes.push_back("c" + std::to_string(k));
    fx.addRecords(codes);
    IndexStore store;
    store.open(fx.ctx.storePath());
    for (int k = 1; k <= 30; ++k) {
      store.goTo(k);
      store.writeField(field::kDesc1, "D" + std::to_string(k) + "<br>");
    }
    store.close();
  }
  // enter stands for the Enter key path, which also hands the focus back to the jump box.
  void jump(const std::string& text, bool enter = false) {
    fx.state.jumpText = text;
    jumpToNumber(fx.ctx, enter);
  }
  test::MainFixture fx;
};

// Jumping to "5" picks row 4: earlier highlights on rows 0 and 7 go, row 7's mark stays, and the
// code is copied to the clipboard.
TEST_F(JumpTest, ShowsTheRowsModHighlightsItAloneAndScrollsItToTheTop) {
  fx.dir.write("c5/c5.jpg", "PICTURE");
  fx.state.list.setHighlighted(0, true);
  fx.state.list.setHighlighted(7, true);
  fx.state.list.setMarked(7, true);
  jump("5");
  EXPECT_EQ(fx.port.clipboard, "c5");
  EXPECT_EQ(fx.state.previewCaption, G("预览图:5/c5"));
  EXPECT_FALSE(fx.state.noPreviewVisible);
  EXPECT_EQ(fx.state.pictureBytes, "PICTURE");
  // The stored "D5<br>" comes back with its <br> turned into a CRLF line break.
  EXPECT_EQ(fx.state.modInfo, "D5\r\n");
  EXPECT_EQ(fx.state.list.highlightedRows(), std::vector<int>{4});
  EXPECT_TRUE(fx.state.list.marked(7));
  // Row 29 is made visible first, then row 4, which brings row 4 to the top of the view.
  EXPECT_EQ(fx.port.visibleCalls, (std::vector<int>{29, 4}));
  EXPECT_EQ(fx.port.calls, std::vector<std::string>{"focus:List"});
}

TEST_F(JumpTest, EnterAlsoSelectsTheBoxForTheNextNumber) {
  // Only the leading number counts: " 2abc" jumps to 2, so row 1; here the first visible row is
  // 26, twenty-five rows below the target.
  jump(" 2abc", true);
  EXPECT_EQ(fx.state.list.highlightedRows(), std::vector<int>{1});
  EXPECT_EQ(fx.port.visibleCalls, (std::vector<int>{26, 1}));
  EXPECT_EQ(fx.port.calls,
            (std::vector<std::string>{"focus:List", "focus:JumpBox", "select:JumpBox"}));
}

// Text that gives no number of one or more leaves the clipboard, the port calls, the visible rows,
// the highlight and the caption as they were, with or without Enter.
TEST_F(JumpTest, NumbersBelowOneDoNothing) {
  fx.state.list.setHighlighted(3, true);
  const std::string caption = fx.state.previewCaption;
  for (const char* text : {"", "abc", "0", "-4", "00"}) {
    for (bool enter : {false, true}) {
      jump(text, enter);
      EXPECT_EQ(fx.port.clipboard, "<unset>") << text;
      EXPECT_TRUE(fx.port.calls.empty()) << text;
      EXPECT_TRUE(fx.port.visibleCalls.empty()) << text;
      EXPECT_EQ(fx.state.list.highlightedRows(), std::vector<int>{3});
      EXPECT_EQ(fx.state.previewCaption, caption);
    }
  }
}

// 45 is past row 29: the caption keeps the typed number but has no code, and the info box shows
// the last record's description.
TEST_F(JumpTest, PastTheLastRowShowsTheLastRecordWithoutCode) {
  fx.state.list.setHighlighted(3, true);
  jump("45");
  EXPECT_EQ(fx.port.clipboard, "");
  EXPECT_EQ(fx.state.previewCaption, G("预览图:45/"));
  EXPECT_TRUE(fx.state.noPreviewVisible);
  EXPECT_EQ(fx.state.modInfo, "D30\r\n");
  EXPECT_TRUE(fx.state.list.highlightedRows().empty());
  EXPECT_EQ(fx.port.visibleCalls, std::vector<int>{29});
  // A 23-digit number behaves like 45 and again only makes row 29 visible.
  jump("99999999999999999999999");
  EXPECT_EQ(fx.state.modInfo, "D30\r\n");
  EXPECT_EQ(fx.port.visibleCalls, (std::vector<int>{29, 29}));
}

// After a sort the number is looked for on the row that shows it; the
// caption, code, picture, description and highlight all belong to that MOD.
TEST_F(JumpTest, AfterAReorderTheJumpFindsTheRowShowingTheNumber) {
  std::vector<int> order;
  for (int r = 29; r >= 0; --r) order.push_back(r);
  // Row r now shows record 30 - r, so record 12 sits on row 18.
  fx.state.list.reorder(order);  // row 0 now shows record 30, row 29 record 1
  jump("1");
  EXPECT_EQ(fx.state.previewCaption, G("预览图:1/c1"));
  EXPECT_EQ(fx.port.clipboard, "c1");
  EXPECT_EQ(fx.state.modInfo, "D1\r\n");
  EXPECT_EQ(fx.state.list.highlightedRows(), std::vector<int>{29});
  jump("30");
  EXPECT_EQ(fx.port.clipboard, "c30");
  EXPECT_EQ(fx.state.modInfo, "D30\r\n");
  EXPECT_EQ(fx.state.list.highlightedRows(), std::vector<int>{0});
}

// The caption the jump leaves is what the picture's double-click reads back:
// after a sort it still leads to the row the jump highlighted.
TEST_F(JumpTest, AfterASortThePictureLeadsBackToTheRowTheJumpShowed) {
  std::vector<int> order;
  for (int r = 29; r >= 0; --r) order.push_back(r);
  fx.state.list.reorder(order);
  const struct {
    const char* jump;
    int row;
  } cases[] = {{"1", 29}, {"30", 0}, {"12", 18}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.jump);
    jump(c.jump);
    EXPECT_EQ(fx.state.previewCaption, G("预览图:") + std::string(fx.state.list.cell(c.row, 0)) +
                                           "/" + std::string(fx.state.list.cell(c.row, 1)));
    EXPECT_EQ(fx.state.list.highlightedRows(), std::vector<int>{c.row});
    for (const int k : {47, 24}) {
      // Cleared first so that back() holds the last row this goToShownRow call made visible.
      fx.port.visibleCalls.clear();
      goToShownRow(fx.ctx, k);
      ASSERT_FALSE(fx.port.visibleCalls.empty());
      // For either argument, the last row goToShownRow made visible is the row the jump
      // highlighted.
      EXPECT_EQ(fx.port.visibleCalls.back(), c.row);
    }
  }
}

class AuthorsWorksTest : public ::testing::Test {
 protected:
  // Row r gets number r + 1, so row indexes and logged numbers differ by one.
  void add(const std::vector<std::string>& authors) {
    for (const auto& a : authors) {
      const int r = state.list.appendRow();
      state.list.setCell(r, 0, std::to_string(r + 1));
      state.list.setCell(r, 3, a);
    }
  }
  std::string run(bool fuzzy) {
    state.fuzzy = fuzzy;
    // The log only grows, so the length before the call marks where this search's text begins.
    const size_t before = state.log.size();
    findAuthorsWorks(ctx.listWindow());
    return state.log.substr(before);
  }
  test::TempDir dir;
  MainState state;
  test::FakePort port;
  MainContext ctx{state, port, dir.str(), nullptr, 0};
};

// With no marked rows only the reminder is logged, and the existing highlight and the focus stay
// as they were.
TEST_F(AuthorsWorksTest, NothingMarkedIsReportedAndChangesNothing) {
  add({"Bob", "Ann"});
  state.list.setHighlighted(1, true);
  EXPECT_EQ(run(true), G("\r\n\r\n请选择至少一条记录进行查找！\r\n"));
  EXPECT_EQ(state.list.highlightedRows(), std::vector<int>{1});
  EXPECT_TRUE(port.calls.empty());
}

// Rows 0, 1 and 3 are marked, so the authors are Bob and Ann, each listed once. Exact matching
// finds rows 0, 1 and 3, logged as 1, 2 and 4. Fuzzy matching ignores case and accepts any author
// that contains the name, which adds bob, BOB, Bobby and Annie. The empty author on row 8 is never
// found.
TEST_F(AuthorsWorksTest, FindsEveryWorkOfTheMarkedAuthorsAndClearsTheMarks) {
  const std::vector<std::string> authors{"Bob",   "Ann",   "bob",  "Bob", "BOB",
                                         "Bobby", "Annie", "Carl", ""};
  const struct {
    bool fuzzy;
    std::vector<int> works;
    std::string log;
  } cases[] = {
      {false,
       {0, 1, 3},
       "\r\n\r\n当前共选择MOD个数：3\r\n作者：\r\nBob\r\nAnn\r\n已查找到MOD个数：4\r\n序号是：1，2，4"},
      {true,
       {0, 1, 2, 3, 4, 5, 6},
       "\r\n\r\n当前共选择MOD个数：3\r\n作者：\r\nBob\r\nAnn\r\n已查找到MOD个数：8\r\n序号是：1，2，3，4，5，6，7"},
  };
  for (const auto& c : cases) {
    state.list.clear();
    add(authors);
    for (int r : {0, 1, 3}) state.list.setMarked(r, true);
    // The logged count includes this earlier highlight (4 = 3 works + Carl), but Carl's number is
    // not in the list.
    state.list.setHighlighted(7, true);  // Carl, highlighted before: kept and counted
    port.visibleCalls.clear();
    port.calls.clear();
    EXPECT_EQ(run(c.fuzzy), G(c.log));
    std::vector<int> expected = c.works;
    expected.push_back(7);
    EXPECT_EQ(state.list.highlightedRows(), expected);
    for (int r = 0; r < state.list.rowCount(); ++r) EXPECT_FALSE(state.list.marked(r));
    // Each work is made visible, then the last one goes near the top.
    std::vector<int> visible = c.works;
    // Row 8 is the last row; making it visible before the last work brings that work near the top.
    visible.insert(visible.end(), {8, c.works.back()});
    EXPECT_EQ(port.visibleCalls, visible);
    EXPECT_EQ(port.calls, std::vector<std::string>{"focus:List"});
  }
}

// Two marked rows with empty authors give an empty author list and no works, yet their marks are
// still cleared. The count of 1 is row 2's earlier highlight.
TEST_F(AuthorsWorksTest, MarkedRowsWithoutAuthorsStillClearTheMarks) {
  add({"", "", "Bob"});
  state.list.setMarked(0, true);
  state.list.setMarked(1, true);
  state.list.setHighlighted(2, true);
  EXPECT_EQ(run(true),
            G("\r\n\r\n当前共选择MOD个数：2\r\n作者：\r\n已查找到MOD个数：1\r\n序号是："));
  EXPECT_FALSE(state.list.marked(0));
  EXPECT_FALSE(state.list.marked(1));
  EXPECT_EQ(state.list.highlightedRows(), std::vector<int>{2});
  EXPECT_TRUE(port.visibleCalls.empty());
}

}  // namespace
}  // namespace qlx
