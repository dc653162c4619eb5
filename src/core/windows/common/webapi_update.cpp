#include "windows/common/webapi_update.h"

#include <algorithm>
#include <functional>

#include "index/index_store.h"
#include "platform/codepage.h"
#include "platform/http.h"
#include "platform/number_text.h"
#include "program/settings_ini.h"
#include "windows/common/main_state.h"
#include "workshop/webapi.h"

namespace qlx {

namespace {

struct Item {
  std::string seq, code;
  int row = 0;
  int record = 0;  // 0: no record has this WorkshopId any more
};

// The marked rows; all rows, when the user agrees, if none is marked. False
// when the user declined.
bool chooseRows(ListWindowContext& w, std::vector<Item>& items) {
  static const std::string kAll = gbk("没有选择任何项目。是否从创意工坊接口更新全部"),
                           kAllTail = gbk("项的信息？");
  const ListState& list = w.state.list;
  for (int r = 0; r < list.rowCount(); ++r)
    if (list.marked(r))
      items.push_back({std::string(list.cell(r, 0)), std::string(list.cell(r, 1)), r, 0});
  if (!items.empty() || list.rowCount() == 0) return true;
  if (!w.port.confirm(kAll + num(list.rowCount()) + kAllTail)) return false;
  items.reserve(static_cast<size_t>(list.rowCount()));
  for (int r = 0; r < list.rowCount(); ++r)
    items.push_back({std::string(list.cell(r, 0)), std::string(list.cell(r, 1)), r, 0});
  return true;
}

}  // namespace

namespace {

void update(ListWindowContext& w) {
  static const std::string kEmpty = gbk("列表中没有项目。"),
                           kWorking = gbk("正在从创意工坊接口获取信息，第"), kOf = gbk("批，共"),
                           kBatches = gbk("批"), kDone = gbk("从创意工坊接口更新信息完成，共请求"),
                           kUpdated = gbk("个，更新"), kGoneHead = gbk("个，其中已失效"),
                           kCount = gbk("个"), kStopped = gbk("（已中止）");
  std::vector<Item> items;
  ListWindowState& s = w.state;
  MainContext& main = w.main;
  if (!chooseRows(w, items)) return;
  if (items.empty()) {
    s.statusText = kEmpty;
    s.appendLog("\r\n" + kEmpty);
    return;
  }
  IndexStore store;
  if (!op::openStoreForWriting(main, store)) return;
  main.port.lockMainControls();
  // One pass over the keys for all rows.
  RowRecords records(store);
  records.readCodes();
  for (Item& item : items) item.record = records.recordOf(item.seq, item.code);

  // Items that cannot be asked for fail before any request.
  std::vector<const Item*> failed, asked;
  asked.reserve(items.size());
  for (const Item& item : items) {
    if (item.record > 0 && webapi::askableId(item.code)) asked.push_back(&item);
    else failed.push_back(&item);
  }

  // Between batches (and while a request waits) the windows keep painting
  // when progress display is on; the index writes so far are then committed
  // now and then, so a handler that runs meanwhile finds them settled.
  auto pump = [&](int waitMs) {
    if (!s.progress) return;
    store.commitIfOlderThan(std::chrono::milliseconds(250));
    IndexStore* outer = main.state.activeStore;
    main.state.activeStore = &store;
    w.port.processEvents(waitMs);
    main.state.activeStore = outer;
  };
  const std::function<bool()> keepGoing = [&] {
    pump(0);
    return !w.stopRequested();
  };

  const std::string address = webApiAddress(main.runDir);
  const size_t batches = (asked.size() + webapi::kMaxIdsPerRequest - 1) / webapi::kMaxIdsPerRequest;
  long long updated = 0, gone = 0, requested = 0;
  bool stopped = false;
  std::vector<std::string> ids;
  std::string reply;
  std::vector<webapi::Details> details;
  for (size_t b = 0; b < batches && !stopped && !store.failed(); ++b) {
    pump(1);
    if (w.stopRequested()) {
      stopped = true;
      break;
    }
    const size_t first = b * webapi::kMaxIdsPerRequest;
    const size_t end = std::min(asked.size(), first + webapi::kMaxIdsPerRequest);
    s.statusText = kWorking + num(static_cast<long long>(b) + 1) + kOf +
                   num(static_cast<long long>(batches)) + kBatches;
    ids.clear();
    for (size_t i = first; i < end; ++i) ids.push_back(asked[i]->code);
    const bool ok =
        main.http && main.http->post(address, webapi::requestBody(ids), reply, keepGoing);
    if (w.stopRequested()) {
      // The batch in flight is abandoned whatever came back.
      stopped = true;
      break;
    }
    requested += static_cast<long long>(ids.size());
    const long status = main.http ? main.http->lastStatus() : 0;
    // A failed request, an error reply (429, 5xx and the like) or a reply
    // that is not the interface's JSON says nothing about the items: the
    // whole batch fails and no record changes.
    if (!ok || status < 200 || status > 299 || !webapi::parseReply(reply, details)) {
      for (size_t i = first; i < end; ++i) failed.push_back(asked[i]);
      continue;
    }
    const auto answers = webapi::answersFor(ids, std::move(details));
    for (size_t i = first; i < end; ++i) {
      const Item& item = *asked[i];
      const std::optional<webapi::Details>& answer = answers[i - first];
      if (!answer) {
        failed.push_back(&item);
        continue;
      }
      store.goTo(item.record);
      IndexRecord record = store.currentRecord();
      const auto changed = webapi::apply(record, *answer);
      if (!changed) {
        failed.push_back(&item);
        continue;
      }
      for (const int f : *changed) {
        const FieldValue value = record.get(f);
        if (const int column = s.columnOf(f); column >= 0)
          s.list.setCell(item.row, column, fieldText(value));
        store.writeField(f, value);
      }
      ++updated;
      if (answer->result == webapi::kGone) ++gone;
    }
  }

  // The failures in list order.
  std::sort(failed.begin(), failed.end(),
            [](const Item* a, const Item* b) { return a->row < b->row; });
  std::vector<std::string> seqs, codes;
  for (const Item* item : failed) {
    seqs.push_back(item->seq);
    codes.push_back(item->code);
  }
  const std::string done = kDone + num(requested) + kUpdated + num(updated) + kGoneHead +
                           num(gone) + kCount + (stopped ? kStopped : std::string());
  s.statusText = done;
  s.appendLog("\r\n\r\n" + done + op::failureList(seqs, codes));
  store.commit();
  s.appendLog(op::writeFailureNotes(store, s.list, [&s](int f) { return s.columnOf(f); }));
  w.holdAndHideStatus();
  store.closeAll();
  main.port.unlockMainControls();
}

}  // namespace

void updateFromWebApi(ListWindowContext w) {
  w.showStatus();
  update(w);
  w.hideStatus();
}

}  // namespace qlx
