/*
 * Checks how list rows are ordered: the integer, decimal, date and text keys made from cell texts,
 * then `sortByColumn`, `columnHeaderClicked` and `sortByKeys` working on a `ListState`. Every sort
 * goes through one `SortState`, which keeps the direction, the last column and which list it last
 * sorted. Each call flips the direction and moves the header arrow images. The helpers build lists
 * with record numbers in column 0 and read one column back top to bottom. The later tests cover
 * finding rows by record number after reorders, and the sort target being dropped when its list is
 * destroyed.
 */
#include <gtest/gtest.h>

#include "lists/list_sort.h"
#include "platform/collate.h"
#include "support/fakes.h"
#include "windows/common/main_state.h"

namespace qlx {
namespace {

using test::G;

// A list whose column 0 is the record number and column c holds the texts.
ListState listOf(const std::vector<std::string>& texts, int column = 1, int columns = 19) {
  // Column count comes from the caller; 19 by default, the width the header-click tests also use.
  ListState list(columns);
  for (size_t i = 0; i < texts.size(); ++i) {
    // `appendRow` returns the index of the new row; record numbers count from 1, so the texts
    // {"c","a","b"} become records 1, 2, 3.
    const int r = list.appendRow({std::to_string(i + 1)});
    list.setCell(r, column, texts[i]);
  }
  // Drains the pending change record, so a later `takeChanges()`, as in the marks test, sees only
  // what the sort itself did.
  list.takeChanges();
  return list;
}

std::vector<std::string> column(const ListState& list, int c) {
  std::vector<std::string> out;
  for (int r = 0; r < list.rowCount(); ++r) out.emplace_back(list.cell(r, c));
  return out;
}

using Texts = std::vector<std::string>;

// The decimal key is the number times 10000 with the rest cut off: "3.14159" gives 31415, not
// 31416. A text with no leading number gives 0, leading spaces are skipped, and a value too large
// for 64 bits stops at `INT64_MAX` in both keys.
TEST(SortKeys, NumbersAreTheirLeadingNumberIn64Bits) {
  struct Case {
    const char* text;
    int64_t integer, decimal;
  } cases[] = {
      {"10", 10, 100000},
      {"9", 9, 90000},
      {"abc", 0, 0},
      {"-3", -3, -30000},
      {"2551690809", 2551690809LL, 25516908090000LL},
      {"12.7", 12, 127000},
      {"12.2", 12, 122000},
      {"  1.25x", 1, 12500},
      {"1.2", 1, 12000},
      {"-0.5", 0, -5000},
      {"3.14159", 3, 31415},  // cut, not rounded
      {"", 0, 0},
      {"99999999999999999999999", INT64_MAX, INT64_MAX},
  };
  // Both keys are checked on the same text, so a case fails with the text that broke it.
  for (const Case& c : cases) {
    EXPECT_EQ(integerKey(c.text), c.integer) << c.text;
    EXPECT_EQ(decimalKey(c.text), c.decimal) << c.text;
  }
}

// Texts that are empty, not dates, or have month 13 all fall to `kEarliestDate`. Each entry of
// `later` adds a finer part or a later day and must key strictly higher. The last check needs both
// written forms of the same moment to key alike.
TEST(SortKeys, DatesOrderAsTheListsShowThem) {
  const Texts later = {G("2015年3月24日"),        G("2015年3月24日20时"),
                       G("2015年3月24日20时5分"), G("2015年3月24日20时5分7秒"),
                       G("2015年10月1日"),        "2016-01-04 09:05:03"};
  EXPECT_EQ(dateKey(""), kEarliestDate);
  EXPECT_EQ(dateKey("abc"), kEarliestDate);
  EXPECT_EQ(dateKey(G("2015年13月1日")), kEarliestDate);
  for (size_t i = 1; i < later.size(); ++i)
    EXPECT_LT(dateKey(later[i - 1]), dateKey(later[i])) << i;
  EXPECT_EQ(dateKey(G("2015年3月24日20时0分7秒")), dateKey("2015-03-24 20:00:07"));
}

// Each neighbouring pair is checked both ways round. `collationKey` must order the same way as
// `compareText`: empty first, then the digit, then "a" before "A", then the two Latin letters
// before the three others.
TEST(Collation, ChineseInPinyinOrderAndLatinAlphabetically) {
  const Texts ordered = {"", "1", "a", "A", "b", G("阿"), G("波"), G("陈")};
  for (size_t i = 1; i < ordered.size(); ++i) {
    EXPECT_LT(compareText(ordered[i - 1], ordered[i]), 0) << i;
    EXPECT_GT(compareText(ordered[i], ordered[i - 1]), 0) << i;
    EXPECT_LT(collationKey(ordered[i - 1]), collationKey(ordered[i])) << i;
  }
  EXPECT_EQ(compareText(G("波"), G("波")), 0);
}

// With integer keys "abc" counts as 0 and lands between -3 and 9. 12.7 and 12.2 both key 12, so
// they keep their input order, 12.7 first. That holds in both directions, so the sort must be
// stable.
TEST(ColumnSort, KeyTableBothWaysWithStableTies) {
  const Texts cells = {"10", "9", "abc", "-3", "2551690809", "12.7", "12.2"};
  SortState sort;
  ListState list = listOf(cells);
  sortByColumn(sort, list, 1, KeyType::Integer);
  EXPECT_TRUE(sort.ascending);
  EXPECT_EQ(column(list, 1), (Texts{"-3", "abc", "9", "10", "12.7", "12.2", "2551690809"}));
  // Descending: 12.7 and 12.2 tie and stay in the order the list had them.
  sortByColumn(sort, list, 1, KeyType::Integer);
  EXPECT_FALSE(sort.ascending);
  EXPECT_EQ(column(list, 1), (Texts{"2551690809", "12.7", "12.2", "10", "9", "abc", "-3"}));

  // Four decimal places tell 12.7 from 12.2.
  ListState decimals = listOf(cells);
  // A new list, but the same `SortState`; the check reads only the order, which puts 12.2 (122000)
  // before 12.7 (127000).
  sortByColumn(sort, decimals, 1, KeyType::Decimal);
  EXPECT_EQ(column(decimals, 1), (Texts{"-3", "abc", "9", "10", "12.2", "12.7", "2551690809"}));
}

// The mark on row 0 (record 1) and the highlight on row 2 (record 3) travel with their rows. They
// end on rows 2 and 1, and the old row 0 is no longer marked. The sort reports itself as a full
// reset of the list.
TEST(ColumnSort, RowsMoveWithTheirMarksAndHighlights) {
  SortState sort;
  ListState list = listOf({G("陈"), G("阿"), G("波")}, 2);
  list.setMarked(0, true);
  list.setHighlighted(2, true);
  sortByColumn(sort, list, 2, KeyType::Text);
  EXPECT_EQ(column(list, 2), (Texts{G("阿"), G("波"), G("陈")}));
  EXPECT_EQ(column(list, 0), (Texts{"2", "3", "1"}));
  EXPECT_TRUE(list.marked(2));
  EXPECT_FALSE(list.marked(0));
  EXPECT_EQ(list.highlightedRows(), std::vector<int>{1});
  EXPECT_TRUE(list.takeChanges().reset);
}

// The direction flips at every click in either list; the arrow follows the
// clicked column and the new column takes the previous one's image.
TEST(ColumnSort, ClickSequencesFlipTheDirectionAndMoveTheArrows) {
  // The two lists have different widths (19 and 10) and share one `SortState`, so the direction
  // alternates across both.
  SortState sort;
  ListState main = listOf({"b", "a"}, 3);
  ListState edit = listOf({"x", "y"}, 3, 10);
  struct Step {
    ListState* list;
    int column;
    bool ascending;
    std::vector<int> images;  // the list's columns 0, 2, 3, 5
  } steps[] = {
      {&main, 2, true, {-1, 1, -1, -1}},   // column 0 had no arrow: down
      {&main, 2, false, {-1, 0, -1, -1}},  // again: turned over
      {&main, 3, true, {-1, -1, 0, -1}},   // takes column 2's image
      {&main, 5, false, {-1, -1, -1, 0}},
      {&main, 5, true, {-1, -1, -1, 1}},
      {&main, 0, false, {1, -1, -1, -1}},
      {&edit, 3, true, {-1, -1, 1, -1}},   // the other list continues the alternation
      {&main, 0, false, {1, -1, -1, -1}},  // column 3 of this list had none
  };
  // Step index, used only in the failure messages.
  int i = 0;
  for (const Step& s : steps) {
    sortByColumn(sort, *s.list, s.column, KeyType::Text);
    EXPECT_EQ(sort.ascending, s.ascending) << "step " << i;
    EXPECT_EQ(sort.target(), s.list) << "step " << i;
    // Only these four columns are read; each step expects -1, meaning no image, on the columns
    // without the arrow.
    const std::vector<int> images = {s.list->headerImage(0), s.list->headerImage(2),
                                     s.list->headerImage(3), s.list->headerImage(5)};
    EXPECT_EQ(images, s.images) << "step " << i;
    EXPECT_TRUE(s.list->headerImagesShown());
    ++i;
  }
}

// On an empty list the click still flips the direction to ascending. It leaves `lastColumn` at 0
// and puts no arrow on column 4, and the status still reports 0 records and 0 ms.
TEST(ColumnSort, EmptyListFlipsTheDirectionOnly) {
  SortState sort;
  ListState list(19);
  std::string status;
  columnHeaderClicked(sort, list, 4, mainListColumns(), status);
  EXPECT_TRUE(sort.ascending);
  EXPECT_EQ(sort.lastColumn, 0);
  EXPECT_EQ(list.headerImage(4), -1);
  EXPECT_EQ(status, G("对第4列中的0条记录排序，共耗时：0毫秒"));
}

// Column 0 of `mainListColumns()` sorts as numbers, giving 9, 10, 100 rather than the text order
// 10, 100, 9. The time in the status varies, so only its start (`rfind` at 0) and its end are
// checked.
TEST(ColumnSort, HeaderClickSortsNumbersAsNumbersAndReportsTheTime) {
  SortState sort;
  ListState list(19);
  for (const char* n : {"10", "9", "100"}) list.appendRow({n});
  std::string status;
  columnHeaderClicked(sort, list, 0, mainListColumns(), status);
  EXPECT_EQ(column(list, 0), (Texts{"9", "10", "100"}));
  EXPECT_EQ(status.rfind(G("对第0列中的3条记录排序，共耗时："), 0), 0u) << status;
  EXPECT_EQ(status.substr(status.size() - G("毫秒").size()), G("毫秒"));
}

// Keys take effect first key first, ties going to the next. By name the records split into {2,4}
// and {1,3,5}. By author, descending, that gives 4 (c) before 2 (a), and 3 and 5 (c) before 1 (b).
// The number puts 3 (1.2) before 5 (7), giving 4,2,3,5,1.
TEST(MultiSort, KeysFromTheLastToTheFirstKeepTies) {
  // name, author, number
  SortState sort;
  ListState list(19);
  const std::vector<Texts> rows = {{"1", "", G("波"), "b", "1.5"},
                                   {"2", "", G("阿"), "a", "1.25"},
                                   {"3", "", G("波"), "c", "1.2"},
                                   {"4", "", G("阿"), "c", "1.2"},
                                   {"5", "", G("波"), "c", "7"}};
  for (const auto& r : rows) list.appendRow(r);
  // 名称 ascending, then 作者 descending, then the number ascending.
  sortByKeys(sort, list,
             {{2, true, KeyType::Text}, {3, false, KeyType::Text}, {4, true, KeyType::Decimal}});
  EXPECT_EQ(column(list, 0), (Texts{"4", "2", "3", "5", "1"}));
  EXPECT_TRUE(sort.ascending);  // the first key's direction

  // A single number key: 1.2, 1.25, 1.5 in that order, the tie kept.
  sortByKeys(sort, list, {{4, true, KeyType::Decimal}});
  EXPECT_EQ(column(list, 4), (Texts{"1.2", "1.2", "1.25", "1.5", "7"}));
  EXPECT_EQ(column(list, 0), (Texts{"4", "3", "2", "1", "5"}));
}

// `rowOfRecord` looks a row up by the number in its column 0 and returns -1 when no row has it,
// including 0.
TEST(RecordRows, FoundAfterSortsAndAtOnceInRecordOrder) {
  ListState list = listOf({"c", "a", "b"});
  EXPECT_EQ(list.rowOfRecord(2), 1);
  EXPECT_EQ(list.rowOfRecord(4), -1);
  EXPECT_EQ(list.rowOfRecord(0), -1);
  // New row i takes old row `order[i]`, so record 3 moves to row 0.
  list.reorder({2, 0, 1});
  EXPECT_EQ(list.rowOfRecord(3), 0);
  EXPECT_EQ(list.rowOfRecord(1), 1);
  EXPECT_EQ(list.rowOfRecord(2), 2);
  // A changed number is found where it now stands.
  list.setCell(0, 0, "7");
  EXPECT_EQ(list.rowOfRecord(7), 0);
  EXPECT_EQ(list.rowOfRecord(3), -1);

  // Only the marked rows kept: the rows that remain are found where they
  // now stand, the others not at all.
  ListState marked = listOf({"a", "b", "c", "d"});
  marked.reorder({3, 2, 1, 0});
  EXPECT_EQ(marked.rowOfRecord(1), 3);
  marked.setMarked(1, true);
  marked.setMarked(3, true);
  marked.keepMarkedRows();
  EXPECT_EQ(marked.rowOfRecord(3), 0);
  EXPECT_EQ(marked.rowOfRecord(1), 1);
  EXPECT_EQ(marked.rowOfRecord(4), -1);
  EXPECT_EQ(marked.rowOfRecord(2), -1);
}

// The target is matched by address: a copy of the list is not it, and destroying the list clears
// it to `nullptr`.
TEST(SortTarget, ForgottenWhenItsListIsDestroyed) {
  SortState sort;
  {
    ListState list(10);
    list.appendRow({"1"});
    sortByColumn(sort, list, 0, KeyType::Integer);
    EXPECT_EQ(sort.target(), &list);
    ListState copy = list;  // a copy is not the target
    EXPECT_NE(sort.target(), &copy);
  }
  EXPECT_EQ(sort.target(), nullptr);
}

}  // namespace
}  // namespace qlx
