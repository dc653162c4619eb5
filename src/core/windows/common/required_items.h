#pragma once

#include <functional>
#include <string>

#include "lists/list_state.h"
#include "windows/common/main_state.h"

namespace qlx {

// Two checks from the context menu of either list, answered offline from
// the stored pages (through the cache beside the index, so that unchanged
// pages are not read again). Both lock the window like the other long
// operations, process events once per item while progress display is on,
// stop when the window is closed, and report in that window's result log. A
// MOD whose page is missing or unreadable has unknown needs, and the log
// says so.

// The list the operation was started from and its window's services.
struct RequiredTarget {
  ListState& list;
  std::function<void(int)> processEvents;
  std::function<void(std::string)> setStatus;
  std::function<void(const std::string&)> appendLog;
  std::function<bool()> progress;
  std::function<bool()> stopRequested;
  std::function<void(int)> makeVisible;
  // The end of the operation, while the controls are still locked.
  std::function<void()> beforeUnlock = [] {};
};

// 检查缺失的依赖项 on that list: the marked rows (all rows when none is
// marked) are checked for required items that have no folder in the content
// folder. Exactly the rows that miss something are highlighted; the log
// lists them with the missing ids and the names their pages give, each MOD's
// required DLCs on a line of their own, and a summary. main is MainWindow's
// context, whose controls are locked meanwhile.
void checkMissingRequirements(RequiredTarget& target, MainContext& main);

// 查找需要此项目的MOD on that list: highlights every row whose page requires
// the MOD of the given row (the list's current row) and lists them with a
// count.
void findItemsRequiring(RequiredTarget& target, MainContext& main, int row);

}  // namespace qlx
