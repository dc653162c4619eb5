/*
 * Connects a window's copy button and two progress bars to a CopyJob through the CopyPort
 * interface. Start, cancel and the close guard call the copy functions on ctx_ and then render.
 * Worker updates arrive through post, run queued on this object's thread, and are merged into one
 * render per pass of the event loop. Each dialog method first redraws the window, so it shows the
 * current state before a modal box blocks.
 */
#include "copy_binding.h"

#include <QDir>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <climits>

#include "dialogs.h"
#include "text.h"

namespace qlx {

CopyBinding::CopyBinding(QWidget* window, CopyView view, const std::string& contentFolder,
                         std::function<void()> renderWindow)
    : QObject(window),
      window_(window),
      ctx_{job_, *this, view, contentFolder},
      renderWindow_(std::move(renderWindow)) {
  button_ = window->findChild<QPushButton*>(QStringLiteral("按钮_复制到"));
  bar1_ = window->findChild<QProgressBar*>(QStringLiteral("进度条1"));
  bar2_ = window->findChild<QProgressBar*>(QStringLiteral("进度条2"));
  // bar2_ shows a percentage, so its range is fixed at 0 to 100; bar1_ takes its maximum from the
  // bars' state on each render.
  bar2_->setRange(0, 100);
  for (QProgressBar* bar : {bar1_, bar2_}) {
    bar->setValue(0);
    bar->setTextVisible(false);
  }
  render();
}

// Stopping the job in the destructor's body ends the worker before job_ and ctx_ are destroyed.
CopyBinding::~CopyBinding() { job_.stop(); }

void CopyBinding::start(const std::vector<CopyRow>& marked) {
  startCopy(ctx_, marked);
  render();
}

void CopyBinding::cancel() {
  cancelCopy(ctx_);
  render();
}

bool CopyBinding::allowsClose() {
  const bool allowed = copyAllowsClose(ctx_);
  render();
  return allowed;
}

void CopyBinding::render() {
  button_->setEnabled(!job_.running());
  const CopyBars& bars = ctx_.view.shown.copyBars;
  // Clamping keeps 64-bit counts inside a progress bar's int range: a negative value shows 0, and
  // anything above INT_MAX shows as INT_MAX.
  auto clamp = [](int64_t v) { return static_cast<int>(std::clamp<int64_t>(v, 0, INT_MAX)); };
  // A bar with no maximum would show itself busy; an empty pass shows empty.
  const int max1 = std::max(1, clamp(bars.max1));
  if (bar1_->maximum() != max1) bar1_->setMaximum(max1);
  bar1_->setValue(std::min(max1, clamp(bars.pos1)));
  bar2_->setValue(std::min(100, clamp(bars.pos2)));
  bar1_->setVisible(bars.visible);
  bar2_->setVisible(bars.visible);
}

void CopyBinding::scheduleRender() {
  // A copy of many small files posts thousands of updates: the window is
  // drawn once for all those that arrived together.
  if (renderQueued_) return;
  renderQueued_ = true;
  QTimer::singleShot(0, this, [this] {
    // The flag is cleared before rendering, so an update posted during render or renderWindow
    // schedules another pass instead of being lost.
    renderQueued_ = false;
    render();
    if (renderWindow_) renderWindow_();
  });
}

void CopyBinding::post(std::function<void()> update) {
  // Queued to this object on its thread; Qt drops the call once it is gone.
  QMetaObject::invokeMethod(
      this,
      [this, update = std::move(update)] {
        update();
        scheduleRender();
      },
      Qt::QueuedConnection);
}

bool CopyBinding::pickFolder(const std::string& title, std::string& path) {
  if (renderWindow_) renderWindow_();
  const QString picked = dialogs::pickFolder(window_, toQ(title), toQ(job_.targetFolder));
  if (picked.isEmpty()) return false;
  path = fromQ(QDir::toNativeSeparators(picked));
  return true;
}

bool CopyBinding::confirm(const std::string& text) {
  if (renderWindow_) renderWindow_();
  return dialogs::confirm(window_, toQLines(text));
}

void CopyBinding::inform(const std::string& text) {
  if (renderWindow_) renderWindow_();
  dialogs::inform(window_, toQLines(text));
}

bool CopyBinding::askYesNo(const std::string& text) {
  if (renderWindow_) renderWindow_();
  return dialogs::askYesNo(window_, toQLines(text));
}

}  // namespace qlx
