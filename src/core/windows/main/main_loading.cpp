#include "windows/main/main_loading.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "index/index_store.h"
#include "platform/codepage.h"
#include "platform/files.h"
#include "program/startup.h"
#include "windows/main/index_building.h"

namespace qlx {

namespace {
void appendRecord(ListState& list, const IndexRecord& r) {
  std::vector<std::string> cells;
  cells.reserve(field::kCount);
  for (int f = 1; f <= field::kCount; ++f) cells.push_back(r.text(f));
  list.appendRow(std::move(cells));
}

// appendRecord for a record read only for the list: its texts move into the
// cells instead of being copied.
void takeRecord(ListState& list, IndexRecord& r) {
  std::vector<std::string> cells(field::kCount);
  auto cell = [&cells](int f) -> std::string& { return cells[static_cast<size_t>(f - 1)]; };
  cell(field::kSeq) = r.text(field::kSeq);
  cell(field::kCode) = std::move(r.code);
  cell(field::kName) = std::move(r.name);
  cell(field::kAuthor) = std::move(r.author);
  cell(field::kImageUrl) = std::move(r.imageUrl);
  cell(field::kGone) = r.text(field::kGone);
  for (int i = 0; i < field::kDescCount; ++i)
    cell(field::kDesc1 + i) = std::move(r.desc[static_cast<size_t>(i)]);
  cell(field::kMainType) = std::move(r.mainType);
  for (int i = 0; i < 3; ++i) cell(field::kTag1 + i) = std::move(r.tags[static_cast<size_t>(i)]);
  cell(field::kUpdated) = r.text(field::kUpdated);
  list.appendRow(std::move(cells));
}
}  // namespace

bool fillListFromStore(ListState& list, IndexStore& store) {
  list.reserve(list.rowCount() + store.recordCount());
  return store.forEachRecord([&](const IndexRecord& r) { appendRecord(list, r); });
}

bool loadMainWindow(MainContext& ctx, StartProblem* problem) {
  ctx.transfers = transfersSetting(ctx.runDir);
  LocationSettings settings = readLocationSettings(ctx.runDir);
  ctx.state.contentFolder = std::move(settings.contentFolder);
  ctx.state.pagePrefix = std::move(settings.pagePrefix);
  // The list is filled in the same walk over the file that opening it makes.
  ListState& list = ctx.state.list;
  const int before = list.rowCount();
  IndexStore store;
  store.setLockWait(ctx.indexLockWait);
  const bool read =
      store.openReadingAll(ctx.storePath(), [&list](IndexRecord& r) { takeRecord(list, r); });
  if (read && ctx.storeOpened) ctx.storeOpened(store);
  // A walk cut short shows nothing of what it read.
  if (!read && list.rowCount() != before) list.clear();
  if (!read && problem)
    *problem =
        store.fault() == StoreFault::Locked ? StartProblem::IndexInUse : StartProblem::IndexInvalid;
  store.closeAll();
  return read;
}

std::string indexWriteNotice(const MainContext& ctx) {
  // The same questions as indexWriteProblem asks of an open store, asked of
  // the file alone: no record needs reading for them.
  const std::optional<bool> fileReadOnly =
      IndexStore::opensReadOnly(ctx.storePath(), ctx.indexLockWait);
  if (!fileReadOnly) return {};
  if (*fileReadOnly) return gbk("索引文件DOZevu.edb只读，本次运行只能查看，不能写入索引。");
  // Every batch of writes keeps its journal beside the index.
  if (!canCreateFileIn(ctx.runDir))
    return gbk("DOZevu.edb所在的文件夹只读，本次运行只能查看，不能写入索引。");
  return {};
}

void browseContentFolder(MainContext& ctx) {
  std::string path;
  if (ctx.port.pickFolder(gbk("浏览创意工坊下载MOD所在的文件夹"), path) && !path.empty())
    ctx.state.contentFolder = path;
}

void offerNewIndex(MainContext& ctx) {
  static const std::string kOffer = gbk("创意工坊MOD文件位置已设置为：\r\n"),
                           kAsk = gbk("\r\n\r\n现在就新建索引吗？");
  if (!ctx.port.confirm(kOffer + ctx.state.contentFolder + kAsk)) return;
  if (ctx.state.list.rowCount() > 0) buildNewIndex(ctx);
  else buildNewIndexUnasked(ctx);
}

}  // namespace qlx
