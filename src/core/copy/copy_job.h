#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "copy/copy_view.h"
#include "lists/list_state.h"

namespace qlx {

// What a copy needs from its window.
class CopyPort {
 public:
  virtual ~CopyPort() = default;
  // Folder dialog; true with a non-empty path when one was picked.
  virtual bool pickFolder(const std::string& title, std::string& path) = 0;
  // OK/Cancel box titled "提示"; true for OK.
  virtual bool confirm(const std::string& text) = 0;
  // Box with only an OK button.
  virtual void inform(const std::string& text) = 0;
  // Yes/No warning box without a title; true for Yes.
  virtual bool askYesNo(const std::string& text) = 0;
  // Runs an update on the window's thread after the ones posted before it,
  // or never once the window is gone. Called from the worker thread.
  virtual void post(std::function<void()> update) = 0;
};

// A marked row: its number (序号) and WorkshopId.
struct CopyRow {
  std::string number;
  std::string id;
};

// The marked rows of a list: column 0 the number, column 1 the WorkshopId.
std::vector<CopyRow> markedCopyRows(const ListState& list);

// The folders and files below a folder, in walk order.
struct CopyTree {
  std::vector<std::string> folders;
  std::vector<std::string> files;
  // Entries whose names cannot be written as text (shown with \x escapes):
  // they cannot be reached by name, so they are never copied.
  std::vector<std::string> unwritable;
};

// Depth first: each sub-folder, then the tree below it, before the next
// sub-folder; the folder's own files after those of all its sub-folders.
// A missing folder adds nothing. A folder met again through links is not
// walked twice, so a link loop ends. stop, when set, ends the walk early.
void collectTree(const std::string& folder, CopyTree& tree,
                 const std::atomic<bool>* stop = nullptr);

// The target path of a collected source path: the leading source root
// replaced by the target folder. A path outside the root has no target
// (empty text).
std::string mapToTarget(std::string_view path, std::string_view sourceRoot,
                        std::string_view targetFolder);

// A WorkshopId that names one folder inside the content folder: not empty,
// not "." or "..", no separator.
bool isSafeFolderName(std::string_view id);

// One window's copy: its last job and the worker running it. The worker
// alone touches the lists while it runs; the window reads them only once
// it has stopped.
class CopyJob {
 public:
  CopyJob() = default;
  ~CopyJob();
  CopyJob(const CopyJob&) = delete;
  CopyJob& operator=(const CopyJob&) = delete;

  std::string targetFolder;
  std::string sourceRoot;
  std::vector<std::string> itemIds;
  std::vector<std::string> folderList, fileList;
  std::vector<std::string> failedTargets, failedSources;
  int64_t copied = 0;

  // The pause between the report and resetting the bars (tests shorten
  // it); a worker takes it when it starts.
  int finishWaitMs = 3000;

  // True from the start of a copy until it has reported (the copy button
  // is disabled meanwhile) or was stopped.
  bool running() const { return running_.load(); }
  // A worker exists: running, or waiting to reset the bars.
  bool hasWorker() const { return worker_.joinable(); }

  // Starts the worker on the job as it stands; the previous worker must
  // have been stopped.
  void start(CopyView view, CopyPort& port);
  // The worker halts before its next chunk until resumed or stopped.
  void pause();
  void resume();
  // Ends the worker within one chunk and waits for it. A file being
  // written is dropped, its old version kept; a stopped copy reports
  // nothing. Safe to call when there is no worker.
  void stop();

  // Waits until the worker has ended by itself.
  void join() {
    if (worker_.joinable()) worker_.join();
  }

  // Runs the three passes and the report on the calling thread (the worker
  // does this).
  void run(const CopyView& view, CopyPort& port);

 private:
  // Waits while paused; false once a stop is asked.
  bool checkpoint();
  // Waits the finishing pause; false when stopped meanwhile.
  bool waitFinish(int ms);
  void runAs(uint64_t generation, int waitMs, const CopyView& view, CopyPort& port);
  // The passes of a run, in order; each but the report is false once the
  // copy was stopped.
  struct Run;
  bool collect(Run& run);
  bool makeFolders(Run& run);
  bool copyFiles(Run& run);
  void report(Run& run, int waitMs);

  std::thread worker_;
  std::atomic<bool> running_{false};
  std::atomic<bool> stopping_{false};
  std::mutex mutex_;
  std::condition_variable wake_;
  bool paused_ = false;
  // Counts starts and stops; touched on the window's thread only. An update
  // the worker posts runs only while it is still the current one.
  uint64_t generation_ = 0;
};

// Everything a copy button works on.
struct CopyContext {
  CopyJob& job;
  CopyPort& port;
  CopyView view;
  // MainWindow's 编辑框_创意工坊位置, read when the copy is confirmed.
  const std::string& contentFolder;
  // PictureWindow: 编辑框_目标目录 and 选择框_默认目标目录.
  std::string* targetBox = nullptr;
  bool useDefaultTarget = false;
};

// The click of a window's 按钮_复制到: the target folder, the marked rows
// reported, the question, then the worker.
void startCopy(CopyContext& ctx, const std::vector<CopyRow>& marked);

// MainWindow's cancel (Esc): the copy pauses while the user is asked; No
// resumes it, Yes stops it and hides the status line and the bars.
void cancelCopy(CopyContext& ctx);

// A window's close request: a running copy asks first (No keeps the window
// and the copy); otherwise, or on Yes, the worker is stopped and joined.
// True when the window may close.
bool copyAllowsClose(CopyContext& ctx);

}  // namespace qlx
