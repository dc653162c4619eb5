#include "windows/main/backup.h"

#include <cstdio>
#include <ctime>

#include "index/index_store.h"
#include "platform/codepage.h"
#include "platform/files.h"
#include "windows/main/main_loading.h"

namespace qlx {

namespace {

std::string twoDigits(int v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d", v);
  return buf;
}

bool copyWith(MainContext& ctx, const std::string& from, const std::string& to) {
  return ctx.copyFile ? ctx.copyFile(from, to) : copyFileSynced(from, to);
}

// A handler started while another operation processes window events runs
// inside it: then the index may be half-way through that operation's writes.
bool anotherOperationRuns(const MainContext& ctx) { return ctx.state.busy > 1; }

// Why the working index may not be replaced from this run. A working index
// that cannot be opened at all (damaged, locked) may still be replaced: that
// is what a backup is for.
WriteProblem replaceProblem(const MainContext& ctx) {
  if (!canCreateFileIn(ctx.runDir)) return WriteProblem::FolderReadOnly;
  IndexStore store;
  if (ctx.openIndex(store) && store.readOnly()) return WriteProblem::FileReadOnly;
  return WriteProblem::None;
}

}  // namespace

std::string backupStamp(const DateTime& t) {
  return std::to_string(t.year) + "_" + twoDigits(t.month) + "_" + twoDigits(t.day) + "_" +
         twoDigits(t.hour) + twoDigits(t.minute) + "_" + twoDigits(t.second);
}

std::string proposedBackupName(const std::string& runDir, const DateTime& time, int records) {
  return joinPath(runDir, "DOZevu_" + backupStamp(time) + "_" + std::to_string(records) + ".edb");
}

DateTime localNow() {
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  return DateTime{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

void backupIndex(MainContext& ctx) {
  static const std::string kFilter = gbk("EDB数据库文件（*.edb）|*.edb"),
                           kNoFile = gbk("\r\n未选择文件，备份终止。"),
                           kBusy = gbk("\r\n其他操作正在进行，备份终止。"),
                           kAsk = gbk("      备份数据库到"), kAskEnd = gbk("下，是否继续？"),
                           kDone = gbk("\r\n已成功备份数据库到："),
                           kFailed = gbk("\r\n数据库备份失败。");
  if (anotherOperationRuns(ctx)) {
    ctx.state.appendLog(kBusy);
    return;
  }
  // Opening the index also finishes what an interrupted write left, so
  // the copy below is a whole index.
  int records = 0;
  {
    IndexStore store;
    if (ctx.openIndex(store)) records = store.recordCount();
    store.closeAll();
  }
  const std::string proposed = proposedBackupName(ctx.runDir, localNow(), records);
  std::string path;
  if (!ctx.port.pickSaveFile(kFilter, proposed, path) || path.empty()) {
    ctx.state.appendLog(kNoFile);
    return;
  }
  if (!ctx.port.confirm(kAsk + path + kAskEnd)) return;
  // The copy is made under a temporary name beside the target and renamed
  // over it once whole; what an interrupted backup left there goes first.
  removeStaleTemporaries(parentFolder(path));
  const std::string part = makeTemporaryFile(path);
  bool ok = !part.empty() && copyWith(ctx, ctx.storePath(), part) && renameFile(part, path);
  if (!ok && !part.empty()) removeFile(part);
  ctx.state.appendLog(ok ? kDone + path : kFailed);
}

void restoreIndex(MainContext& ctx) {
  static const std::string kFilter = gbk("EDB数据库文件（*.edb）|*.edb|所有文件（*.*）|*.*"),
                           kNoFile = gbk("\r\n未选择文件，恢复终止。"),
                           kBusy = gbk("\r\n其他操作正在进行，恢复终止。"),
                           kAsk = gbk("      现在将恢复数据库备份文件"),
                           kAskEnd = gbk("到主程序目录下并覆盖当前操作数据库，是否继续？"),
                           kDone = gbk("\r\n已成功恢复数据库文件"), kDoneEnd = gbk("。"),
                           kFailed = gbk("\r\n恢复数据库文件"), kFailedEnd = gbk("失败。"),
                           kSame = gbk("所选文件就是当前操作数据库，未作改动。"),
                           kNotIndex = gbk("所选文件不是索引数据库，当前操作数据库未作改动。"),
                           kCopyFailed = gbk("复制文件出错，当前操作数据库未作改动。"),
                           kReplaceFailed = gbk("无法替换当前操作数据库，当前操作数据库未作改动。");
  if (anotherOperationRuns(ctx)) {
    ctx.state.appendLog(kBusy);
    return;
  }
  if (const WriteProblem problem = replaceProblem(ctx); problem != WriteProblem::None) {
    ctx.port.inform(writeRefusal(problem));
    return;
  }
  std::string path;
  if (!ctx.port.pickOpenFile(kFilter, ctx.runDir, path) || path.empty()) {
    ctx.state.appendLog(kNoFile);
    return;
  }
  if (!ctx.port.confirm(kAsk + path + kAskEnd)) return;
  ctx.port.lockMainControls();
  ctx.port.processEvents(1);
  ctx.port.closeOtherWindows();
  ctx.port.processEvents(1);

  const std::string working = ctx.storePath();
  const std::string journal = working + "-journal";
  // The backup is copied under a temporary name beside the index first;
  // what an interrupted restore left there goes (but never the chosen file).
  removeStaleTemporaries(ctx.runDir, path);
  const bool same = sameFile(path, working);
  const std::string part = same ? std::string() : makeTemporaryFile(working);
  std::string why;
  if (same) {
    why = kSame;
  } else if (part.empty() || !copyWith(ctx, path, part)) {
    why = kCopyFailed;
  } else if (IndexStore::check(part) != IndexFileState::Ok) {
    why = kNotIndex;
  } else {
    // A journal an interrupted write left beside the index belongs to the
    // old file: opening it plays the journal back and removes it, so it is
    // never applied to the restored file.
    {
      IndexStore old;
      ctx.openIndex(old);
      old.closeAll();
    }
    if ((fileExists(journal) && !removeFile(journal)) || !renameFile(part, working))
      why = kReplaceFailed;
  }
  if (!part.empty()) removeFile(part);

  ListState& list = ctx.state.list;
  list.clear();
  IndexStore store;
  if (ctx.openIndex(store)) fillListFromStore(list, store);
  ctx.state.appendLog(why.empty() ? kDone + path + kDoneEnd : kFailed + path + kFailedEnd + why);
  ctx.port.processEvents(1);
  store.closeAll();
  ctx.port.unlockMainControls();
}

}  // namespace qlx
