#pragma once

#include <QString>
#include <functional>

class QAction;
class QTableView;

namespace qlx {

// Adds an entry to a list's context menu that starts a long operation. run
// is called when it is chosen, but never while an operation started from
// such an entry of any list is still running (every such entry is then
// disabled).
QAction* addListOperationEntry(QTableView* list, const QString& text, const QString& objectName,
                               std::function<void()> run);

// Adds "从创意工坊接口更新信息…" to a list's context menu, as above.
QAction* addWebApiMenuEntry(QTableView* list, std::function<void()> run);

}  // namespace qlx
