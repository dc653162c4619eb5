#pragma once

#include <QApplication>
#include <QMessageBox>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QtTest>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "main_window.h"
#include "window_set.h"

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

// The program's windows over their states, held like a pointer to their
// MainWindow; reset() ends the windows, then the states, as the program does.
class Windows {
 public:
  Windows() = default;
  explicit Windows(std::unique_ptr<WindowSet> set) : set_(std::move(set)) {}
  MainWindow* get() const { return set_ ? &set_->mainWindow : nullptr; }
  MainWindow* operator->() const { return get(); }
  MainWindow& operator*() const { return *get(); }
  WindowStates& states() const { return set_->states; }
  void reset() { set_.reset(); }

 private:
  std::unique_ptr<WindowSet> set_;
};

// A started MainWindow over a run directory, its final pause shortened.
Windows startMainWindow(const QString& runDir, HttpClient* http = nullptr);

// The offscreen screens a window test program runs on; the last is the
// primary screen.
struct TestScreen {
  QString name;
  QRect geometry;
};

// What every window test program runs in: the windows offscreen on the
// given screens (by default one 1920×1200 screen), at the layout's own font,
// with Qt's own file dialogs (the tests answer them), and the remembered
// window places in a settings folder of the program's own that starts empty.
class TestEnvironment {
 public:
  // Before the application object is made.
  explicit TestEnvironment(const std::vector<TestScreen>& screens = {});
  // Once it is made.
  void setUp(QApplication& app);

 private:
  QTemporaryDir dir_;
};

// Forgets every remembered window place.
void forgetWindowPlaces();

// The controls of a window, shown or not, whose caption (a combo box: its
// longest item; a list: a column title) is wider than the room the control
// gives it, measured with the control's own font, one line per control.
QStringList clippedCaptions(QWidget* window);
// Opens a list's context menu as a right click over its first row does and
// chooses the entry with this text, which must be there and enabled.
void chooseFromContextMenu(QTableView* list, const QString& entry);

template <typename T = QWidget>
T* child(QWidget* window, const char* name) {
  return window->findChild<T*>(QString::fromUtf8(name));
}

}  // namespace qlx::guitest

// The main function of a window test program; screens is a
// std::vector<qlx::guitest::TestScreen>.
#define QLX_GUI_TEST_MAIN_ON(TestObject, screens)       \
  int main(int argc, char** argv) {                     \
    qlx::guitest::TestEnvironment environment{screens}; \
    QApplication app(argc, argv);                       \
    environment.setUp(app);                             \
    TestObject tc;                                      \
    QTEST_SET_MAIN_SOURCE_PATH                          \
    return QTest::qExec(&tc, argc, argv);               \
  }
#define QLX_GUI_TEST_MAIN(TestObject) \
  QLX_GUI_TEST_MAIN_ON(TestObject, std::vector<qlx::guitest::TestScreen>())
