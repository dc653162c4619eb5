#pragma once

#include "windows/common/list_window.h"

namespace qlx {

// Two checks from the context menu of either list, answered offline from
// the stored pages (through the cache beside the index, so that unchanged
// pages are not read again). Both lock the window like the other long
// operations, process events once per item while progress display is on,
// stop when the window is closed, and report in that window's result log. A
// MOD whose page is missing or unreadable has unknown needs, and the log
// says so.

// 检查缺失的依赖项 on a list window: the marked rows (all rows when none is
// marked) are checked for required items that have no folder in the content
// folder. Exactly the rows that miss something are highlighted; the log
// lists them with the missing ids and the names their pages give, each MOD's
// required DLCs on a line of their own, and a summary. MainWindow's controls
// are locked meanwhile.
void checkMissingRequirements(ListWindowContext w);

// 查找需要此项目的MOD on a list window: highlights every row whose page
// requires the MOD of the given row (the list's current row) and lists them
// with a count.
void findItemsRequiring(ListWindowContext w, int row);

}  // namespace qlx
