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
  if (!op::openStoreForWriting(main, store)) return;

  main.port.lockMainControls();
  s.statusText = kRebuilding;
  s.appendLog("\r\n" + kRebuilding);
  ctx.port.showNow();

  // The list again in record order, the five columns to fill left empty.
  ListState& list = s.list;
  list.clear();
  list.reserve(store.recordCount());
  std::vector<std::string> codes, seqs;
  codes.reserve(static_cast<size_t>(store.recordCount()));
  seqs.reserve(static_cast<size_t>(store.recordCount()));
  store.forEachRecord([&](const IndexRecord& r) {
    std::vector<std::string> cells;
    cells.reserve(editcol::kCount);
    for (int c = 0; c <= editcol::kGone; ++c) cells.push_back(r.text(editColumnField(c)));
    list.appendRow(std::move(cells));
    codes.push_back(r.code);
    seqs.push_back(r.text(field::kSeq));
  });

  s.statusText = kExtracting;
  s.appendLog("\r\n" + kExtracting);
  ctx.port.showNow();

  // Each page is read once, whole; the three cuts work on that copy. Only
  // what a page yields is written: a record keeps the values its page
  // does not give.
  // A page that is there but cannot be read (a pipe or other special file,
  // no permission) is listed at the end.
  std::string page;
  std::vector<std::string> unreadableSeqs, unreadableCodes;
  const int n = static_cast<int>(codes.size());
  for (int k = 1; k <= n && !store.failed(); ++k) {
    const std::string& code = codes[static_cast<size_t>(k - 1)];
    const std::string path = main.modFile(code, ".info.txt");
    bool absent = false;
    if (!readFile(path, page, page::kMaxPageBytes, &absent)) {
      if (!absent) {
        unreadableSeqs.push_back(seqs[static_cast<size_t>(k - 1)]);
        unreadableCodes.push_back(code);
      }
      continue;
    }
    const int row = k - 1;
    store.goTo(k);
    // Each value goes to its list cell, then all of them to their fields in
    // one write.
    std::vector<std::pair<int, FieldValue>> values;
    auto put = [&](int fieldNo, FieldValue value) {
      list.setCell(row, fieldNo - field::kMainType + editcol::kMainType, fieldText(value));
      values.emplace_back(fieldNo, std::move(value));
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
    std::vector<IndexStore::FieldWrite> writes;
    for (const auto& [fieldNo, value] : values) writes.push_back({fieldNo, &value});
    store.writeFields(writes);
  }

  s.statusText = kDone;
  s.appendLog("\r\n" + kDone + op::unreadableList(unreadableSeqs, unreadableCodes));
  store.commit();
  s.appendLog(op::writeFailureNotes(store, list, [](int f) {
    for (int c = 0; c < editcol::kCount; ++c)
      if (editColumnField(c) == f) return c;
    return -1;
  }));
  store.closeAll();
  main.port.unlockMainControls();
}

}  // namespace qlx
