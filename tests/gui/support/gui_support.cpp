#include "gui_support.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QTableView>
#include <QtTest>
#include <QTimer>

#include "index/index_store.h"
#include "platform/files.h"
#include "text.h"

namespace qlx::guitest {

RunDir::RunDir(const std::vector<std::string>& codes, bool withIndex, bool withSettings) {
  QDir(dir_.path()).mkpath(QStringLiteral("content"));
  if (withIndex) {
    IndexStore::create(file(QStringLiteral("DOZevu.edb")));
    IndexStore store;
    store.open(file(QStringLiteral("DOZevu.edb")));
    for (const auto& c : codes) store.addRecord(store.recordCount() + 1, c);
    store.close();
  }
  if (withSettings) {
    QFile f(dir_.path() + QStringLiteral("/ZEZuroz.txt"));
    f.open(QIODevice::WriteOnly);
    f.write(QByteArray::fromStdString(fromQ(contentFolder())) +
            "\r\nhttp://127.0.0.1:9/page?id=\r\n");
  }
}

std::string RunDir::file(const QString& name) const { return fromQ(dir_.path() + "/" + name); }

namespace {
// Polls for a modal message box and answers it; stops when the caller has
// let go of what it watches (so a test's leftover answer never meets the
// next test's box).
void answerWhenShown(std::weak_ptr<void> alive, const std::shared_ptr<ModalSeen>& seen,
                     QMessageBox::StandardButton button, int triesLeft,
                     std::function<void()> then = {}) {
  QTimer::singleShot(10, qApp, [alive, seen, button, triesLeft, then] {
    if (alive.expired()) return;
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box) {
      if (triesLeft > 0) answerWhenShown(alive, seen, button, triesLeft - 1, then);
      return;
    }
    seen->shown = true;
    seen->title = box->windowTitle();
    seen->text = box->text();
    if (QAbstractButton* b = box->button(button)) b->click();
    else box->reject();
    if (then) then();
  });
}
}  // namespace

std::shared_ptr<ModalSeen> answerNextMessageBox(QMessageBox::StandardButton button) {
  auto seen = std::make_shared<ModalSeen>();
  answerWhenShown(seen, seen, button, 500);
  return seen;
}

std::shared_ptr<std::vector<ModalSeen>> answerMessageBoxes(
    std::vector<QMessageBox::StandardButton> buttons) {
  auto all = std::make_shared<std::vector<ModalSeen>>();
  std::weak_ptr<std::vector<ModalSeen>> weakAll = all;
  auto queue = std::make_shared<std::vector<QMessageBox::StandardButton>>(std::move(buttons));
  auto next = std::make_shared<std::function<void()>>();
  std::weak_ptr<std::function<void()>> weakNext = next;
  *next = [weakAll, queue, weakNext] {
    auto owner = weakAll.lock();
    if (!owner || queue->empty()) return;
    const auto button = queue->front();
    queue->erase(queue->begin());
    auto seen = std::make_shared<ModalSeen>();
    answerWhenShown(weakAll, seen, button, 500, [weakAll, seen, weakNext] {
      if (auto list = weakAll.lock()) list->push_back(*seen);
      if (auto n = weakNext.lock()) (*n)();
    });
  };
  (*next)();
  // The chain lives as long as the list it fills.
  return std::shared_ptr<std::vector<ModalSeen>>(all.get(), [all, next](auto*) {});
}

void chooseFromContextMenu(QTableView* list, const QString& entry) {
  bool chosen = false;
  QTimer::singleShot(50, list, [&chosen, entry] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    QVERIFY(menu);
    QAction* action = nullptr;
    for (QAction* a : menu->actions())
      if (a->text() == entry) action = a;
    QVERIFY(action);
    QVERIFY(action->isEnabled());
    chosen = true;
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
  });
  const QPoint at = list->visualRect(list->model()->index(0, 2)).center();
  QContextMenuEvent event(QContextMenuEvent::Mouse, at, list->viewport()->mapToGlobal(at));
  QApplication::sendEvent(list->viewport(), &event);
  QTRY_VERIFY(chosen);
}

std::unique_ptr<MainWindow> startMainWindow(const QString& runDir, HttpClient* http) {
  auto w = std::make_unique<MainWindow>(runDir, http);
  w->setFinishWait(0);
  w->show();
  w->startUp();
  return w;
}

}  // namespace qlx::guitest
