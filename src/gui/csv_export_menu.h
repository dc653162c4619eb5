#pragma once

class QTableView;
class QWidget;

namespace qlx {

class ListModel;

// Gives a list the context menu entry "导出为CSV…": it asks for a file and
// writes the list's rows as shown (their current order, the columns the
// view shows in the order it shows them, under their titles) as CSV. The
// entry is one of the view's actions, so a window can add more entries
// beside it; it is disabled with the view.
void installCsvExportMenu(QTableView* view, ListModel* model, QWidget* dialogParent);

}  // namespace qlx
