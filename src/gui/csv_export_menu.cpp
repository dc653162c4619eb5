#include "csv_export_menu.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QTableView>
#include <string>
#include <vector>

#include "dialogs.h"
#include "export/csv_export.h"
#include "list_model.h"
#include "text.h"

namespace qlx {

namespace {

// The folder of the last export, where the next save dialog starts.
QString& lastFolder() {
  static QString folder = QDir::homePath();
  return folder;
}

void exportShownRows(QTableView* view, ListModel* model, QWidget* dialogParent) {
  // The folder only: a file name given here is put into the name box again
  // when the folder has been read, over whatever the user typed meanwhile.
  const QString path = dialogs::pickSaveFile(
      dialogParent, QStringLiteral("导出为CSV"), lastFolder(),
      QStringLiteral("CSV 文件 (*.csv);;所有文件 (*)"), QStringLiteral("csv"));
  if (path.isEmpty()) return;
  lastFolder() = QFileInfo(path).absolutePath();

  // The view's column order, which the user may have changed by dragging
  // the titles, and only the columns it shows.
  const QHeaderView* header = view->horizontalHeader();
  std::vector<int> columns;
  std::vector<std::string> titles;
  for (int visual = 0; visual < header->count(); ++visual) {
    const int logical = header->logicalIndex(visual);
    if (logical < 0 || header->isSectionHidden(logical)) continue;
    columns.push_back(logical);
    titles.push_back(
        model->headerData(logical, Qt::Horizontal, Qt::DisplayRole).toString().toStdString());
  }
  std::string error;
  if (!exportListCsv(model->state(), columns, titles, fromQ(QDir::toNativeSeparators(path)),
                     &error))
    dialogs::inform(dialogParent, QStringLiteral("导出失败：") + QString::fromStdString(error));
}

}  // namespace

void installCsvExportMenu(QTableView* view, ListModel* model, QWidget* dialogParent) {
  auto* action = new QAction(QStringLiteral("导出为CSV…"), view);
  action->setObjectName(QStringLiteral("导出为CSV"));
  view->addAction(action);
  view->setContextMenuPolicy(Qt::ActionsContextMenu);
  QObject::connect(action, &QAction::triggered, view,
                   [view, model, dialogParent] { exportShownRows(view, model, dialogParent); });
}

}  // namespace qlx
