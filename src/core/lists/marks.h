#pragma once

#include <string>
#include <string_view>

#include "lists/list_state.h"
#include "lists/list_view.h"

namespace qlx {

// The row numbers (column-0 texts) a report lists, joined with "，" as the
// rows are met: a search with 49,000 hits copies each number once, while
// its row is at hand, and keeps no list of hits besides. The numbers go
// straight onto the end of the log that reports them; what the report says
// before them (their count) is put in front once it is known, so that the
// numbers never pass through a string of their own. Nothing else may be
// added to the log until then.
class RowNumberList {
 public:
  explicit RowNumberList(std::string& log) : log_(log), start_(log.size()) {}
  RowNumberList(const RowNumberList&) = delete;
  RowNumberList& operator=(const RowNumberList&) = delete;

  void add(std::string_view number);
  int count() const { return count_; }
  // Puts head in front of the numbers added so far.
  void putBefore(std::string_view head) { log_.insert(start_, head); }

 private:
  std::string& log_;
  size_t start_;
  int count_ = 0;
};

// The three mark buttons of a window. log is the window's result log; the
// view of the list gets the focus after 选择.
void markHighlightedRows(ListState& list, std::string& log, ListViewPort& view);
void markAllRows(ListState& list, std::string& log);
// reportInLog: MainWindow reports "已选择MOD个数：0", EditWindow nothing.
void unmarkAllRows(ListState& list, std::string& log, bool reportInLog);

}  // namespace qlx
