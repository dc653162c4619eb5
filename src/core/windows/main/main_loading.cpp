#include "windows/main/main_loading.h"

#include <array>
#include <charconv>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "index/index_store.h"
#include "platform/codepage.h"
#include "platform/files.h"
#include "program/startup.h"
#include "windows/main/index_building.h"

namespace qlx {

namespace {
// A row of FieldText of the record's fields, copied once from where the
// store read them into the list.
void appendRecord(ListState& list, const RecordView& r) {
  static const std::string kTrue = fieldText(true), kFalse = fieldText(false);
  std::array<std::string_view, field::kCount> cells = r.texts;
  auto cell = [&cells](int f) -> std::string_view& { return cells[static_cast<size_t>(f - 1)]; };
  char seq[16];
  const auto written = std::to_chars(seq, seq + sizeof seq, r.seq);
  cell(field::kSeq) = std::string_view(seq, static_cast<size_t>(written.ptr - seq));
  cell(field::kGone) = r.gone ? kTrue : kFalse;
  char updated[kDateTimeTextMax];
  cell(field::kUpdated) = std::string_view(updated, writeDateTimeText(r.updated, updated));
  list.appendRow(cells);
}
}  // namespace

bool fillListFromStore(ListState& list, IndexStore& store) {
  list.reserve(list.rowCount() + store.recordCount());
  return store.forEachRecordView([&](const RecordView& r) { appendRecord(list, r); });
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
  const bool read = store.openViewingAll(ctx.storePath(),
                                         [&list](const RecordView& r) { appendRecord(list, r); });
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
