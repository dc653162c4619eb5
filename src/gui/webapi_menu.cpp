/*
 * Adds context-menu actions to list views and keeps a process-wide registry of them with one
 * running flag. While any entry's operation runs, every registered entry is disabled and further
 * triggers are ignored.
 */
#include "webapi_menu.h"

#include <QAction>
#include <QPointer>
#include <QTableView>
#include <vector>

namespace qlx {

namespace {

// The entries of every list, so that one running operation disables them all.
std::vector<QPointer<QAction>>& entries() {
  static std::vector<QPointer<QAction>> all;
  return all;
}

void enableAll(bool on) {
  auto& all = entries();
  // Entries whose action was deleted along with its list are dropped before the rest are switched.
  std::erase_if(all, [](const QPointer<QAction>& a) { return a.isNull(); });
  for (const QPointer<QAction>& a : all) a->setEnabled(on);
}

bool running = false;

}  // namespace

QAction* addListOperationEntry(QTableView* list, const QString& text, const QString& objectName,
                               std::function<void()> run) {
  auto* action = new QAction(text, list);
  action->setObjectName(objectName);
  // An entry added while an operation runs starts disabled.
  action->setEnabled(!running);
  list->setContextMenuPolicy(Qt::ActionsContextMenu);
  list->addAction(action);
  entries().emplace_back(action);
  QObject::connect(action, &QAction::triggered, list, [run = std::move(run)] {
    // A trigger that arrives while an operation runs is ignored.
    if (running) return;
    running = true;
    enableAll(false);
    run();
    running = false;
    enableAll(true);
  });
  return action;
}

QAction* addWebApiMenuEntry(QTableView* list, std::function<void()> run) {
  return addListOperationEntry(list, QStringLiteral("从创意工坊接口更新信息…"),
                               QStringLiteral("菜单_接口更新信息"), std::move(run));
}

}  // namespace qlx
