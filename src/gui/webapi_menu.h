#pragma once

#include <functional>

class QAction;
class QTableView;

namespace qlx {

// Adds "从创意工坊接口更新信息…" to a list's context menu. run is called when
// it is chosen, but never while an update started from either list is still
// running (the entry is then disabled in both).
QAction* addWebApiMenuEntry(QTableView* list, std::function<void()> run);

}  // namespace qlx
