#pragma once

#include <optional>
#include <string_view>
#include <string>

#include "lists/list_state.h"
#include "lists/list_view.h"

namespace qlx {

// Where a jump box's text leads in a list: number n, row n - 1 and its code
// (column 1). Every number past the last row scrolls and highlights alike,
// so such a target is the row just after the last one, without a code.
struct JumpTarget {
  long long n = 0;
  bool inList = false;
  int row = 0;
  std::string code;
};
// nullopt when the text names no row (n < 1).
std::optional<JumpTarget> jumpTarget(const ListState& list, std::string_view jumpText);

// Scrolls the view so that row ends near the top of a list of rowCount rows: row + l
// is made visible first (the last row when fewer than l rows follow), then
// row. Indices outside the list are not passed on.
void scrollRowNearTop(ListViewPort& view, int rowCount, int row, int l);

// The author's-works search on any window's list: the authors (column 3) of
// the marked rows lead to every row by one of them, highlighted and scrolled
// to in the window's view; log is the window's result log.
void findAuthorsWorks(ListState& list, std::string& log, bool fuzzy, ListViewPort& view);

}  // namespace qlx
