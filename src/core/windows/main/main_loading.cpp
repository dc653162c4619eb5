#include "windows/main/main_loading.h"

#include <string>
#include <utility>
#include <vector>

#include "index/index_store.h"
#include "platform/codepage.h"
#include "program/startup.h"
#include "windows/main/index_building.h"

namespace qlx {

bool fillListFromStore(ListState& list, IndexStore& store) {
  list.reserve(list.rowCount() + store.recordCount());
  return store.forEachRecord([&](const IndexRecord& r) {
    std::vector<std::string> cells;
    cells.reserve(field::kCount);
    for (int f = 1; f <= field::kCount; ++f) cells.push_back(r.text(f));
    list.appendRow(std::move(cells));
  });
}

bool loadMainWindow(MainContext& ctx, StartProblem* problem) {
  ctx.transfers = transfersSetting(ctx.runDir);
  LocationSettings settings = readLocationSettings(ctx.runDir);
  ctx.state.contentFolder = std::move(settings.contentFolder);
  ctx.state.pagePrefix = std::move(settings.pagePrefix);
  IndexStore store;
  bool read = ctx.openIndex(store);
  if (read && !fillListFromStore(ctx.state.list, store)) {
    ctx.state.list.clear();
    read = false;
  }
  if (!read && problem)
    *problem =
        store.fault() == StoreFault::Locked ? StartProblem::IndexInUse : StartProblem::IndexInvalid;
  store.closeAll();
  return read;
}

std::string indexWriteNotice(const MainContext& ctx) {
  IndexStore store;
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
