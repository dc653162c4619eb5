#include "windows/main/main_loading.h"

#include <string>
#include <utility>
#include <vector>

#include "index/index_store.h"
#include "platform/codepage.h"
#include "program/startup.h"

namespace qlx {

void fillListFromStore(ListState& list, IndexStore& store) {
  list.reserve(list.rowCount() + store.recordCount());
  store.forEachRecord([&](const IndexRecord& r) {
    std::vector<std::string> cells;
    cells.reserve(field::kCount);
    for (int f = 1; f <= field::kCount; ++f) cells.push_back(r.text(f));
    list.appendRow(std::move(cells));
  });
}

bool loadMainWindow(MainContext& ctx) {
  ctx.transfers = transfersSetting(ctx.runDir);
  LocationSettings settings = readLocationSettings(ctx.runDir);
  ctx.state.contentFolder = std::move(settings.contentFolder);
  ctx.state.pagePrefix = std::move(settings.pagePrefix);
  IndexStore store;
  if (!store.open(ctx.storePath())) return false;
  fillListFromStore(ctx.state.list, store);
  store.closeAll();
  return true;
}

void browseContentFolder(MainContext& ctx) {
  std::string path;
  if (ctx.port.pickFolder(gbk("浏览创意工坊下载MOD所在的文件夹"), path) && !path.empty())
    ctx.state.contentFolder = path;
}

}  // namespace qlx
