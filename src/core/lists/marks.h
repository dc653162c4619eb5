#pragma once

#include <string>
#include <vector>

#include "lists/list_state.h"
#include "lists/list_view.h"

namespace qlx {

// The row numbers (column-0 texts) of the rows, in the order given, joined
// with "，" as the reports list them.
std::string joinRowNumbers(const ListState& list, const std::vector<int>& rows);

// The three mark buttons of a window. log is the window's result log; the
// view of the list gets the focus after 选择.
void markHighlightedRows(ListState& list, std::string& log, ListViewPort& view);
void markAllRows(ListState& list, std::string& log);
// reportInLog: MainWindow reports "已选择MOD个数：0", EditWindow nothing.
void unmarkAllRows(ListState& list, std::string& log, bool reportInLog);

}  // namespace qlx
