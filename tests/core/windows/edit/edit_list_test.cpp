#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "index/index_store.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "support/fakes.h"
#include "windows/common/record_display.h"
#include "windows/edit/categories.h"
#include "windows/edit/edit_list.h"
#include "windows/edit/edit_search.h"

namespace qlx {
namespace {

using test::G;

std::string code(int k) { return std::to_string(2550000000LL + k); }

class EditWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::vector<std::string> codes;
    for (int k = 1; k <= 10; ++k) codes.push_back(code(k));
    fx.addRecords(codes);
    IndexStore store;
    store.open(fx.ctx.storePath());
    for (int k = 1; k <= 10; ++k) {
      store.goTo(k);
      store.writeField(field::kName, G("名称") + std::to_string(k));
      store.writeField(field::kDesc1, "desc " + std::to_string(k) + "<br>b<br>c");
    }
    store.goTo(7);
    store.writeField(field::kAuthor, std::string("Ann"));
    store.writeField(field::kImageUrl, std::string("http://img.test/7.jpg"));
    store.writeField(field::kGone, true);
    store.writeField(field::kMainType, std::string("Mod"));
    store.writeField(field::kTag1 + 2, G("地图"));
    store.writeField(field::kUpdated, DateTime{2015, 3, 24, 20, 5, 0});
  }
  void open() {
    openEditWindow(fx.ctx);
    ASSERT_EQ(fx.port.editWindow, &fx.edit);
    fx.editState.list.takeChanges();
  }
  const ListState& rows() const { return fx.editState.list; }
  test::EditFixture fx;
};

TEST_F(EditWindowTest, OpensWithTheTenColumnsOfEveryRecordAndComesBackAsItWas) {
  open();
  EXPECT_EQ(fx.port.calls, (std::vector<std::string>{"lock", "create", "unlock"}));
  ASSERT_EQ(rows().rowCount(), 10);
  const std::vector<std::string> want = {
      "7",   code(7), G("名称7"), "Ann",     G("真"),
      "Mod", "",      "",         G("地图"), G("2015年3月24日20时5分")};
  for (int c = 0; c < editcol::kCount; ++c)
    EXPECT_EQ(rows().cell(6, c), want[static_cast<size_t>(c)]) << c;
  EXPECT_EQ(rows().cell(0, editcol::kGone), G("假"));

  // ">" again only brings the window to the front: marks and rows stay.
  fx.editState.list.setMarked(3, true);
  openEditWindow(fx.ctx);
  EXPECT_EQ(fx.port.activations, 1);
  EXPECT_EQ(rows().rowCount(), 10);
  EXPECT_TRUE(rows().marked(3));
}

TEST_F(EditWindowTest, MissingDataFilesNameTheFileAndEndTheProgram) {
  struct Case {
    const char* file;
    const char* message;
  } cases[] = {{"DOZevu.edb", "DOZevu.edb文件不存在！"},
               {"ZEZuroz.txt", "ZEZuroz.txt文件不存在！"}};
  for (const Case& c : cases) {
    using Op = std::function<void(test::EditFixture&)>;
    const std::pair<const char*, Op> ops[] = {
        {"open", [](test::EditFixture& f) { openEditWindow(f.ctx); }},
        {"show all", [](test::EditFixture& f) { showAllRows(f.edit); }},
        {"extract", [](test::EditFixture& f) { extractCategories(f.edit); }},
    };
    for (const auto& [what, op] : ops) {
      test::EditFixture f;
      f.editState.list.appendRow({"1", "111"});
      std::filesystem::remove(f.dir.path() / c.file);
      op(f);
      EXPECT_EQ(f.port.informs, std::vector<std::string>{G(c.message)}) << what;
      EXPECT_TRUE(f.port.ended) << what;
      EXPECT_EQ(f.port.editWindow, nullptr) << what;
      EXPECT_EQ(f.editState.list.rowCount(), 1) << what;
      EXPECT_TRUE(std::find(f.port.calls.begin(), f.port.calls.end(), "lock") == f.port.calls.end())
          << what;
    }
  }
}

