#pragma once

#include <functional>
#include <string>

#include "lists/list_state.h"

namespace qlx {

// The three mark buttons of a window. focusList gives the list the input
// focus; log is the window's result log.
void markHighlightedRows(ListState& list, std::string& log, const std::function<void()>& focusList);
void markAllRows(ListState& list, std::string& log);
// reportInLog: MainWindow reports "已选择MOD个数：0", EditWindow nothing.
void unmarkAllRows(ListState& list, std::string& log, bool reportInLog);

}  // namespace qlx
