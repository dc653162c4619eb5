#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "lists/list_state.h"
#include "support/fakes.h"

namespace qlx {
namespace {

using test::G;
using Rows = std::vector<std::vector<std::string>>;

void expectSame(const ListState& list, const Rows& want, const std::string& step) {
  ASSERT_EQ(list.rowCount(), static_cast<int>(want.size())) << step;
  for (int r = 0; r < list.rowCount(); ++r)
    for (int c = 0; c < list.columnCount(); ++c)
      ASSERT_EQ(list.cell(r, c), want[static_cast<size_t>(r)][static_cast<size_t>(c)])
          << step << " row " << r << " column " << c;
}

// A text of n bytes that differs with its seed, with GBK characters, NUL
// bytes and all the high bytes in it.
std::string text(size_t n, unsigned seed) {
  const std::string pieces[] = {G("青岚"), std::string("\0x", 2), "\xff\xfe", "abc", ""};
  std::string s;
  for (unsigned i = 0; s.size() < n; ++i) s += pieces[(seed + i) % 5] + std::to_string(seed);
  s.resize(n);
  return s;
}

// Cells read back as written through appends, changes, removals, moves and
// copies, also after the list has moved its rows to new memory (many large
// changes leave more old texts behind than the list holds).
TEST(ListState, CellsKeepTheirTextsThroughEveryChange) {
  constexpr int kColumns = 5;
  ListState list(kColumns);
  Rows want;
  std::mt19937 random(7);
  auto pick = [&random](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  auto row = [&](unsigned seed) {
    std::vector<std::string> cells(kColumns);
    for (int c = 0; c < kColumns; ++c)
      if (pick(3) != 0)
        cells[static_cast<size_t>(c)] = text(static_cast<size_t>(pick(300)), seed + c);
    return cells;
  };
  for (unsigned k = 0; k < 400; ++k) {
    want.push_back(row(k));
    list.appendRow(want.back());
  }
  list.appendRow();
  want.emplace_back(kColumns);
  // Fewer cells than columns leave the rest empty; more are dropped.
  list.appendRow(std::vector<std::string>{"a", "b"});
  want.push_back({"a", "b", "", "", ""});
  list.appendRow(std::vector<std::string>{"1", "2", "3", "4", "5", "6"});
  want.push_back({"1", "2", "3", "4", "5"});
  expectSame(list, want, "appended");

  // Far more bytes changed than the list holds.
  for (unsigned k = 0; k < 20000; ++k) {
    const int r = pick(list.rowCount()), c = pick(kColumns);
    std::string t = pick(5) == 0 ? std::string() : text(static_cast<size_t>(pick(2000)), k);
    list.setCell(r, c, t);
    want[static_cast<size_t>(r)][static_cast<size_t>(c)] = std::move(t);
  }
  expectSame(list, want, "changed");
  // A cell set from another cell of the same list.
  list.setCell(3, 1, list.cell(5, 2));
  want[3][1] = want[5][2];
  list.setCell(4, 0, list.cell(4, 4));
  want[4][0] = want[4][4];
  expectSame(list, want, "set from itself");

  std::vector<int> order(want.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int>(order.size() - 1 - i);
  list.reorder(order);
  std::reverse(want.begin(), want.end());
  expectSame(list, want, "reordered");

  for (int r = 0; r < list.rowCount(); r += 3) list.setMarked(r, true);
  list.keepMarkedRows();
  Rows kept;
  for (size_t r = 0; r < want.size(); r += 3) kept.push_back(want[r]);
  want = kept;
  expectSame(list, want, "marked rows kept");
  list.removeRowsFrom(50);
  want.resize(50);
  expectSame(list, want, "rows removed");

  // A copy is a list of its own: changing or clearing one leaves the other.
  ListState copy(list);
  ListState assigned(1);
  assigned = list;
  list.setCell(0, 0, "changed");
  list.clear();
  expectSame(copy, want, "copy");
  expectSame(assigned, want, "assigned");
  copy.setCell(1, 1, "x");
  EXPECT_EQ(assigned.cell(1, 1), want[1][1]);
  EXPECT_EQ(list.rowCount(), 0);
  EXPECT_EQ(list.cell(0, 0), "");
  list.appendRow(std::vector<std::string>{"after", "clear"});
  EXPECT_EQ(list.cell(0, 1), "clear");
}

TEST(ListState, CellsOutsideTheListAreEmptyAndCannotBeSet) {
  ListState list(2);
  list.appendRow(std::vector<std::string>{"a", "b"});
  const int outside[][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 2}};
  for (const auto& at : outside) {
    EXPECT_EQ(list.cell(at[0], at[1]), "");
    list.setCell(at[0], at[1], "x");
  }
  EXPECT_EQ(list.rowCount(), 1);
  EXPECT_EQ(list.cell(0, 0), "a");
  EXPECT_EQ(list.cell(0, 1), "b");
}

}  // namespace
}  // namespace qlx
