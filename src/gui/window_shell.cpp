/*
 * Counts running handlers so that a close waits for them: while busy, deferClose records the
 * request and raises the stop flag; once the count is back at zero, closeIfAsked clears both and
 * posts the close.
 */
#include "window_shell.h"

#include <QTimer>

#include "copy_binding.h"

namespace qlx {

void WindowShell::run(const std::function<void()>& handler, int* mainBusy) {
  ++busy_;
  if (mainBusy) ++*mainBusy;
  handler();
  if (mainBusy) --*mainBusy;
  --busy_;
}

bool WindowShell::deferClose() {
  if (busy_ == 0) return false;
  closeAsked_ = true;
  if (stop_) *stop_ = true;
  return true;
}

bool WindowShell::mayClose(CopyBinding& copy) { return !deferClose() && copy.allowsClose(); }

void WindowShell::closeIfAsked() {
  if (busy_ > 0 || !closeAsked_) return;
  forgetClose();
  // A zero-delay timer makes the close run from the event loop, after the current handler has
  // returned.
  QTimer::singleShot(0, window_, &QWidget::close);
}

void WindowShell::forgetClose() {
  closeAsked_ = false;
  if (stop_) *stop_ = false;
}

}  // namespace qlx