TEST_F(EditWindowTest, ARowShowsItsModInMainWindowEvenAfterMainWindowWasSorted) {
  open();
  fx.dir.write(code(7) + "/" + code(7) + ".jpg", "JPEG7");
  showRowInMainWindow(fx.edit, 6);
  EXPECT_EQ(fx.state.previewCaption, G("预览图:7/") + code(7));
  EXPECT_EQ(fx.port.clipboard, code(7));
  EXPECT_EQ(fx.port.currentRows, std::vector<int>{6});
  EXPECT_EQ(fx.state.pictureBytes, "JPEG7");
  EXPECT_FALSE(fx.state.noPreviewVisible);
  EXPECT_EQ(fx.state.modInfo, "desc 7\r\nb\r\nc\r\n");

  // MainWindow's list reversed: record 7 now stands in row 3.
  std::vector<int> reversed(10);
  for (int i = 0; i < 10; ++i) reversed[static_cast<size_t>(i)] = 9 - i;
  fx.state.list.reorder(reversed);
  showRowInMainWindow(fx.edit, 1);
  EXPECT_EQ(fx.port.currentRows.back(), 8) << "record 2";
  EXPECT_TRUE(fx.state.noPreviewVisible);
  EXPECT_EQ(fx.state.modInfo, "desc 2\r\nb\r\nc\r\n");

  openRowFolder(fx.edit, 1);
  EXPECT_EQ(fx.port.opened, std::vector<std::string>{joinPath(fx.dir.str(), code(2))});
}

TEST_F(EditWindowTest, ARowWhoseNumberNowHoldsAnotherModIsFoundByItsWorkshopId) {
  open();
  // The index was rebuilt meanwhile: record 3 is now another MOD, and the
  // row's MOD is record 9.
  fx.editState.list.setCell(2, editcol::kCode, code(9));
  showRowInMainWindow(fx.edit, 2);
  EXPECT_EQ(fx.state.previewCaption, G("预览图:9/") + code(9));
  EXPECT_EQ(fx.state.modInfo, "desc 9\r\nb\r\nc\r\n");
  EXPECT_EQ(fx.port.currentRows.back(), 8);

  // A MOD no record holds any more: its own caption, no description, and
  // MainWindow's list stays where it is.
  fx.editState.list.setCell(2, editcol::kCode, "999");
  showRowInMainWindow(fx.edit, 2);
  EXPECT_EQ(fx.state.previewCaption, G("预览图:3/999"));
  EXPECT_EQ(fx.state.modInfo, "");
  EXPECT_EQ(fx.port.currentRows.back(), -1);
}

TEST_F(EditWindowTest, ShowingMarkedRowsThenJumpingShowsTheRowsOwnMod) {
  open();
  fx.editState.list.setMarked(1, true);
  fx.editState.list.setMarked(5, true);
  showMarkedRowsOnly(fx.editState);
  ASSERT_EQ(rows().rowCount(), 2);
  EXPECT_EQ(rows().cell(1, 0), "6");
  EXPECT_TRUE(rows().marked(0) && rows().marked(1));

  // The number is the one the rows show: 6 is the second row now.
  fx.editState.jumpText = "6";
  editJumpToNumber(fx.edit);
  EXPECT_EQ(fx.state.previewCaption, G("预览图:6/") + code(6));
  EXPECT_EQ(fx.port.clipboard, code(6));
  EXPECT_EQ(fx.state.modInfo, "desc 6\r\nb\r\nc\r\n");
  EXPECT_EQ(rows().highlightedRows(), std::vector<int>{1});
  EXPECT_EQ(fx.editPort.calls,
            (std::vector<std::string>{"focus:List", "focus:JumpBox", "select:JumpBox"}));
  EXPECT_TRUE(fx.port.currentRows.empty()) << "a jump leaves MainWindow's list alone";

  // Past the last row: nothing highlighted, no picture, record 9's text.
  fx.editState.jumpText = "9";
  editJumpToNumber(fx.edit);
  EXPECT_TRUE(rows().highlightedRows().empty());
  EXPECT_TRUE(fx.state.noPreviewVisible);
  EXPECT_EQ(fx.state.previewCaption, G("预览图:9/"));

  // Nothing marked leaves an empty list; 显示全部项目 brings every row back.
  showMarkedRowsOnly(fx.editState);  // both still marked: no change
  EXPECT_EQ(rows().rowCount(), 2);
  fx.editState.list.setAllMarked(false);
  showMarkedRowsOnly(fx.editState);
  EXPECT_EQ(rows().rowCount(), 0);
  showAllRows(fx.edit);
  EXPECT_EQ(rows().rowCount(), 10);
  EXPECT_EQ(rows().cell(9, 0), "10");
}

