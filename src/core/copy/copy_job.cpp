#include "copy/copy_job.h"

#include <chrono>
#include <optional>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "platform/codepage.h"
#include "platform/file_copy.h"
#include "platform/files.h"
#include "platform/number_text.h"

namespace qlx {

namespace {

constexpr const char* kPickTitle = "选择要复制到的文件夹";
constexpr const char* kNoTarget = "未选择要复制到的文件夹，按确定键返回。";
constexpr const char* kCancelQuestion = "正在复制文件中，是否强制取消？";
constexpr const char* kCloseQuestion = "正在复制文件中，是否强制关闭？";

void walk(const std::string& folder, CopyTree& tree, const std::atomic<bool>* stop,
          std::set<std::pair<uint64_t, uint64_t>>& seen) {
  FolderEntries entries = listFolder(folder);
  for (const std::string& name : entries.folders) {
    if (stop && stop->load()) return;
    std::string path = joinPath(folder, name);
    uint64_t device = 0, inode = 0;
    // A folder reached a second time (a link back up the tree) is left out.
    if (!folderIdentity(path, device, inode) || !seen.insert({device, inode}).second) continue;
    tree.folders.push_back(path);
    walk(path, tree, stop, seen);
  }
  for (const std::string& name : entries.files) tree.files.push_back(joinPath(folder, name));
  for (const UnwritableName& name : entries.unwritable)
    tree.unwritable.push_back(joinPath(folder, name.shown));
}

}  // namespace

std::vector<CopyRow> markedCopyRows(const ListState& list) {
  std::vector<CopyRow> rows;
  for (int r = 0; r < list.rowCount(); ++r)
    if (list.marked(r))
      rows.push_back({std::string(list.cell(r, 0)), std::string(list.cell(r, 1))});
  return rows;
}

void collectTree(const std::string& folder, CopyTree& tree, const std::atomic<bool>* stop) {
  std::set<std::pair<uint64_t, uint64_t>> seen;
  uint64_t device = 0, inode = 0;
  if (folderIdentity(folder, device, inode)) seen.insert({device, inode});
  walk(folder, tree, stop, seen);
}

std::string mapToTarget(std::string_view path, std::string_view sourceRoot,
                        std::string_view targetFolder) {
  if (sourceRoot.empty() || path.substr(0, sourceRoot.size()) != sourceRoot) return {};
  std::string target(targetFolder);
  target.append(path.substr(sourceRoot.size()));
  return target;
}

bool isSafeFolderName(std::string_view id) {
  if (id.empty() || id == "." || id == "..") return false;
  return id.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

CopyJob::~CopyJob() { stop(); }

bool CopyJob::checkpoint() {
  if (stopping_.load()) return false;
  std::unique_lock lock(mutex_);
  wake_.wait(lock, [this] { return !paused_ || stopping_.load(); });
  return !stopping_.load();
}

bool CopyJob::waitFinish(int ms) {
  std::unique_lock lock(mutex_);
  return !wake_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return stopping_.load(); });
}

void CopyJob::pause() {
  std::lock_guard lock(mutex_);
  paused_ = true;
}

void CopyJob::resume() {
  {
    std::lock_guard lock(mutex_);
    paused_ = false;
  }
  wake_.notify_all();
}

void CopyJob::stop() {
  const bool wasRunning = running_.load();
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    paused_ = false;
  }
  wake_.notify_all();
  if (worker_.joinable()) worker_.join();
  running_ = false;
  stopping_ = false;
  // Updates a copy cut short posted and the window has not run yet are
  // dropped: they would show a copy that is no longer there. A finished
  // copy's report still shows.
  if (wasRunning) ++generation_;
}

void CopyJob::start(CopyView view, CopyPort& port) {
  stop();
  running_ = true;
  const uint64_t generation = generation_;
  const int waitMs = finishWaitMs;
  worker_ = std::thread(
      [this, view, &port, generation, waitMs] { runAs(generation, waitMs, view, port); });
}

void CopyJob::run(const CopyView& view, CopyPort& port) {
  running_ = true;
  runAs(generation_, finishWaitMs, view, port);
}

// One run's ties to its window and what its passes hand on. Every change
// to the window goes through the window's thread, and only while no later
// copy or stop has come since.
struct CopyJob::Run {
  CopyJob& job;
  uint64_t generation;
  const CopyView& view;
  CopyPort& port;
  // Sources refused before the copy pass; they count as failures.
  int64_t failures = 0;
  // Items whose folder is a name that cannot be written as text: an index
  // made before such names were left out holds them as the text they read
  // as ("?123"). Nothing of them can be copied.
  std::unordered_set<std::string> unreachable;

