#pragma once

#include <QString>
#include <QWidget>
#include <functional>

namespace qlx {

class CopyBinding;

// How a window runs its handlers, shared by the three windows: a handler
// counts as busy in the window's state (and in MainWindow's, for another
// window) while it runs; a close asked for meanwhile waits until the last
// handler has returned, asking a long operation to stop after its item, and
// then happens from the event loop.
class WindowShell {
 public:
  // busy: the window's count of running handlers; stop: the flag its long
  // operations watch (nullptr when it has none).
  WindowShell(QWidget* window, int& busy, bool* stop) : window_(window), busy_(busy), stop_(stop) {}

  // Runs a handler counted as busy here and, when given, in mainBusy.
  void run(const std::function<void()>& handler, int* mainBusy = nullptr);
  // From closeEvent: true when a handler is running, so the close waits
  // (the event is then to be ignored).
  bool deferClose();
  // From closeEvent of a window with a copy button: false when the close
  // waits for a handler, or the window's running copy was not let go.
  bool mayClose(CopyBinding& copy);
  // After a handler has returned: a close that waited happens now.
  void closeIfAsked();
  // A close that waited is not wanted any more (the program ends anyway).
  void forgetClose();

 private:
  QWidget* window_;
  int& busy_;
  bool* stop_;
  bool closeAsked_ = false;
};

// A control the window's table built, by its name: looked up once, when the
// window is built, never inside an operation.
template <class T>
T* builtControl(const QWidget* root, const char* name) {
  return root->findChild<T*>(QString::fromUtf8(name));
}

}  // namespace qlx
