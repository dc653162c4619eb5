#include "windows/edit/categories.h"

#include "index/index_store.h"
#include "platform/codepage.h"
#include "platform/files.h"
#include "windows/edit/edit_list.h"
#include "workshop/page.h"
#include "workshop/page_categories.h"

namespace qlx {

void extractCategories(EditContext& ctx) {
  static const std::string kRebuilding = gbk("正在重排列表..."),
                           kExtracting = gbk("正在提取MOD分类及更新时间..."),
                           kDone = gbk("MOD分类及更新时间提取完毕。");
  MainContext& main = ctx.main;
  EditState& s = ctx.state;
  if (!checkEditDataFiles(main)) return;
  IndexStore store;
  if (!op::openStore(main, store)) return;

  main.port.lockMainControls();
  s.statusText = kRebuilding;
  s.appendLog("\r\n" + kRebuilding);
  ctx.port.showNow();

  // The list again in record order, the five columns to fill left empty.
  ListState& list = s.list;
  list.clear();
  list.reserve(store.recordCount());
  std::vector<std::string> codes;
  codes.reserve(static_cast<size_t>(store.recordCount()));
  store.forEachRecord([&](const IndexRecord& r) {
    std::vector<std::string> cells;
    cells.reserve(editcol::kCount);
    for (int c = 0; c <= editcol::kGone; ++c) cells.push_back(r.text(editColumnField(c)));
    list.appendRow(std::move(cells));
    codes.push_back(r.code);
  });

  s.statusText = kExtracting;
  s.appendLog("\r\n" + kExtracting);
  ctx.port.showNow();

  // Each page is read once, whole; the three cuts work on that copy. Only
  // what a page yields is written: a record keeps the values its page
  // does not give.
  std::string page;
  const int n = static_cast<int>(codes.size());
  for (int k = 1; k <= n; ++k) {
    const std::string& code = codes[static_cast<size_t>(k - 1)];
    const std::string path = main.modFile(code, ".info.txt");
    if (!readFile(path, page, page::kMaxPageBytes)) continue;
    const int row = k - 1;
    store.goTo(k);
    auto put = [&](int fieldNo, FieldValue value) {
      list.setCell(row, fieldNo - field::kMainType + editcol::kMainType, fieldText(value));
      store.writeField(fieldNo, value);
    };

    const page::Tags tags = page::tags(page);
    if (tags.tagLine) {
      for (size_t i = 0; i < tags.values.size(); ++i)
        if (tags.values[i])
          put(field::kMainType + static_cast<int>(i),
              utf8ToGbk(tags.references ? page::decodeReferences(*tags.values[i])
                                        : std::string(*tags.values[i])));
    } else if (const std::string_view type = page::fallbackCategory(page); !type.empty()) {
      put(field::kMainType, std::string(type));
    }

    if (const auto written = lastWriteTime(path)) {
      if (const auto date = page::updateDate(page, localDateTime(*written)))
        put(field::kUpdated, *date);
    }
  }

  s.statusText = kDone;
  s.appendLog("\r\n" + kDone);
  store.commit();
  if (!store.error().empty()) s.appendLog(gbk("\r\n索引文件写入出错：") + utf8ToGbk(store.error()));
  store.closeAll();
  main.port.unlockMainControls();
}

}  // namespace qlx