  void post(std::function<void()> update) {
    port.post([&job = job, generation = generation, update = std::move(update)] {
      if (generation == job.generation_) update();
    });
  }
  void status(const char* utf8) {
    std::string t = gbk(utf8);
    if (view.kind == CopyWindow::Picture) post([&shown = view.shown, t] { shown.log.append(t); });
    else post([&shown = view.shown, t] { shown.statusText = t; });
  }
  void bar1(int64_t pos, int64_t max) {
    post([&bars = view.shown.copyBars, pos, max] {
      bars.pos1 = pos;
      if (max >= 0) bars.max1 = max;
    });
  }
};

void CopyJob::runAs(uint64_t generation, int waitMs, const CopyView& view, CopyPort& port) {
  Run run{*this, generation, view, port};
  if (collect(run) && makeFolders(run) && copyFiles(run)) report(run, waitMs);
}

// Counting pass: the items' trees into the folder and file lists; what can
// never be copied is listed as failed at once.
bool CopyJob::collect(Run& run) {
  run.status("正在统计所有文件/文件夹...");
  folderList.clear();
  fileList.clear();
  failedTargets.clear();
  failedSources.clear();
  copied = 0;
  auto refuse = [&](std::string source, std::string target) {
    ++run.failures;
    failedSources.push_back(std::move(source));
    failedTargets.push_back(std::move(target));
  };
  CopyTree tree;
  std::optional<std::unordered_multimap<std::string, std::string>> misread;
  for (const std::string& id : itemIds) {
    if (!checkpoint()) return false;
    const std::string item = joinPath(sourceRoot, id);
    if (!isSafeFolderName(id)) {
      // An empty id would name the content folder itself, ".." or a
      // separator a folder outside it: never copied.
      refuse(item, joinPath(targetFolder, id));
      continue;
    }
    if (id.find('?') != std::string::npos && !isDirectory(item)) {
      if (!misread) {
        misread.emplace();
        for (UnwritableName& u : listFolder(sourceRoot).unwritable)
          misread->emplace(std::move(u.reads), std::move(u.shown));
      }
      const auto [first, last] = misread->equal_range(id);
      for (auto it = first; it != last; ++it)
        refuse(joinPath(sourceRoot, it->second), joinPath(targetFolder, id));
      if (first != last) {
        run.unreachable.insert(id);
        continue;
      }
    }
    collectTree(item, tree, &stopping_);
  }
  for (std::string& path : tree.unwritable) {
    std::string target = mapToTarget(path, sourceRoot, targetFolder);
    refuse(std::move(path), std::move(target));
  }
  folderList = std::move(tree.folders);
  fileList = std::move(tree.files);
  return true;
}

// Folder pass: items first, then the walk's folders in pre-order, so a
// parent is always made before its children.
bool CopyJob::makeFolders(Run& run) {
  run.status("正在创建所需文件夹...");
  run.post([&bars = run.view.shown.copyBars] { bars.visible = true; });
  const int64_t folderSteps =
      static_cast<int64_t>(itemIds.size()) + static_cast<int64_t>(folderList.size());
  run.bar1(0, folderSteps);
  int64_t step = 0;
  for (const std::string& id : itemIds) {
    if (!checkpoint()) return false;
    if (isSafeFolderName(id) && !run.unreachable.count(id))
      makeDirectory(joinPath(targetFolder, id));
    run.bar1(++step, -1);
  }
  for (const std::string& folder : folderList) {
    if (!checkpoint()) return false;
    const std::string target = mapToTarget(folder, sourceRoot, targetFolder);
    if (!target.empty()) makeDirectory(target);
    run.bar1(++step, -1);
  }
  return true;
}

// Copy pass: each file in walk order, the second bar showing its percent.
bool CopyJob::copyFiles(Run& run) {
  run.status("文件复制中...");
  run.bar1(0, static_cast<int64_t>(fileList.size()));
  int64_t step = 0;
  int64_t shownPercent = -1;
  const CopyProgressFn progress = [&](int64_t total, int64_t done) {
    if (!checkpoint()) return false;
    // 64-bit all the way: a file of several GB times 100 still fits.
    const int64_t percent = total > 0 ? std::min<int64_t>(100, done * 100 / total) : 100;
    if (percent != shownPercent) {
      shownPercent = percent;
      run.post([&bars = run.view.shown.copyBars, percent] { bars.pos2 = percent; });
    }
    return true;
  };
  for (const std::string& source : fileList) {
    if (!checkpoint()) return false;
    const std::string target = mapToTarget(source, sourceRoot, targetFolder);
    const FileCopyResult r =
        target.empty() ? FileCopyResult::Failed : copyFileReplacing(source, target, progress);
    if (r == FileCopyResult::Stopped) return false;
    if (r == FileCopyResult::Failed) {
      ++run.failures;
      failedTargets.push_back(target);
      failedSources.push_back(source);
    } else {
      ++copied;
    }
    run.bar1(++step, -1);
  }
  return true;
}

