#include "windows/common/required_items.h"

#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "lists/jump.h"
#include "platform/codepage.h"
#include "platform/files.h"
#include "platform/number_text.h"
#include "windows/common/main_state.h"
#include "workshop/required_cache.h"

namespace qlx {

namespace {

// A row as it was when the operation began.
struct Item {
  std::string seq, code;
  int row = 0;
};

// Once per item: window events and the item's status text while progress
// display is on (without it neither is seen before the end). False when the
// user closed the window meanwhile.
bool pump(ListWindowContext& w, const std::string& working, const Item& item) {
  static const std::string kFolder = gbk("，目录名：");
  if (w.state.progress) {
    w.port.processEvents(1);
    // Written over the last item's text: no new string per item.
    w.state.statusText.assign(working).append(item.seq).append(kFolder).append(item.code);
  }
  return !w.stopRequested();
}

// The row that shows an item now. Events processed meanwhile may have
// sorted the list: the row is then found again by its record number and
// WorkshopId; -1 when the list no longer shows it.
int rowNow(const ListState& list, const Item& item) {
  if (list.cell(item.row, 1) == item.code && list.cell(item.row, 0) == item.seq) return item.row;
  const int r = list.rowOfRecord(leadingInteger(item.seq));
  return r >= 0 && list.cell(r, 1) == item.code ? r : -1;
}

// "序号：3，编码：1003，名称：Foo", added to out: a search lists thousands.
void describeInto(std::string& out, const ListState& list, const Item& item) {
  static const std::string kSeq = gbk("序号："), kCode = gbk("，编码："), kName = gbk("，名称：");
  const int r = rowNow(list, item);
  out.append(kSeq).append(item.seq).append(kCode).append(item.code).append(kName);
  if (r >= 0) out.append(list.cell(r, 2));
}

std::string describe(const ListState& list, const Item& item) {
  std::string out;
  describeInto(out, list, item);
  return out;
}

// "1003（Foo）", or the id alone when there is no name; names are UTF-8
// from the page.
std::string idAndName(const std::string& id, const std::string& name) {
  static const std::string kOpen = gbk("（"), kClose = gbk("）");
  if (name.empty()) return id;
  if (id.empty()) return utf8ToGbk(name);
  return id + kOpen + utf8ToGbk(name) + kClose;
}

// The MODs whose needs are unknown, as the failure lists name them.
std::string unknownList(const std::vector<const Item*>& unknown) {
  static const std::string kHead = gbk("\r\n\r\n网页文档缺失或无法读取、依赖项未知的MOD"),
                           kSeqs = gbk("个，序号是：\r\n"), kCodes = gbk("\r\n\r\n编码是：\r\n");
  if (unknown.empty()) return {};
  std::vector<std::string> seqs, codes;
  seqs.reserve(unknown.size());
  codes.reserve(unknown.size());
  for (const Item* item : unknown) {
    seqs.push_back(item->seq);
    codes.push_back(item->code);
  }
  return kHead + num(static_cast<long long>(unknown.size())) + kSeqs + joinRowNumbers(seqs) +
         kCodes + joinRowNumbers(codes);
}

// The hits highlighted where the list shows them now, all at the end: the
// window repaints while the operation runs, and a growing highlight would
// cost it a new selection at every repaint. The first hit is scrolled to.
void highlightHits(ListWindowContext& w, const std::vector<const Item*>& hits) {
  ListState& list = w.state.list;
  int first = -1;
  for (const Item* item : hits) {
    const int row = rowNow(list, *item);
    if (row < 0) continue;
    list.setHighlighted(row, true);
    if (first < 0 || row < first) first = row;
  }
  if (first >= 0) scrollRowNearTop(w.port, list.rowCount(), first, 23);
}

std::vector<Item> rowsOf(const ListState& list, bool markedOnly) {
  std::vector<Item> items;
  items.reserve(static_cast<size_t>(list.rowCount()));
  for (int r = 0; r < list.rowCount(); ++r)
    if (!markedOnly || list.marked(r))
      items.push_back({std::string(list.cell(r, 0)), std::string(list.cell(r, 1)), r});
  return items;
}

// The cache beside the index as the last check left it, while its file has
// not changed since; otherwise loaded afresh. The caller holds on to it, so
// a check started meanwhile (while events are processed) that loads another
// leaves this one whole.
std::shared_ptr<RequiredCache> requiredCache(MainContext& main) {
  const std::string file = RequiredCache::fileIn(main.runDir);
  // A cache still being looked through by a check that processes events
  // is left to it: this check takes its own.
  if (!main.requiredCache || main.requiredCache->looking() ||
      !main.requiredCache->isCurrent(file, main.state.contentFolder))
    main.requiredCache = std::make_shared<RequiredCache>(file, main.state.contentFolder);
  return main.requiredCache;
}

// Every item's page looked at once, up front, on several threads: the loop
// over the items then only walks the answers.
std::vector<std::optional<FileStamp>> pageStamps(const RequiredCache& cache,
                                                 const std::vector<Item>& items) {
  return cache.pageStamps(items.size(),
                          [&items](size_t i) -> const std::string& { return items[i].code; });
}

void checkMissing(ListWindowContext& w) {
  static const std::string kEmpty = gbk("列表中没有项目。"),
                           kWorking = gbk("正在检查依赖项，序号："), kMissing = gbk("\r\n缺少："),
                           kDlcs = gbk("\r\n需要DLC："), kComma = gbk("，"),
                           kDone = gbk("检查缺失的依赖项完成，共检查MOD"),
                           kMods = gbk("个，缺少依赖项的MOD"), kItems = gbk("个，缺失项目"),
                           kUnknown = gbk("个，依赖项未知"), kCount = gbk("个"),
                           kStopped = gbk("（已中止）");
  ListState& list = w.state.list;
  MainContext& main = w.main;
  bool anyMarked = false;
  for (int r = 0; r < list.rowCount() && !anyMarked; ++r) anyMarked = list.marked(r);
  const std::vector<Item> items = rowsOf(list, anyMarked);
  if (items.empty()) {
    w.state.statusText = kEmpty;
    w.state.appendLog("\r\n" + kEmpty);
    return;
  }
  main.port.lockMainControls();
  list.clearHighlights();
  const std::shared_ptr<RequiredCache> held = requiredCache(main);
  RequiredCache& cache = *held;
  const std::vector<std::optional<FileStamp>> stamps = pageStamps(cache, items);

  // Whether the content folder has a folder of that name, asked once per id.
  std::unordered_map<std::string, bool> present;
  auto isPresent = [&](const std::string& id) {
    const auto [it, fresh] = present.try_emplace(id, false);
    if (fresh) it->second = isDirectory(main.modFolder(id));
    return it->second;
  };

  std::string report;
  std::vector<const Item*> unknown;
  std::unordered_set<std::string> missingIds;
  long long checked = 0, missingMods = 0;
  std::vector<const Item*> hits;
  bool stopped = false;
  for (size_t i = 0; i < items.size(); ++i) {
    const Item& item = items[i];
    if (!pump(w, kWorking, item)) {
      stopped = true;
      break;
    }
    ++checked;
    const page::Requirements* needs = cache.requirementsOf(item.code, stamps[i]);
    if (!needs) {
      unknown.push_back(&item);
      continue;
    }
    std::string missing;
    for (const page::RequiredItem& need : needs->items) {
      if (isPresent(need.id)) continue;
      missing += (missing.empty() ? kMissing : kComma) + idAndName(need.id, need.name);
      missingIds.insert(need.id);
    }
    if (missing.empty()) continue;
    ++missingMods;
    hits.push_back(&item);
    report += "\r\n\r\n";
    describeInto(report, list, item);
    report += missing;
    // DLCs are no workshop items: listed apart, never as missing.
    for (size_t i = 0; i < needs->dlcs.size(); ++i)
      report += (i == 0 ? kDlcs : kComma) + idAndName(needs->dlcs[i].appId, needs->dlcs[i].name);
  }
  cache.save();

  const std::string done =
      kDone + num(checked) + kMods + num(missingMods) + kItems +
      num(static_cast<long long>(missingIds.size())) +
      (unknown.empty() ? kCount : kUnknown + num(static_cast<long long>(unknown.size())) + kCount) +
      (stopped ? kStopped : std::string());
  w.state.statusText = done;
  w.state.appendLog(report + unknownList(unknown) + "\r\n\r\n" + done);
  highlightHits(w, hits);
  w.holdAndHideStatus();
  main.port.unlockMainControls();
}

void findRequiring(ListWindowContext& w, int current) {
  static const std::string kNoRow = gbk("请先在列表中选中一个MOD。"),
                           kWorking = gbk("正在查找需要此项目的MOD，序号："),
                           kDone = gbk("查找需要此项目的MOD完成，已查找到MOD个数："),
                           kHead = gbk("\r\n\r\n查找需要此项目的MOD："),
                           kFound = gbk("\r\n已查找到MOD个数："), kStopped = gbk("（已中止）");
  ListState& list = w.state.list;
  MainContext& main = w.main;
  if (!list.validRow(current)) {
    w.state.statusText = kNoRow;
    w.state.appendLog("\r\n" + kNoRow);
    return;
  }
  const Item wanted{std::string(list.cell(current, 0)), std::string(list.cell(current, 1)),
                    current};
  const std::vector<Item> items = rowsOf(list, false);
  main.port.lockMainControls();
  list.clearHighlights();
  const std::shared_ptr<RequiredCache> held = requiredCache(main);
  RequiredCache& cache = *held;
  // The pages are looked at on other threads while this one processes the
  // window's events item by item.
  std::optional<RequiredCache::RequirerLook> look;
  look.emplace(
      cache, items.size(), [&items](size_t i) -> const std::string& { return items[i].code; },
      wanted.code);
  std::optional<RequiredCache::PagesLooked> looked;  // once the look is over

  std::string report;
  std::vector<const Item*> unknown;
  long long found = 0;
  std::vector<const Item*> hits;
  bool stopped = false;
  for (size_t i = 0; i < items.size(); ++i) {
    const Item& item = items[i];
    if (!pump(w, kWorking, item)) {
      stopped = true;
      break;
    }
    // Most pages are answered by the look ahead; the others are read now.
    const RequiredCache::Kept kept = looked ? looked->kept[i] : look->kept(i);
    if (kept == RequiredCache::Kept::RequiresNot) continue;
    if (kept == RequiredCache::Kept::None) {
      // Reading a page changes the cache: the look has ended before.
      if (!looked) looked = look->finish();
      const page::Requirements* needs = cache.requirementsOf(item.code, looked->stamps[i]);
      if (!needs) {
        unknown.push_back(&item);
        continue;
      }
      bool needed = false;
      for (const page::RequiredItem& need : needs->items) needed = needed || need.id == wanted.code;
      if (!needed) continue;
    }
    ++found;
    hits.push_back(&item);
    report += "\r\n";
    describeInto(report, list, item);
  }
  // A stopped look is left where it is.
  if (!looked && !stopped) look->finish();
  look.reset();
  cache.save();

  const std::string done = kDone + num(found) + (stopped ? kStopped : std::string());
  w.state.statusText = done;
  w.state.appendLog(kHead + describe(list, wanted) + kFound + num(found) + report +
                    unknownList(unknown) + (stopped ? "\r\n" + kStopped : std::string()));
  highlightHits(w, hits);
  w.holdAndHideStatus();
  main.port.unlockMainControls();
}

}  // namespace

void checkMissingRequirements(ListWindowContext w) {
  w.showStatus();
  checkMissing(w);
  w.hideStatus();
}

void findItemsRequiring(ListWindowContext w, int row) {
  w.showStatus();
  findRequiring(w, row);
  w.hideStatus();
}

}  // namespace qlx
