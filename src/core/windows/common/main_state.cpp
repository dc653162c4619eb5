#include "windows/common/main_state.h"

#include "index/index_store.h"
#include "platform/codepage.h"
#include "platform/files.h"
#include "platform/number_text.h"

namespace qlx {

namespace {
// Column c of MainWindow's list shows field c + 1.
std::vector<int> mainColumnFields() {
  std::vector<int> fields;
  for (int f = 1; f <= field::kCount; ++f) fields.push_back(f);
  return fields;
}
}  // namespace

MainState::MainState()
    : ListWindowState(CopyWindow::Main, mainColumnFields()),
      searchItem(gbk("编码")),
      previewCaption(gbk("预览图")),
      modInfo(gbk("本窗口为MOD信息窗口，欢迎使用！")) {}

std::string MainContext::storePath() const { return joinPath(runDir, "DOZevu.edb"); }

bool MainContext::openIndex(IndexStore& store) const {
  store.setLockWait(indexLockWait);
  if (!store.open(storePath())) return false;
  if (storeOpened) storeOpened(store);
  return true;
}

WriteProblem indexWriteProblem(const MainContext& ctx, const IndexStore& store) {
  if (store.readOnly()) return WriteProblem::FileReadOnly;
  // Every batch of writes keeps its journal beside the index.
  if (!canCreateFileIn(ctx.runDir)) return WriteProblem::FolderReadOnly;
  return WriteProblem::None;
}

std::string MainContext::modFolder(std::string_view code) const {
  return joinPath(state.contentFolder, code);
}

std::string MainContext::modFile(std::string_view code, std::string_view suffix) const {
  std::string name(code);
  name += suffix;
  return joinPath(modFolder(code), name);
}

std::string writeRefusal(WriteProblem problem) {
  switch (problem) {
    case WriteProblem::FileReadOnly:
      return gbk("索引文件DOZevu.edb只读，无法写入，本次操作未作任何改动。");
    case WriteProblem::FolderReadOnly:
      return gbk("DOZevu.edb所在的文件夹只读，无法写入索引，本次操作未作任何改动。");
    case WriteProblem::None: break;
  }
  return {};
}

namespace op {

bool openStore(MainContext& ctx, IndexStore& store) {
  settleIndex(ctx);
  if (ctx.openIndex(store)) return true;
  // A file another program keeps locked is in use, not damaged.
  if (store.fault() == StoreFault::Locked)
    ctx.port.inform(gbk("索引文件DOZevu.edb正被其他程序使用，本次操作未作任何改动。"));
  else
    ctx.port.inform(gbk("索引文件DOZevu.edb无法打开，本次操作未作任何改动。\r\n") +
                    utf8ToGbk(store.error()));
  return false;
}

bool openStoreForWriting(MainContext& ctx, IndexStore& store) {
  // An operation that writes its whole batch at once (building an index)
  // holds the file until its end; another writer would wait on it forever.
  if (ctx.state.activeStore && ctx.state.activeStore->holdsWrites()) {
    ctx.port.inform(gbk("其他操作正在写入索引，本次操作未作任何改动。"));
    return false;
  }
  if (!openStore(ctx, store)) return false;
  const WriteProblem problem = indexWriteProblem(ctx, store);
  if (problem == WriteProblem::None) return true;
  ctx.port.inform(writeRefusal(problem));
  store.closeAll();
  return false;
}

void showStatusIfProgress(MainContext& ctx) {
  if (ctx.state.progress) ctx.state.statusVisible = true;
}

bool pumpItem(MainContext& ctx, IndexStore* store) {
  if (ctx.state.progress) {
    IndexStore* outer = ctx.state.activeStore;
    if (store) {
      store->commitIfOlderThan(std::chrono::milliseconds(250));
      ctx.state.activeStore = store;
    }
    ctx.port.processEvents(1);
    ctx.state.activeStore = outer;
  }
  return !ctx.state.stopRequested && !(store && store->failed());
}

void settleIndex(MainContext& ctx) {
  // A batch held whole until its end stays open: readers meanwhile see the
  // index as it was before it.
  if (ctx.state.activeStore) ctx.state.activeStore->commitIfOlderThan(std::chrono::milliseconds(0));
}

std::function<void()> idleWhileWaiting(MainContext& ctx) {
  return [&ctx] {
    if (ctx.state.progress) ctx.port.processEvents(0);
  };
}

void setStatus(MainContext& ctx, std::string text) { ctx.state.statusText = std::move(text); }

void finish(MainContext& ctx, IndexStore& store, const std::string& doneStatus,
            const std::string& logText) {
  ctx.state.statusText = doneStatus;
  ctx.state.appendLog(logText);
  store.commit();
  ctx.state.appendLog(writeFailureNotes(store, ctx.state.list, [](int f) { return f - 1; }));
  ctx.port.processEvents(ctx.finishWaitMs);
  ctx.state.statusVisible = false;
  store.closeAll();
  ctx.port.unlockMainControls();
}

std::string writeFailureNotes(IndexStore& store, ListState& list,
                              const std::function<int(int fieldNo)>& columnOf) {
  std::string notes;
  if (!store.error().empty()) notes += gbk("\r\n索引文件写入出错：") + utf8ToGbk(store.error());
  // A batch held whole succeeds or fails whole: its operation says which.
  const std::vector<int> lost = store.holdsWrites() ? std::vector<int>{} : store.lostRecords();
  if (lost.empty()) return notes;
  // The list showed each value before it was written: the rows of the
  // records whose writes were lost go back to what the index holds, read in
  // one walk (a file locked meanwhile costs one wait, not one per row).
  long long count = 0;
  for (const int k : lost) count += k <= store.recordCount() ? 1 : 0;
  size_t next = 0;
  int k = 0;
  const bool reread = store.forEachRecord([&](const IndexRecord& r) {
    ++k;
    while (next < lost.size() && lost[next] < k) ++next;
    if (next == lost.size() || lost[next] != k) return;
    const int row = list.rowOfRecord(k);
    if (row < 0) return;
    // Only cells that differ: an unchanged number cell keeps the list's
    // lookup of rows by record valid.
    for (int f = 1; f <= field::kCount; ++f) {
      const int c = columnOf(f);
      if (c < 0) continue;
      std::string text = r.text(f);
      if (list.cell(row, c) != text) list.setCell(row, c, std::move(text));
    }
  });
  notes += gbk("\r\n其中") + num(count) + gbk("个项目的改动未能写入索引") +
           (reread ? gbk("，列表已恢复为索引中的内容。") : gbk("。"));
  return notes;
}

namespace {
std::string modList(const std::string& head, const std::vector<std::string>& seqs,
                    const std::vector<std::string>& codes) {
  if (seqs.empty()) return {};
  static const std::string kSeqs = gbk("个，序号是：\r\n"), kCodes = gbk("\r\n\r\n编码是：\r\n"),
                           kComma = gbk("，");
  std::string s = head + num(static_cast<long long>(seqs.size())) + kSeqs;
  for (size_t i = 0; i < seqs.size(); ++i) s += (i ? kComma : "") + seqs[i];
  s += kCodes;
  for (size_t i = 0; i < codes.size(); ++i) s += (i ? kComma : "") + codes[i];
  return s;
}
}  // namespace

std::string failureList(const std::vector<std::string>& seqs,
                        const std::vector<std::string>& codes) {
  static const std::string kHead = gbk("\r\n\r\n其中下载失败");
  return modList(kHead, seqs, codes);
}

std::string unreadableList(const std::vector<std::string>& seqs,
                           const std::vector<std::string>& codes) {
  static const std::string kHead = gbk("\r\n\r\n另有网页文档无法读取");
  return modList(kHead, seqs, codes);
}

}  // namespace op
}  // namespace qlx
