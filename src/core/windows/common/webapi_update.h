#pragma once

#include "windows/common/list_window.h"

namespace qlx {

// 从创意工坊接口更新信息 from the context menu of a window's list: the
// marked rows (all rows, after a question, when none is marked) get their
// details from the workshop's interface, up to 100 per request, and the
// index and the list cells show them at once. The report goes to that
// window's result log. Closing a window abandons the request in flight;
// what was applied before stays.

// The operation on a list window; MainWindow's controls are locked meanwhile.
void updateFromWebApi(ListWindowContext w);

}  // namespace qlx
