#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "copy/copy_view.h"
#include "index/record.h"
#include "lists/list_sort.h"
#include "lists/list_state.h"
#include "windows/common/list_window.h"

namespace qlx {

class IndexStore;
class HttpClient;
struct EditContext;
struct PictureContext;

// Controls that operations move the input focus to or select text in.
enum class Control { List, SearchCondition, JumpBox };

// What MainWindow shows, as plain state: a list window (its list holds
// the index, one column per field) and the shown MOD at its top.
// Operations change it; the window renders it whenever it processes events
// and when a handler returns. Texts are GBK.
struct MainState : ListWindowState {
  MainState();

  // The sort state of the whole program: MainWindow lives as long as the
  // program, so it holds it for every window.
  SortState sort;

  // LocationSettings: the content folder and the page address prefix.
  std::string contentFolder;
  std::string pagePrefix;

  // The shown text of 组合框_查找项目.
  std::string searchItem;

  // The shown MOD: caption of 分组框_预览图, the picture, the no-picture
  // link and the description box 编辑框_MOD信息.
  std::string previewCaption;
  bool startPicture = true;     // the built-in picture shown at start
  std::string pictureBytes;     // the picture's file bytes; empty: no image
  uint64_t pictureVersion = 0;  // bumped whenever the picture changes
  bool noPreviewVisible = false;
  std::string modInfo;

  // The index of the operation that is processing window events right now;
  // its writes may not be committed yet (see op::settleIndex).
  IndexStore* activeStore = nullptr;
};

// The window services an operation needs beyond plain state; those of a
// list window (confirm, processEvents, ensureRowVisible, focusList) come
// from ListWindowPort.
class MainPort : public ListWindowPort {
 public:
  // Box with only an OK button.
  virtual void inform(const std::string& text) = 0;
  // LockMainControls / UnlockMainControls.
  virtual void lockMainControls() = 0;
  virtual void unlockMainControls() = 0;
  virtual void focus(Control control) = 0;
  void focusList() override { focus(Control::List); }
  // Selects the whole text of a text box (start 0, its byte length).
  virtual void selectAllText(Control control) = 0;
  virtual void setClipboard(const std::string& text) = 0;
  virtual void openFolder(const std::string& path) = 0;
  // Browse-for-folder dialog; true with a non-empty path when one was picked.
  virtual bool pickFolder(const std::string& title, std::string& path) = 0;

  // Makes a row of the list current, scrolls it into view and repaints,
  // without running the display of the current row; outside the list: nothing.
  virtual void selectCurrentRow(int row) { (void)row; }
  // Brings EditWindow to the front; false when there is none.
  virtual bool activateEditWindow() { return false; }
  // Creates and shows EditWindow (there is none); nullptr when it cannot be.
  virtual EditContext* createEditWindow() { return nullptr; }
  // Brings PictureWindow to the front; its context, or nullptr when there is none.
  virtual PictureContext* activatePictureWindow() { return nullptr; }
  // Creates and shows PictureWindow (there is none); nullptr when it cannot be.
  virtual PictureContext* createPictureWindow() { return nullptr; }
  // Closes every window and ends the program once the running handler returns.
  virtual void endProgram() {}
  // Another window's handler changed this state: render it, and close the
  // window now if the user asked to while the handler ran.
  virtual void afterHandler() {}
  // The common file dialog. filter is "description|pattern|..." pairs.
  // Saving starts at the proposed file `start`; opening starts in `folder`.
  // True with the chosen path; false when cancelled.
  virtual bool pickSaveFile(const std::string& filter, const std::string& start,
                            std::string& path) {
    (void)filter, (void)start, (void)path;
    return false;
  }
  virtual bool pickOpenFile(const std::string& filter, const std::string& folder,
                            std::string& path) {
    (void)filter, (void)folder, (void)path;
    return false;
  }
  // Closes the windows that show the index besides MainWindow (EditWindow
  // and PictureWindow) when they are open; a restore replaces what they show.
  virtual void closeOtherWindows() {}
};

class RequiredCache;

// Everything a main-window operation works on.
struct MainContext {
  MainState& state;
  MainPort& port;
  std::string runDir;  // the program's own folder, no trailing separator
  HttpClient* http = nullptr;
  int finishWaitMs = 1000;
  // Copies a file for backup and restore; empty: the platform's copy.
  std::function<bool(const std::string& from, const std::string& to)> copyFile;
  // Downloads in flight at once (the [downloads] transfers setting).
  int transfers = 8;
  // How long the index may stay locked by another program before an
  // operation gives up on it (when opening it and when committing).
  std::chrono::milliseconds indexLockWait{5000};
  // Runs on every index an operation opens (tests make a full disk there).
  std::function<void(IndexStore&)> storeOpened;
  // What the stored pages require, as the last check of either list left
  // it: the next check loads the cache file again only when it changed.
  std::shared_ptr<RequiredCache> requiredCache;

