#pragma once

#include <deque>
#include <functional>
#include <filesystem>
#include <string>
#include <vector>

#include <mutex>

#include "copy/copy_job.h"
#include "index/index_store.h"
#include "platform/codepage.h"
#include "platform/http.h"
#include "windows/common/main_state.h"
#include "windows/edit/edit_state.h"

namespace qlx::test {

// A folder under the system's temporary folder, removed at the end.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  // The path as the program holds it (GBK).
  std::string str() const;
  std::string file(const std::string& name) const;
  void write(const std::string& name, const std::string& bytes) const;

 private:
  std::filesystem::path path_;
};

// Records what operations ask of the window and answers as a script says.
class FakePort : public MainPort {
 public:
  std::deque<bool> confirmAnswers;  // empty: OK
  std::vector<std::string> confirms, informs;
  std::vector<int> visibleCalls;   // rows passed to ensureRowVisible
  std::vector<std::string> calls;  // "focus:List", "select:JumpBox", "lock", "unlock", "events"
  std::vector<std::string> statusSeen;  // status texts seen at each event pump
  std::string clipboard = "<unset>";
  std::vector<std::string> opened;
  bool pickResult = false;
  std::string pickPath;
  MainState* state = nullptr;  // when set, the pump records its status text
  std::function<void()> onEvents;
  int lastWaitMs = 0;  // of the latest processEvents

  bool confirm(const std::string& text) override;
  void inform(const std::string& text) override { informs.push_back(text); }
  void processEvents(int waitMs) override;
  void lockMainControls() override { calls.push_back("lock"); }
  void unlockMainControls() override { calls.push_back("unlock"); }
  void ensureRowVisible(int row) override { visibleCalls.push_back(row); }
  void focus(Control c) override;
  void selectAllText(Control c) override;
  void setClipboard(const std::string& text) override { clipboard = text; }
  void openFolder(const std::string& path) override { opened.push_back(path); }
  bool pickFolder(const std::string&, std::string& path) override {
    if (pickResult) path = pickPath;
    return pickResult;
  }
  // The file dialogs: what they were asked ("save:" or "open:" + filter +
  // "|" + start) and the file they answer with (empty: cancelled).
  std::vector<std::string> fileDialogs;
  std::string fileAnswer;
  int otherWindowsClosed = 0;
  bool pickSaveFile(const std::string& filter, const std::string& start,
                    std::string& path) override {
    fileDialogs.push_back("save:" + filter + "|" + start);
    path = fileAnswer;
    return !fileAnswer.empty();
  }
  bool pickOpenFile(const std::string& filter, const std::string& folder,
                    std::string& path) override {
    fileDialogs.push_back("open:" + filter + "|" + folder);
    path = fileAnswer;
    return !fileAnswer.empty();
  }
  void closeOtherWindows() override {
    ++otherWindowsClosed;
    calls.push_back("closeOthers");
  }

  // EditWindow as MainWindow's port sees it: created on request.
  std::vector<int> currentRows;  // rows passed to selectCurrentRow
  bool ended = false;
  EditContext* editWindow = nullptr;
  std::function<EditContext*()> makeEditWindow;
  int activations = 0;
  void selectCurrentRow(int row) override { currentRows.push_back(row); }
  bool activateEditWindow() override {
    if (!editWindow) return false;
    ++activations;
    return true;
  }
  EditContext* createEditWindow() override {
    calls.push_back("create");
    editWindow = makeEditWindow ? makeEditWindow() : nullptr;
    return editWindow;
  }
  void endProgram() override { ended = true; }

  // PictureWindow as MainWindow's port sees it: created on request.
  PictureContext* pictureWindow = nullptr;
  std::function<PictureContext*()> makePictureWindow;
  int pictureActivations = 0;
  PictureContext* activatePictureWindow() override {
    if (pictureWindow) ++pictureActivations;
    return pictureWindow;
  }
  PictureContext* createPictureWindow() override {
    calls.push_back("createPictures");
    pictureWindow = makePictureWindow ? makePictureWindow() : nullptr;
    return pictureWindow;
  }
};

// What EditWindow operations ask of their window.
class FakeEditPort : public EditPort {
 public:
  std::vector<int> visibleCalls;
  std::vector<std::string> calls;  // "focus:List", "focus:JumpBox", "select:JumpBox", "show"
  void ensureRowVisible(int row) override { visibleCalls.push_back(row); }
  void focus(EditControl c) override {
    calls.push_back(c == EditControl::List ? "focus:List" : "focus:JumpBox");
  }
  void selectAllText(EditControl c) override {
    calls.push_back(c == EditControl::List ? "select:List" : "select:JumpBox");
  }
  void showNow() override { calls.push_back("show"); }
  std::deque<bool> confirmAnswers;  // empty: OK
  std::vector<std::string> confirms;
  bool confirm(const std::string& text) override {
    confirms.push_back(text);
    if (confirmAnswers.empty()) return true;
    const bool a = confirmAnswers.front();
    confirmAnswers.pop_front();
    return a;
  }
  int events = 0;
  int lastWaitMs = 0;  // of the latest processEvents
  std::function<void()> onEvents;
  void processEvents(int waitMs) override {
    ++events;
    lastWaitMs = waitMs;
    if (onEvents) onEvents();
  }
};

// A MainContext over a temporary run directory with an empty index.
struct MainFixture {
  TempDir dir;
  MainState state;
  FakePort port;
  MainContext ctx{state, port, dir.str(), nullptr, 0};
  MainFixture();
  // Adds records (seq k, code) to the index, and their rows to the list.
  void addRecords(const std::vector<std::string>& codes);
};

// MainWindow's fixture with an EditWindow over the same run directory.
struct EditFixture : MainFixture {
  EditState editState;
  FakeEditPort editPort;
  EditContext edit{editState, editPort, ctx};
  EditFixture() {
    port.makeEditWindow = [this] { return &edit; };
  }
};

// A copy button's window: scripted answers, and the worker's updates held
// until the test runs them on its own thread (as the window's thread would).
class FakeCopyPort : public CopyPort {
 public:
  std::deque<bool> confirmAnswers, yesNoAnswers;  // empty: OK / Yes
  std::vector<std::string> confirms, informs, questions;
  bool pickResult = false;
  std::string pickPath;
  int picks = 0;
  // Runs on the worker thread for every update it posts.
  std::function<void()> onPost;
  // Runs while a Yes/No question is on screen, before it is answered.
  std::function<void()> whileAsking;

  bool pickFolder(const std::string&, std::string& path) override {
    ++picks;
    if (pickResult) path = pickPath;
    return pickResult;
  }
  bool confirm(const std::string& text) override;
  void inform(const std::string& text) override { informs.push_back(text); }
  bool askYesNo(const std::string& text) override;
  void post(std::function<void()> update) override;
  // Runs on the test's thread after each update drain() runs.
  std::function<void()> afterUpdate;
  // Runs the updates posted so far; how many ran.
  int drain();

 private:
  std::mutex mutex_;
  std::deque<std::function<void()>> posted_;
};

// The id of a process that has ended: a child started and waited for here.
long endedProcessId();

// The name a writer killed while writing `name` would have left beside it,
// written by process pid.
inline std::string leftoverName(const std::string& name, long pid) {
  return name + "." + std::to_string(pid) + "-Xa93kQ.qlxtmp";
}

// GBK text from UTF-8 source text.
inline std::string G(std::string_view utf8) { return utf8ToGbk(utf8); }

}  // namespace qlx::test
