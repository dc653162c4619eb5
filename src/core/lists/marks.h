#pragma once

#include <string>
#include <string_view>

#include "lists/list_state.h"
#include "lists/list_view.h"

namespace qlx {

// The row numbers (column-0 texts) a report lists, joined with "，" as the
// rows are met: a search with 49,000 hits copies each number once, while
// its row is at hand, and keeps no list of hits besides.
class RowNumberList {
 public:
  void add(std::string_view number);
  int count() const { return count_; }
  const std::string& text() const { return text_; }

 private:
  std::string text_;
  int count_ = 0;
};

// The three mark buttons of a window. log is the window's result log; the
// view of the list gets the focus after 选择.
void markHighlightedRows(ListState& list, std::string& log, ListViewPort& view);
void markAllRows(ListState& list, std::string& log);
// reportInLog: MainWindow reports "已选择MOD个数：0", EditWindow nothing.
void unmarkAllRows(ListState& list, std::string& log, bool reportInLog);

}  // namespace qlx