  // MainWindow as a list window.
  ListWindowContext listWindow() { return {state, port, *this}; }

  std::string storePath() const;
  // Opens the index with this context's lock wait; quiet (callers say what
  // a failure means for them).
  bool openIndex(IndexStore& store) const;
  // content folder + separator + name.
  std::string modFolder(std::string_view code) const;
  // content folder, code, code + suffix: a file inside the MOD's folder.
  std::string modFile(std::string_view code, std::string_view suffix) const;
};

// Why the index cannot be written from this run.
enum class WriteProblem { None, FileReadOnly, FolderReadOnly };
WriteProblem indexWriteProblem(const MainContext& ctx, const IndexStore& openStore);
// What an operation that writes says when it is refused for a problem.
std::string writeRefusal(WriteProblem problem);

// The steps every long main-window operation shares.
namespace op {
// Opens the index for an operation; when it cannot be opened the user is
// told why and false comes back (the operation then changes nothing).
bool openStore(MainContext& ctx, IndexStore& store);
// The same for an operation that writes the index: it is also refused at
// its start, with the reason told, when the index cannot be written (a
// read-only file or folder) or another operation is writing it in one batch.
bool openStoreForWriting(MainContext& ctx, IndexStore& store);
// At the start: show the status line when progress display is on.
void showStatusIfProgress(MainContext& ctx);
// Once per item, before its status text: processes window events when
// progress display is on. False when the user asked the operation to stop,
// or when a write to the index failed (nothing more would be saved).
// Committing for every item would cost a file sync per item, so the writes
// are committed here only when the transaction is older than a quarter of a
// second; a crash loses at most those items, which are simply done again.
bool pumpItem(MainContext& ctx, IndexStore* store);
// Commits the writes of an operation that is processing window events. Every
// handler that may run meanwhile calls this before it opens the index file,
// so it never meets a half-written batch.
void settleIndex(MainContext& ctx);
void setStatus(MainContext& ctx, std::string text);
// What an HTTP request does while it waits for the network: keep the window
// painting when progress display is on.
std::function<void()> idleWhileWaiting(MainContext& ctx);
// At the end: completion status, log text, the commit (and what it could
// not save), the pause with events, hide the status line, close the store,
// unlock.
void finish(MainContext& ctx, IndexStore& store, const std::string& doneStatus,
            const std::string& logText);
// After the last commit: the log lines for a write error and for changes
// that are not in the index. The rows of those records are brought back to
// what the index holds; columnOf gives a field's column (-1: not shown).
std::string writeFailureNotes(IndexStore& store, ListState& list,
                              const std::function<int(int fieldNo)>& columnOf);
// "\r\n\r\n其中下载失败N个，序号是：\r\n..." for a non-empty failure list.
std::string failureList(const std::vector<std::string>& seqs,
                        const std::vector<std::string>& codes);
// The same list, "\r\n\r\n另有网页文档无法读取N个，序号是：\r\n...", for MODs
// whose stored page is there but cannot be read (a pipe or other special
// file, no permission): they are left as they are, never taken as gone.
std::string unreadableList(const std::vector<std::string>& seqs,
                           const std::vector<std::string>& codes);
}  // namespace op

}  // namespace qlx
