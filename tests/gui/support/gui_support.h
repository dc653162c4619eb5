#pragma once

#include <QMessageBox>
#include <QString>
#include <QTemporaryDir>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "main_window.h"

class QTableView;

namespace qlx::guitest {

// A run directory with an index (records with the given codes, numbered
// 1..N) and a settings file whose first line is the run directory's
// "content" folder.
class RunDir {
 public:
  explicit RunDir(const std::vector<std::string>& codes = {}, bool withIndex = true,
                  bool withSettings = true);
  QString path() const { return dir_.path(); }
  QString contentFolder() const { return dir_.path() + QStringLiteral("/content"); }
  std::string file(const QString& name) const;

 private:
  QTemporaryDir dir_;
};

// What a modal dialog showed, and the answer given to it.
struct ModalSeen {
  QString title;
  QString text;
  bool shown = false;
};

// Answers the next modal message box with the given button (as a user
// would click it) and records what it said. Call before the action that
// opens the box; keep the returned object alive until then.
std::shared_ptr<ModalSeen> answerNextMessageBox(QMessageBox::StandardButton button);
// Answers every message box that appears, in order, with these buttons.
std::shared_ptr<std::vector<ModalSeen>> answerMessageBoxes(
    std::vector<QMessageBox::StandardButton> buttons);

// A started MainWindow over a run directory, its final pause shortened.
std::unique_ptr<MainWindow> startMainWindow(const QString& runDir, HttpClient* http = nullptr);

// Opens a list's context menu as a right click over its first row does and
// chooses the entry with this text, which must be there and enabled.
void chooseFromContextMenu(QTableView* list, const QString& entry);

template <typename T = QWidget>
T* child(QWidget* window, const char* name) {
  return window->findChild<T*>(QString::fromUtf8(name));
}

}  // namespace qlx::guitest
