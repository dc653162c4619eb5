#pragma once

#include <QObject>
#include <functional>
#include <string>
#include <vector>

#include "copy/copy_job.h"

class QProgressBar;
class QPushButton;
class QWidget;

namespace qlx {

// A window's copy button, its two progress bars and its copy job. The
// worker's updates reach the window's state on the window's thread, in
// order, and are dropped once this object is gone; the window is
// re-rendered after them. Destroying it stops and joins the worker.
class CopyBinding final : public QObject, public CopyPort {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(CopyBinding)
 public:
  // The window's 按钮_复制到, 进度条1 and 进度条2 are found by name.
  // contentFolder is MainWindow's 编辑框_创意工坊位置.
  CopyBinding(QWidget* window, CopyView view, const std::string& contentFolder,
              std::function<void()> renderWindow);
  ~CopyBinding() override;

  CopyJob& job() { return job_; }
  CopyContext& context() { return ctx_; }

  // The copy button's click, the cancel key and the close guard.
  void start(const std::vector<CopyRow>& marked);
  void cancel();
  bool allowsClose();

  // Shows the bars and whether the button can start a copy.
  void render();

  // CopyPort
  bool pickFolder(const std::string& title, std::string& path) override;
  bool confirm(const std::string& text) override;
  void inform(const std::string& text) override;
  bool askYesNo(const std::string& text) override;
  void post(std::function<void()> update) override;

 private:
  void scheduleRender();

  QWidget* window_;
  CopyJob job_;
  CopyContext ctx_;
  std::function<void()> renderWindow_;
  QPushButton* button_ = nullptr;
  QProgressBar* bar1_ = nullptr;
  QProgressBar* bar2_ = nullptr;
  bool renderQueued_ = false;
};

}  // namespace qlx
