#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "lists/jump.h"

namespace qlx {
namespace {

// The rows a list's view is asked to make visible, in order.
struct VisibleRows : ListViewPort {
  std::vector<int> rows;
  void ensureRowVisible(int row) override { rows.push_back(row); }
  void focusList() override {}
};

TEST(ScrollRowNearTop, ShowsRowPlusLThenRowOrTheEnd) {
  const struct {
    int rows, row, l;
    std::vector<int> visible;
  } cases[] = {
      {100, 10, 23, {33, 10}},
      {100, 76, 23, {99, 76}},
      // 23 rows from row 77 on: row + L is 100, past the list, and skipped.
      {100, 77, 23, {77}},
      {100, 78, 23, {99, 78}},
      {100, 99, 25, {99, 99}},
      {10, 0, 24, {9, 0}},
      // A row past the end only shows the end.
      {10, 10, 25, {9}},
      {100, INT_MAX, 25, {99}},
      {0, 0, 23, {}},
  };
  for (const auto& c : cases) {
    VisibleRows view;
    scrollRowNearTop(view, c.rows, c.row, c.l);
    EXPECT_EQ(view.rows, c.visible) << c.rows << " " << c.row << " " << c.l;
  }
}

}  // namespace
}  // namespace qlx