// Whatever row a jump lands on, MainWindow's caption carries that row's own
// number and WorkshopId: both double-clicks on the picture read the number
// back, so they must find the MOD the picture shows.
TEST_F(EditWindowTest, AJumpCaptionsTheRowItLandsOnSoThePictureFindsThatMod) {
  enum Rows { MarkedFourAndNine, Reversed, MarkedWithAStaleRow };
  const struct {
    Rows rows;
    const char* jump;
    int row, record;
  } cases[] = {
      {MarkedFourAndNine, "2", 1, 9},  // no row shows 2: row 1 holds record 9
      {MarkedFourAndNine, "1", 0, 4},   {MarkedFourAndNine, "9", 1, 9}, {Reversed, "3", 7, 3},
      {MarkedWithAStaleRow, "2", 1, 2},  // the row's number now holds another MOD
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("jump ") + c.jump + ", case " + std::to_string(c.rows));
    test::EditFixture& f = fx;
    f.editState.list.clear();
    f.port.visibleCalls.clear();
    f.port.currentRows.clear();
    showAllRows(f.edit);
    if (c.rows == Reversed) {
      std::vector<int> reversed(10);
      for (int i = 0; i < 10; ++i) reversed[static_cast<size_t>(i)] = 9 - i;
      f.editState.list.reorder(reversed);
    } else {
      f.editState.list.setMarked(3, true);
      f.editState.list.setMarked(8, true);
      showMarkedRowsOnly(f.editState);
      if (c.rows == MarkedWithAStaleRow) f.editState.list.setCell(1, editcol::kCode, code(2));
    }
    f.editState.jumpText = c.jump;
    editJumpToNumber(f.edit);
    const std::string number = std::to_string(c.record);
    EXPECT_EQ(f.state.previewCaption, G("预览图:") + number + "/" + code(c.record));
    EXPECT_EQ(f.port.clipboard, code(c.record));
    EXPECT_EQ(f.state.modInfo, "desc " + number + "\r\nb\r\nc\r\n");
    EXPECT_EQ(rows().highlightedRows(), std::vector<int>{c.row});
    EXPECT_TRUE(f.port.currentRows.empty());

    // The picture's double-click scrolls MainWindow to the shown MOD's row.
    goToShownRow(f.ctx, 47);
    ASSERT_FALSE(f.port.visibleCalls.empty());
    EXPECT_EQ(f.port.visibleCalls.back(), c.record - 1);
  }
}

TEST(EditSearch, ColumnsConditionsAndReports) {
  test::EditFixture fx;
  ListState& list = fx.editState.list;
  for (int k = 1; k <= 40; ++k) {
    std::vector<std::string> cells(editcol::kCount);
    cells[0] = std::to_string(k);
    cells[1] = std::to_string(1000 + k);
    cells[3] = k % 2 ? "Ann" : "Bob";
    cells[5] = "Mod";
    cells[7] = k % 10 == 0 ? G("武器，地图") : G("武器");
    list.appendRow(cells);
  }
  // Category 2 on Chinese tags, fuzzy.
  fx.editState.searchCondition = G("地图");
  fx.editState.category = 2;
  editSearch(fx.edit, EditSearch::Category);
  EXPECT_EQ(list.highlightedRows(), (std::vector<int>{9, 19, 29, 39}));
  EXPECT_TRUE(
      fx.editState.log.ends_with(G("\r\n\r\n已查找到MOD个数：4\r\n序号是：10，20，30，40")));
  // The last hit's row + 23 is past the end: the last row, then the hit.
  EXPECT_EQ(std::vector<int>(fx.editPort.visibleCalls.end() - 2, fx.editPort.visibleCalls.end()),
            (std::vector<int>{39, 39}));

  // Code search, exact, only the first line of the condition; L = 18.
  fx.editState.fuzzy = false;
  fx.editState.searchCondition = "1021\r\n1022";
  fx.editPort.visibleCalls.clear();
  fx.editPort.calls.clear();
  editSearch(fx.edit, EditSearch::Code);
  EXPECT_EQ(list.highlightedRows(), std::vector<int>{20});
  EXPECT_EQ(fx.editPort.visibleCalls, (std::vector<int>{38, 20}));
  EXPECT_EQ(fx.editPort.calls, std::vector<std::string>{"focus:List"});

  // Exact with no equal row: no focus; an empty box does nothing at all.
  fx.editState.searchCondition = "An";
  fx.editPort.calls.clear();
  editSearch(fx.edit, EditSearch::Author);
  EXPECT_TRUE(list.highlightedRows().empty());
  EXPECT_TRUE(fx.editPort.calls.empty());
  const std::string logBefore = fx.editState.log;
  list.setHighlighted(3, true);
  fx.editState.searchCondition.clear();
  editSearch(fx.edit, EditSearch::Name);
  EXPECT_EQ(fx.editState.log, logBefore);
  EXPECT_EQ(list.highlightedRows(), std::vector<int>{3});

  // EditWindow's searches leave MainWindow's list alone; 取消选择 reports nothing here.
  EXPECT_EQ(fx.state.list.rowCount(), 0);
  markAllRows(fx.edit.listWindow());
  unmarkAllRows(fx.edit.listWindow());
  EXPECT_EQ(fx.editState.log, logBefore + G("\r\n\r\n已选择MOD个数：40"));
}

}  // namespace
}  // namespace qlx
