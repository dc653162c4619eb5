#pragma once

#include <QElapsedTimer>
#include <QWidget>
#include <array>
#include <functional>
#include <vector>

#include "window_shell.h"
#include "windows/edit/edit_state.h"

class QButtonGroup;
class QCheckBox;
class QRadioButton;
class QLineEdit;

namespace qlx {

class LogView;
class CopyBinding;
class ListBinding;

// EditWindow: lays out the controls, forwards their events to the core and
// renders the core's EditState. It is also the EditPort of its operations;
// what it shows in MainWindow goes through MainWindow's state and port.
class EditWindow final : public QWidget, public EditPort {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(EditWindow)
 public:
  // A top-level window that MainWindow owns: it goes when MainWindow goes.
  // It shows the state it is given, which outlives it.
  EditWindow(EditState& state, MainContext& main, QWidget* owner);
  ~EditWindow() override;

  EditState& state() { return state_; }
  EditContext& context() { return ctx_; }
  // The copy behind 按钮_复制到.
  CopyBinding& copy() { return *copy_; }
  void render();

  // EditPort
  void ensureRowVisible(int row) override;
  void focus(EditControl control) override;
  void selectAllText(EditControl control) override;
  void showNow() override;
  bool confirm(const std::string& text) override;
  void processEvents(int waitMs) override;

  // The buttons disabled while one of the window's long operations runs.
  static const QStringList& operationButtonNames();

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void buildControls();
  void wire();
  void pullInputs();
  // Runs a handler with the inputs taken from the controls, then renders
  // both windows. A long one disables the operation buttons while it runs.
  void run(const std::function<void()>& handler, bool longOperation = false);
  QWidget* control(const char* name) const;

  EditState& state_;
  EditContext ctx_;
  WindowShell shell_{this, state_.busy, &state_.stopRequested};
  ListBinding* binding_ = nullptr;
  CopyBinding* copy_ = nullptr;
  LogView* log_ = nullptr;
  QLineEdit* status_ = nullptr;
  QLineEdit* minHours_ = nullptr;
  QLineEdit* maxHours_ = nullptr;
  QLineEdit* jump_ = nullptr;
  QLineEdit* condition_ = nullptr;
  QCheckBox* progressBox_ = nullptr;
  QCheckBox* fuzzyBox_ = nullptr;
  QCheckBox* backupBox_ = nullptr;
  std::array<QRadioButton*, 4> categoryRadios_{};  // 主分类, 分类1..3
  std::vector<QWidget*> operationButtons_;         // operationButtonNames(), in order
  size_t logShown_ = 0;
  QElapsedTimer sinceRender_;
};

}  // namespace qlx
