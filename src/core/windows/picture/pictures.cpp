#include "windows/picture/pictures.h"

#include "platform/codepage.h"
#include "platform/files.h"
#include "platform/number_text.h"
#include "windows/common/main_state.h"

namespace qlx {

void fillPictureWindow(ListWindowContext from) {
  MainContext& main = from.main;
  ListWindowState& source = from.state;
  auto say = [&](const char* utf8) {
    source.statusText = gbk(utf8);
    source.log += "\r\n" + source.statusText;
  };
  say("正在统计数据...");
  main.port.processEvents(1);

  std::vector<std::string> ids;
  for (int r = 0; r < source.list.rowCount(); ++r)
    if (source.list.marked(r)) ids.emplace_back(source.list.cell(r, 1));
  if (ids.empty()) {
    say("请选择至少一项进行操作。");
    return;
  }
  // The limit counts the marked rows, before MODs without a preview drop out.
  if (ids.size() > static_cast<size_t>(kMaxPictures)) {
    main.port.inform(gbk("图片预览方式一次最多显示76张图片，您当前已经选择了") +
                     num(static_cast<long long>(ids.size())) + gbk("个MOD，请重新选择。"));
    return;
  }

  PictureContext* pictures = main.port.activatePictureWindow();
  say("正在生成预览图...");
  if (!pictures) pictures = main.port.createPictureWindow();
  if (!pictures) return;
  PictureState& state = pictures->state;
  // The window stays until the fill is done with it.
  ++state.busy;
  state.log += gbk("正在生成预览图，请稍等...");

  std::vector<std::string> files;
  std::vector<PictureItem> items;
  for (const std::string& id : ids) {
    // An id that is not a plain folder name has no preview of its own.
    if (!isSafeFolderName(id)) continue;
    std::string file = main.modFile(id, ".jpg");
    if (!fileExists(file)) continue;
    // Item k shows image k, made from its own preview.
    items.push_back({id, static_cast<int>(files.size())});
    files.push_back(std::move(file));
  }
  // The grid shows the items at once, each with a placeholder until its
  // thumbnail arrives; a MOD whose preview gives no picture drops out then.
  state.items = std::move(items);
  state.current = -1;
  ++state.itemsVersion;
  const uint64_t fill = ++state.fill;
  state.thumbnailsPending = static_cast<int>(files.size());
  // Also when there is none to make: what an earlier fill still makes goes.
  pictures->port.startThumbnails(fill, files);
  if (files.empty()) state.log += "\r\n" + gbk("预览图生成完毕...");

  say("预览图生成完毕...");
  --state.busy;
}

ThumbnailArrival thumbnailArrived(PictureState& state, uint64_t fill, int image, bool made) {
  ThumbnailArrival arrival;
  if (fill != state.fill || state.thumbnailsPending <= 0) return arrival;
  for (size_t k = 0; k < state.items.size(); ++k)
    if (state.items[k].image == image) {
      arrival.row = static_cast<int>(k);
      break;
    }
  if (arrival.row >= 0 && !made) {
    state.items.erase(state.items.begin() + arrival.row);
    if (state.current == arrival.row) state.current = -1;
    else if (state.current > arrival.row) --state.current;
    ++state.itemsVersion;
    arrival.dropped = true;
  }
  if (--state.thumbnailsPending == 0) state.log += "\r\n" + gbk("预览图生成完毕...");
  return arrival;
}

void markHighlightedPictures(PictureContext& ctx) {
  PictureState& state = ctx.state;
  long long highlighted = 0, marked = 0;
  std::string captions;
  for (PictureItem& item : state.items)
    if (item.highlighted) {
      item.marked = true;
      ++highlighted;
    }
  for (const PictureItem& item : state.items) {
    if (!item.marked) continue;
    if (marked++ > 0) captions += gbk("，");
    captions += item.id;
  }
  state.log += gbk("\r\n\r\n本次选择MOD个数：") + num(highlighted);
  state.log += gbk("\r\n当前共选择MOD个数：") + num(marked);
  state.log += gbk("\r\n编号是：") + captions;
  ctx.port.focusGrid();
}

void markAllPictures(PictureState& state) {
  for (PictureItem& item : state.items) item.marked = true;
  state.log += gbk("\r\n已选择MOD个数：") + num(static_cast<long long>(state.items.size()));
}

void unmarkAllPictures(PictureState& state) {
  for (PictureItem& item : state.items) item.marked = false;
}

void deleteCurrentPicture(PictureState& state) {
  if (state.current < 0 || state.current >= static_cast<int>(state.items.size())) return;
  state.items.erase(state.items.begin() + state.current);
  state.current = -1;
  ++state.itemsVersion;
}

void deleteAllPictures(PictureState& state) {
  state.items.clear();
  state.current = -1;
  ++state.itemsVersion;
}

void openPictureFolder(PictureContext& ctx) {
  const PictureState& state = ctx.state;
  if (state.current < 0 || state.current >= static_cast<int>(state.items.size())) return;
  const std::string& id = state.items[static_cast<size_t>(state.current)].id;
  if (!isSafeFolderName(id)) return;
  ctx.main.port.openFolder(ctx.main.modFolder(id));
}

std::vector<CopyRow> markedPictureRows(const PictureState& state) {
  std::vector<CopyRow> rows;
  for (const PictureItem& item : state.items)
    if (item.marked) rows.push_back({"", item.id});
  return rows;
}

}  // namespace qlx