// Report: the summary and the failed files, then, after the pause, the
// status line and bars reset.
void CopyJob::report(Run& run, int waitMs) {
  const CopyView& view = run.view;
  const int64_t failures = run.failures;
  std::string summary =
      gbk("复制完毕！成功复制文件") + num(copied) + gbk("个，失败：") + num(failures) + gbk("个。");
  std::string logText =
      (view.kind == CopyWindow::Picture ? std::string("\r\n") : std::string("\r\n\r\n")) + summary;
  if (failures > 0) {
    logText += gbk("\r\n失败文件：\r\n");
    for (size_t n = 0; n < failedSources.size(); ++n)
      logText += num(static_cast<long long>(n) + 1) + "." + failedSources[n] + "\r\n";
  }
  run.post([view, summary, logText] {
    if (view.kind != CopyWindow::Picture) view.shown.statusText = summary;
    view.shown.log.append(logText);
  });
  // The button comes back before the pause, so a new copy may start in it.
  running_ = false;
  run.post([] {});
  if (!waitFinish(waitMs)) return;
  run.post([this, view] {
    // A copy started in the pause owns the status line and bars now.
    if (running()) return;
    CopyBars& bars = view.shown.copyBars;
    if (view.kind == CopyWindow::Main) {
      view.shown.statusVisible = false;
      bars.visible = false;
    } else {
      bars.pos1 = 0;
      bars.pos2 = 0;
    }
  });
}

void startCopy(CopyContext& ctx, const std::vector<CopyRow>& marked) {
  CopyJob& job = ctx.job;
  if (job.running()) return;
  const bool picture = ctx.view.kind == CopyWindow::Picture;

  std::string target;
  if (picture && ctx.useDefaultTarget && ctx.targetBox && !ctx.targetBox->empty()) {
    target = *ctx.targetBox;
  } else {
    if (!ctx.port.pickFolder(gbk(kPickTitle), target) || target.empty()) {
      ctx.port.inform(gbk(kNoTarget));
      return;
    }
    if (picture && ctx.targetBox) *ctx.targetBox = target;
  }

  std::vector<std::string> ids, numbers;
  for (const CopyRow& row : marked) {
    ids.push_back(row.id);
    numbers.push_back(row.number);
  }
  const long long count = static_cast<long long>(ids.size());
  std::string& log = ctx.view.shown.log;
  if (picture) {
    log += gbk("\r\n当前共选择MOD个数：") + num(count);
  } else {
    log += gbk("\r\n\r\n当前共选择MOD个数：") + num(count);
    log += gbk("\r\n序号是：") + joinRowNumbers(numbers);
  }
  if (!ctx.port.confirm(gbk("已选择") + num(count) + gbk("个MOD，复制到") + target +
                        gbk("下，将覆盖原有文件，是否继续？")))
    return;
  log += gbk("\r\n复制到：") + target;
  // Only MainWindow's status line comes and goes.
  if (ctx.view.kind == CopyWindow::Main) ctx.view.shown.statusVisible = true;

  // A worker still in its pause after the last copy is ended first; the
  // bars it would reset now belong to this copy.
  job.stop();
  job.targetFolder = target;
  job.itemIds = std::move(ids);
  job.folderList.clear();
  job.fileList.clear();
  job.failedTargets.clear();
  job.failedSources.clear();
  job.sourceRoot = ctx.contentFolder;
  job.start(ctx.view, ctx.port);
}

void cancelCopy(CopyContext& ctx) {
  CopyJob& job = ctx.job;
  if (!job.running()) return;
  job.pause();
  if (!ctx.port.askYesNo(gbk(kCancelQuestion))) {
    job.resume();
    return;
  }
  job.stop();
  if (ctx.view.kind == CopyWindow::Main) {
    ctx.view.shown.statusVisible = false;
    ctx.view.shown.copyBars.visible = false;
  }
}

bool copyAllowsClose(CopyContext& ctx) {
  CopyJob& job = ctx.job;
  // The copy goes on while the question is shown.
  if (job.running() && !ctx.port.askYesNo(gbk(kCloseQuestion))) return false;
  job.stop();
  return true;
}

}  // namespace qlx
