#pragma once

#include <functional>
#include <string>

#include "lists/list_state.h"
#include "windows/common/main_state.h"

namespace qlx {

// 从创意工坊接口更新信息 from the context menu of a window's list: the
// marked rows (all rows, after a question, when none is marked) get their
// details from the workshop's interface, up to 100 per request, and the
// index and the list cells show them at once. The report goes to that
// window's result log. Closing a window abandons the request in flight;
// what was applied before stays.

// The list the operation was started from and its window's services.
struct WebApiTarget {
  ListState& list;
  std::function<int(int fieldNo)> columnOf;  // -1: the field is not shown
  std::function<bool(const std::string&)> confirm;
  std::function<void(int)> processEvents;
  std::function<void(std::string)> setStatus;
  std::function<void(const std::string&)> appendLog;
  std::function<bool()> progress;
  std::function<bool()> stopRequested;
  // The end of the operation, while the controls are still locked.
  std::function<void()> beforeUnlock = [] {};
};

// The operation on that list; main is MainWindow's context, whose controls
// are locked meanwhile.
void updateFromWebApi(WebApiTarget& target, MainContext& main);

}  // namespace qlx
