#pragma once

#include <QElapsedTimer>
#include <QMainWindow>
#include <QPointer>
#include <functional>
#include <memory>
#include <vector>

#include "window_shell.h"
#include "windows/common/main_state.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QTableView;
class QGroupBox;

namespace qlx {

class LogView;
class CopyBinding;
class EditWindow;
class FolderLock;
class ListBinding;
class PictureWindow;
class ListModel;
struct WindowStates;

// MainWindow: lays out the controls, forwards their events to the core and
// renders the core's MainState. It is also the MainPort of the operations.
// It shows the states it is given, which outlive it (see WindowSet), and
// makes EditWindow's and PictureWindow's anew when it opens them.
class MainWindow final : public QMainWindow, public MainPort {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(MainWindow)
 public:
  MainWindow(WindowStates& states, const QString& runDir, HttpClient* http = nullptr,
             QWidget* parent = nullptr);
  ~MainWindow() override;

  // Takes the run folder for this window's lifetime, checks the data files
  // and loads the settings and the list. False when the program must end
  // (the user has been told why).
  bool startUp();
  // After the set-up: offers to run 新建索引 at once.
  void offerNewIndex();

  MainState& state() { return state_; }
  MainContext& context() { return ctx_; }
  // The pause at the end of a long operation (tests shorten it).
  void setFinishWait(int ms) { ctx_.finishWaitMs = ms; }
  // Pushes the state into the controls now.
  void render();

  // MainPort
  bool confirm(const std::string& text) override;
  void inform(const std::string& text) override;
  void processEvents(int waitMs) override;
  void lockMainControls() override;
  void unlockMainControls() override;
  void ensureRowVisible(int row) override;
  void focus(Control control) override;
  void selectAllText(Control control) override;
  void setClipboard(const std::string& text) override;
  void openFolder(const std::string& path) override;
  bool pickFolder(const std::string& title, std::string& path) override;
  void selectCurrentRow(int row) override;
  bool activateEditWindow() override;
  EditContext* createEditWindow() override;
  PictureContext* activatePictureWindow() override;
  PictureContext* createPictureWindow() override;
  void endProgram() override;
  void afterHandler() override;

  // The open EditWindow; nullptr when there is none.
  EditWindow* editWindow() const;
  bool pickSaveFile(const std::string& filter, const std::string& start,
                    std::string& path) override;
  bool pickOpenFile(const std::string& filter, const std::string& folder,
                    std::string& path) override;
  void closeOtherWindows() override;
  // The open PictureWindow; nullptr when there is none.
  PictureWindow* pictureWindow() const;
  // The copy behind 按钮_复制到.
  CopyBinding& copy() { return *copy_; }

  // The twelve controls LockMainControls disables, in its order.
  static const QStringList& lockedControlNames();

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void buildControls();
  void wire();
  // Runs a handler with the inputs taken from the controls, then renders.
  void run(const std::function<void()>& handler);
  void pullInputs();
  QWidget* control(const char* name) const;
  QWidget* controlFor(Control c) const;
  void renderPicture();
  bool refusesMinus(QObject* box);

  WindowStates& states_;
  MainState& state_;
  MainContext ctx_;
  WindowShell shell_{this, state_.busy, &state_.stopRequested};
  ListModel* model_ = nullptr;
  QTableView* list_ = nullptr;
  LogView* log_ = nullptr;
  LogView* modInfo_ = nullptr;
  QLineEdit* status_ = nullptr;
  QLineEdit* folder_ = nullptr;
  QLineEdit* prefix_ = nullptr;
  QLineEdit* condition_ = nullptr;
  QLineEdit* jump_ = nullptr;
  QGroupBox* previewGroup_ = nullptr;
  QLabel* picture_ = nullptr;
  QLabel* noPreview_ = nullptr;
  QCheckBox* progressBox_ = nullptr;
  QCheckBox* fuzzyBox_ = nullptr;
  QComboBox* searchItemBox_ = nullptr;
  std::vector<QWidget*> lockedControls_;  // lockedControlNames(), in order
  size_t logShown_ = 0;
  std::string modInfoShown_;
  uint64_t pictureShown_ = 0;
  bool startPictureShown_ = false;
  ListBinding* binding_ = nullptr;
  QPointer<EditWindow> editWindow_;
  QPointer<PictureWindow> pictureWindow_;
  CopyBinding* copy_ = nullptr;
  std::unique_ptr<FolderLock> folderLock_;
  int lockDepth_ = 0;
  QElapsedTimer sinceRender_;
};

}  // namespace qlx
