/*
 * Start-up steps for the main window. They claim the run folder, check that the index and settings
 * files exist and that the index opens, and turn each StartProblem into the text shown before
 * exit. They then load the location settings and every index record into ctx.state. After loading,
 * they offer the read-only notice, the folder picker and a rebuild of the index through ctx.port.
 */
#include "app/startup.h"

#include "index/index_building.h"
#include "index/index_store.h"
#include "platform/codepage.h"
#include "platform/files.h"
#include "platform/folder_lock.h"
#include "platform/ini.h"

namespace qlx {

StartProblem claimRunFolder(const std::string& runDir, FolderLock& lock) {
  // Only HeldElsewhere stops start-up; every other result of take counts as no problem.
  return lock.take(runDir) == FolderLock::Result::HeldElsewhere ? StartProblem::FolderInUse
                                                                : StartProblem::None;
}

StartProblem checkDataFiles(const std::string& runDir, std::chrono::milliseconds lockWait) {
  const std::string index = joinPath(runDir, "DOZevu.edb");
  // The index is checked before the settings file, so when both are missing IndexMissing is
  // reported.
  if (!fileExists(index)) return StartProblem::IndexMissing;
  if (!fileExists(joinPath(runDir, "ZEZuroz.txt"))) return StartProblem::SettingsMissing;
  switch (IndexStore::check(index, lockWait)) {
    case IndexFileState::Ok: return StartProblem::None;
    case IndexFileState::Locked: return StartProblem::IndexInUse;
    // A file gone since fileExists, and one that is no index, both fall through to IndexInvalid.
    case IndexFileState::Missing:
    case IndexFileState::NotAnIndex: break;
  }
  return StartProblem::IndexInvalid;
}

std::string startProblemMessage(StartProblem problem, const std::string& runDir, long holder) {
  switch (problem) {
    case StartProblem::IndexInUse:
      return gbk("索引文件DOZevu.edb正被其他程序使用，请稍后再试，现在将退出！");
    case StartProblem::FolderInUse:
      return gbk("另一个青岚匣") +
             (holder > 0 ? gbk("（进程号") + num(holder) + gbk("）") : std::string()) +
             gbk("正在使用数据文件夹") + runDir + gbk("，现在将退出！");
    case StartProblem::IndexMissing: return gbk("DOZevu.edb文件不存在，现在将退出！");
    case StartProblem::SettingsMissing: return gbk("ZEZuroz.txt文件不存在，现在将退出！");
    case StartProblem::IndexInvalid:
      return gbk(
          "DOZevu.edb不是本程序的索引文件（文件已损坏或格式不符），文件未作任何改动，现在将退出！");
    case StartProblem::None: break;
  }
  return {};
}

bool fillListFromStore(ListState& list, IndexStore& store) {
  // The reserve adds to the rows already there, since appendRow extends the list rather than
  // replacing it.
  list.reserve(list.rowCount() + store.recordCount());
  return store.forEachRecord([&](const IndexRecord& r) {
    std::vector<std::string> cells;
    cells.reserve(field::kCount);
    // Fields are numbered from 1, so cell 0 holds field 1 and the row has kCount cells.
    for (int f = 1; f <= field::kCount; ++f) cells.push_back(r.text(f));
    list.appendRow(std::move(cells));
  });
}

int transfersSetting(const std::string& runDir) {
  return IniFile::read(joinPath(runDir, kProgramSettingsFile))
      .integer("downloads", "transfers", 1, 32, 8);
}

bool loadMainWindow(MainContext& ctx, StartProblem* problem) {
  ctx.transfers = transfersSetting(ctx.runDir);
  std::string bytes;
  // Only the first two lines count; whatever follows them may be any size.
  readFileHead(joinPath(ctx.runDir, "ZEZuroz.txt"), bytes, 64 << 10);
  // GBK as the index, or UTF-8 as it is often written by hand.
  LocationSettings settings = parseSettings(settingsTextAsGbk(bytes));
  ctx.state.contentFolder = std::move(settings.contentFolder);
  ctx.state.pagePrefix = std::move(settings.pagePrefix);
  IndexStore store;
  bool read = ctx.openIndex(store);
  // A walk cut short leaves part of the records in the list, so it is cleared and the load counts
  // as failed.
  if (read && !fillListFromStore(ctx.state.list, store)) {
    ctx.state.list.clear();
    read = false;
  }
  // problem is written only on failure; a Locked fault maps to IndexInUse and any other fault to
  // IndexInvalid.
  if (!read && problem)
    *problem =
        store.fault() == StoreFault::Locked ? StartProblem::IndexInUse : StartProblem::IndexInvalid;
  // Closed on both paths, so the store holds no file once loading returns.
  store.closeAll();
  return read;
}

std::string indexWriteNotice(const MainContext& ctx) {
  IndexStore store;
  // An index that cannot be opened here gives no notice at all.
  if (!ctx.openIndex(store)) return {};
  switch (indexWriteProblem(ctx, store)) {
    case WriteProblem::FileReadOnly:
      return gbk("索引文件DOZevu.edb只读，本次运行只能查看，不能写入索引。");
    case WriteProblem::FolderReadOnly:
      return gbk("DOZevu.edb所在的文件夹只读，本次运行只能查看，不能写入索引。");
    case WriteProblem::None: break;
  }
  return {};
}

void browseContentFolder(MainContext& ctx) {
  std::string path;
  // A cancelled dialog or an empty path leaves the content folder unchanged.
  if (ctx.port.pickFolder(gbk("浏览创意工坊下载MOD所在的文件夹"), path) && !path.empty())
    ctx.state.contentFolder = path;
}

void offerNewIndex(MainContext& ctx) {
  // Both texts are converted once, on the first call.
  static const std::string kOffer = gbk("创意工坊MOD文件位置已设置为：\r\n"),
                           kAsk = gbk("\r\n\r\n现在就新建索引吗？");
  if (!ctx.port.confirm(kOffer + ctx.state.contentFolder + kAsk)) return;
  // With rows loaded, buildNewIndex is used; with an empty list there is nothing to lose, so the
  // unasked build runs.
  if (ctx.state.list.rowCount() > 0) buildNewIndex(ctx);
  else buildNewIndexUnasked(ctx);
}

}  // namespace qlx
