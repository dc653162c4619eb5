#include "gui_support.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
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
    f.write(QByteArray::fromStdString(fromQ(contentFolder())) + "\r\nhttp://127.0.0.1:9/page?id=\r\n");
  }
}

std::string RunDir::file(const QString& name) const { return fromQ(dir_.path() + "/" + name); }

namespace {
void answerWhenShown(const std::shared_ptr<ModalSeen>& seen, QMessageBox::StandardButton button,
                     int triesLeft, std::function<void()> then = {}) {
  QTimer::singleShot(10, qApp, [seen, button, triesLeft, then] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box) {
      if (triesLeft > 0) answerWhenShown(seen, button, triesLeft - 1, then);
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
  answerWhenShown(seen, button, 500);
  return seen;
}

std::shared_ptr<std::vector<ModalSeen>> answerMessageBoxes(
    std::vector<QMessageBox::StandardButton> buttons) {
  auto all = std::make_shared<std::vector<ModalSeen>>();
  auto queue = std::make_shared<std::vector<QMessageBox::StandardButton>>(std::move(buttons));
  auto next = std::make_shared<std::function<void()>>();
  *next = [all, queue, next] {
    if (queue->empty()) return;
    const auto button = queue->front();
    queue->erase(queue->begin());
    auto seen = std::make_shared<ModalSeen>();
    answerWhenShown(seen, button, 500, [all, seen, next] {
      all->push_back(*seen);
      (*next)();
    });
  };
  (*next)();
  return all;
}

std::unique_ptr<MainWindow> startMainWindow(const QString& runDir) {
  auto w = std::make_unique<MainWindow>(runDir);
  w->setFinishWait(0);
  w->show();
  w->startUp();
  return w;
}

}  // namespace qlx::guitest
