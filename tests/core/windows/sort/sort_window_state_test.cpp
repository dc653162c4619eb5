/*
 * Drives the sort window's state functions against one four-row list built with ten columns.
 * openSortWindow aims a shared SortState at a list and hides its header images. editSortCell grows
 * the key table and fills the editor's choices, and commitSortCell writes the editor text back
 * into the cell. sortKeysFromTable turns table rows into SortKey values, and runMultiSort applies
 * them and closes the window. Every test opens the window on a list before editing or running, and
 * a list destroyed after that leaves the SortState with no target.
 */
#include <gtest/gtest.h>

#include <memory>

#include "support/fakes.h"
#include "windows/sort/sort_window_state.h"

namespace qlx {
namespace {

using test::G;
using Row = SortWindowState::Row;

// A ten-column list, as EditWindow's: number, code, name, author.
std::unique_ptr<ListState> tenColumns() {
  // Each row gives only four cells; the tests read back only column 0, the row number, to see the
  // order.
  auto list = std::make_unique<ListState>(10);
  const std::vector<std::vector<std::string>> rows = {{"1", "30", G("波"), "b"},
                                                      {"2", "10", G("阿"), "a"},
                                                      {"3", "20", G("波"), "c"},
                                                      {"4", "5", G("阿"), "c"}};
  for (const auto& r : rows) list->appendRow(r);
  return list;
}

// Collects column 0 top to bottom, so a sort's result shows as the order of the row numbers.
std::vector<std::string> numbers(const ListState& list) {
  std::vector<std::string> out;
  for (int r = 0; r < list.rowCount(); ++r) out.emplace_back(list.cell(r, 0));
  return out;
}

TEST(SortWindow, OpeningAimsAtTheListAndHidesItsArrows) {
  SortState sort;
  auto list = tenColumns();
  // A column sort first, so the header images are shown before the window opens.
  sortByColumn(sort, *list, 2, KeyType::Text);
  ASSERT_TRUE(list->headerImagesShown());
  // Opening on another list and then on this one checks that the latest open replaces the target.
  ListState other(19);
  openSortWindow(sort, other);
  openSortWindow(sort, *list);
  EXPECT_EQ(sort.target(), list.get());
  EXPECT_FALSE(list->headerImagesShown());
  // The next column sort shows them again.
  sortByColumn(sort, *list, 2, KeyType::Text);
  EXPECT_TRUE(list->headerImagesShown());
}

TEST(SortWindow, TheKeyTableGrowsOneRowPerFocusUpToTheTargetsColumns) {
  SortState sort;
  auto list = tenColumns();
  openSortWindow(sort, *list);
  SortWindowState w;
  // Twelve focus events with no cell (-1, -1) add one row each but stop at ten, the target's
  // column count.
  for (int i = 0; i < 12; ++i) editSortCell(w, sort, -1, -1);
  EXPECT_EQ(w.rows.size(), 10u);
  EXPECT_FALSE(w.editorVisible);

  // Column choices: the target's column numbers, the directions, the types.
  editSortCell(w, sort, 0, 0);
  EXPECT_EQ(w.choices,
            (std::vector<std::string>{"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"}));
  EXPECT_EQ(w.editorText, "1");
  // Setting editorText stands for the user's pick; commitSortCell copies it into the focused cell
  // and hides the editor.
  w.editorText = "3";
  commitSortCell(w);
  EXPECT_EQ(w.rows[0][0], "3");
  EXPECT_FALSE(w.editorVisible);
  editSortCell(w, sort, 0, 1);
  EXPECT_EQ(w.choices, (std::vector<std::string>{G("升序"), G("降序")}));
  editSortCell(w, sort, 0, 2);
  EXPECT_EQ(w.choices, (std::vector<std::string>{G("文本型"), G("数值型"), G("日期型")}));
  // The cell's own text is chosen when it is one of the choices.
  editSortCell(w, sort, 0, 0);
  EXPECT_EQ(w.editorText, "3");
}

TEST(SortWindow, KeysFromTheTable) {
  const std::vector<Row> rows = {
      {"3", G("升序"), G("文本型")},   {"", G("升序"), G("数值型")},    // no column: skipped
      {"4", G("降序"), G("数值型")},   {"2", "", ""},                   // descending date
      {"0", G("升序"), G("文本型")},   {"11", G("升序"), G("文本型")},  // no such column
      {"abc", G("升序"), G("文本型")}, {"10", G("升序"), G("日期型")}};
  // Column text is one-based in the table and zero-based in SortKey: "3" gives column 2 and "10"
  // gives 9, while "", "0", "11" and "abc" fall outside 1 to 10 and drop their rows, leaving four
  // keys from eight rows.
  const std::vector<SortKey> keys = sortKeysFromTable(rows, 10);
  ASSERT_EQ(keys.size(), 4u);
  EXPECT_EQ(keys[0].column, 2);
  EXPECT_TRUE(keys[0].ascending);
  EXPECT_EQ(keys[0].type, KeyType::Text);
  EXPECT_EQ(keys[1].column, 3);
  EXPECT_FALSE(keys[1].ascending);
  EXPECT_EQ(keys[1].type, KeyType::Decimal);
  EXPECT_EQ(keys[2].column, 1);
  EXPECT_FALSE(keys[2].ascending);
  EXPECT_EQ(keys[2].type, KeyType::Date);
  EXPECT_EQ(keys[3].column, 9);
  EXPECT_EQ(keys[3].type, KeyType::Date);
}

TEST(SortWindow, StartSortsByNameThenAuthorDescendingAndCloses) {
  SortState sort;
  auto list = tenColumns();
  openSortWindow(sort, *list);
  SortWindowState w;
  // Name ascending, then author descending: the 阿 rows 4 (c) and 2 (a) come first, then the 波 rows
  // 3 (c) and 1 (b), giving 4, 2, 3, 1.
  w.rows = {{"3", G("升序"), G("文本型")}, {"4", G("降序"), G("文本型")}};
  runMultiSort(w, sort);
  EXPECT_TRUE(w.closed);
  EXPECT_EQ(numbers(*list), (std::vector<std::string>{"4", "2", "3", "1"}));
  // The multi-sort leaves the SortState's ascending flag set.
  EXPECT_TRUE(sort.ascending);

  // An empty table closes without sorting.
  SortWindowState empty;
  runMultiSort(empty, sort);
  EXPECT_TRUE(empty.closed);
  EXPECT_EQ(numbers(*list), (std::vector<std::string>{"4", "2", "3", "1"}));
}

TEST(SortWindow, NeverSortsAListThatIsGone) {
  SortState sort;
  SortWindowState w;
  w.rows = {{"2", G("升序"), G("数值型")}};
  {
    auto list = tenColumns();
    openSortWindow(sort, *list);
    editSortCell(w, sort, -1, -1);
  }
  runMultiSort(w, sort);  // the list was destroyed meanwhile
  EXPECT_TRUE(w.closed);
  EXPECT_EQ(sort.target(), nullptr);
  // Without a target the table does not grow and column choices are none.
  SortWindowState fresh;
  editSortCell(fresh, sort, -1, -1);
  EXPECT_TRUE(fresh.rows.empty());
}

}  // namespace
}  // namespace qlx
