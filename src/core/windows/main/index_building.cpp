#include "windows/main/index_building.h"

#include <unordered_set>

#include "index/index_store.h"
#include "platform/codepage.h"
#include "platform/files.h"
#include "platform/number_text.h"
#include "windows/main/main_loading.h"

namespace qlx {

namespace {
std::vector<std::string> subfolderRow(long long number, const std::string& name) {
  return {num(number), name};
}

// Folders whose names the index cannot hold as text are not indexed: their
// 编码 would read as another name ("?123" for "\xff123"), so every page,
// preview and copy of the record would miss its folder or reach a different
// one. The log names them, so the user can rename them.
std::string unindexedNote(const std::vector<std::string>& names) {
  if (names.empty()) return {};
  std::string s = gbk("\r\n\r\n未索引目录") + num(static_cast<long long>(names.size())) +
                  gbk("个（目录名含GBK无法表示的字符）：");
  for (const std::string& name : names) s += "\r\n" + name;
  return s;
}
}  // namespace

void buildNewIndex(MainContext& ctx) {
  static const std::string kAsk =
      gbk("      如果新建索引的话，旧的索引及相关信息会全部清除，是否继续？");
  {
    // An index that cannot be written is refused before anything is asked.
    IndexStore store;
    if (!op::openStoreForWriting(ctx, store)) return;
  }
  if (!ctx.port.confirm(kAsk)) return;
  buildNewIndexUnasked(ctx);
}

void buildNewIndexUnasked(MainContext& ctx) {
  static const std::string kIndexing = gbk("正在索引目录："), kFolder = gbk("，目录名："),
                           kDone = gbk("索引完成，共索引目录"), kCount = gbk("个"),
                           kFailed = gbk("新建索引失败，旧的索引未作任何改动。"),
                           kStopped = gbk("新建索引已中止，旧的索引未作任何改动。");
  MainState& s = ctx.state;
  IndexStore store;
  if (!op::openStoreForWriting(ctx, store)) return;
  // Clearing the index for a folder that is not there would throw away
  // every name, author and description for nothing: refuse instead.
  if (!isDirectory(s.contentFolder)) {
    ctx.port.inform(gbk("创意工坊MOD文件位置不存在，索引未作任何改动：\r\n") + s.contentFolder);
    return;
  }
  ctx.port.lockMainControls();
  std::vector<std::string> unwritable;
  const std::vector<std::string> folders = listSubfolders(s.contentFolder, &unwritable);
  // The old index goes only together with the new one being complete: the
  // clearing and every new record are one batch, committed at the end. A
  // write that fails (a full disk) or a stop takes all of it back.
  store.holdWrites();
  store.clear();
  s.list.clear();
  s.list.reserve(static_cast<int>(folders.size()));
  op::showStatusIfProgress(ctx);
  long long n = 0;
  bool stopped = false;
  for (const std::string& name : folders) {
    if (!op::pumpItem(ctx, &store)) {
      stopped = !store.failed();
      break;
    }
    ++n;
    op::setStatus(ctx, kIndexing + num(n) + kFolder + name);
    store.addRecord(static_cast<int32_t>(n), name);
    s.list.appendRow(subfolderRow(n, name));
  }
  if (stopped) store.rollback();
  else store.commit();
  if (stopped || store.failed()) {
    // The list shows the old index again.
    s.list.clear();
    fillListFromStore(s.list, store);
    const std::string& why = stopped ? kStopped : kFailed;
    op::finish(ctx, store, why, "\r\n\r\n" + why);
    return;
  }
  op::finish(ctx, store, kDone + num(n) + kCount,
             "\r\n\r\n" + kDone + num(n) + kCount + unindexedNote(unwritable));
}

void appendIndex(MainContext& ctx) {
  static const std::string kAppending = gbk("正在追加索引目录："), kFolder = gbk("，目录名："),
                           kDone = gbk("追加索引完成，共追加目录"), kCount = gbk("个"),
                           kFailed = gbk("追加索引失败，索引未作任何改动。");
  MainState& s = ctx.state;
  IndexStore store;
  if (!op::openStoreForWriting(ctx, store)) return;
  std::vector<std::string> unwritable;
  const std::vector<std::string> folders = listSubfolders(s.contentFolder, &unwritable);
  const int n0 = store.recordCount();
  // Each folder asks whether its name is already a 编码, then whether its
  // counter n is already a 序号. Sets answer both in constant time with the
  // same result as walking the records from the first.
  std::unordered_set<std::string> codes;
  std::unordered_set<int32_t> numbers;
  codes.reserve(static_cast<size_t>(n0) + folders.size());
  numbers.reserve(static_cast<size_t>(n0) + folders.size());
  const bool keysRead = store.forEachKey([&](int32_t seq, const std::string& code) {
    codes.insert(code);
    numbers.insert(seq);
  });
  // Without every key the walk would index folders twice.
  if (!keysRead) {
    ctx.port.inform(gbk("索引文件DOZevu.edb无法读取，本次操作未作任何改动。\r\n") +
                    utf8ToGbk(store.error()));
    return;
  }
  // The new records are one batch: a write that fails takes all of them
  // back, so the numbers stay 1 to N without gaps.
  store.holdWrites();
  const int rowsBefore = s.list.rowCount();
  op::showStatusIfProgress(ctx);
  ctx.port.lockMainControls();
  long long n = 0;
  for (const std::string& name : folders) {
    if (store.failed()) break;
    ++n;
    if (codes.count(name)) continue;
    long long number;
    if (n <= INT32_MAX && numbers.count(static_cast<int32_t>(n))) {
      // The number is taken: the folder gets the next free record number,
      // quietly.
      number = store.recordCount() + 1;
    } else {
      if (!op::pumpItem(ctx, &store)) break;
      op::setStatus(ctx, kAppending + num(store.recordCount() - n0) + kFolder + name);
      number = n;
    }
    store.addRecord(static_cast<int32_t>(number), name);
    codes.insert(name);
    numbers.insert(static_cast<int32_t>(number));
    s.list.appendRow(subfolderRow(number, name));
  }
  // A stop keeps what was appended so far: those records are whole.
  if (!store.commit() || store.failed()) {
    s.list.removeRowsFrom(rowsBefore);
    op::finish(ctx, store, kFailed, "\r\n\r\n" + kFailed);
    return;
  }
  const long long appended = store.recordCount() - n0;
  op::finish(ctx, store, kDone + num(appended) + kCount,
             "\r\n\r\n" + kDone + num(appended) + kCount + unindexedNote(unwritable));
}

}  // namespace qlx
