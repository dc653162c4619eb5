#include "windows/edit/refresh.h"

#include <algorithm>
#include <optional>

#include "index/index_store.h"
#include "platform/clock.h"
#include "platform/codepage.h"
#include "platform/fetch_pipeline.h"
#include "platform/files.h"
#include "platform/http.h"
#include "platform/md5.h"
#include "platform/number_text.h"
#include "windows/common/record_display.h"
#include "windows/edit/edit_list.h"
#include "workshop/page.h"
#include "workshop/page_address.h"
#include "workshop/page_images.h"
#include "workshop/preview.h"

namespace qlx {

namespace {

// Pictures and pages are read whole; none comes near this.
constexpr int64_t kMaxPictureBytes = int64_t{64} << 20;

struct Item {
  std::string seq, code;
  int row = 0;
  std::string address;  // the preview address, for the previews only
};

// The marked rows, in list order, before anything is fetched.
std::vector<Item> markedItems(const ListState& list) {
  std::vector<Item> items;
  for (int r = 0; r < list.rowCount(); ++r)
    if (list.marked(r))
      items.push_back({list.cell(r, editcol::kSeq), list.cell(r, editcol::kCode), r, {}});
  return items;
}

// A WorkshopId that names a folder inside the content folder: never empty,
// ".", ".." or a path. Files are only ever written for such ids.
bool safeCode(std::string_view c) {
  return !c.empty() && c != "." && c != ".." && c.find('/') == std::string_view::npos &&
         c.find('\\') == std::string_view::npos;
}

void setStatus(EditContext& ctx, const std::string& text) { ctx.state.statusText = text; }

// Once per item: processes events when progress display is on. False when
// the user closed a window meanwhile: the operation stops after this item.
bool pumpItem(EditContext& ctx) {
  if (ctx.state.progress) ctx.port.processEvents(1);
  return !ctx.state.stopRequested && !ctx.main.state.stopRequested;
}

// What an HTTP request does while it waits: keep the windows painting.
std::function<void()> idleWhileWaiting(EditContext& ctx) {
  return [&ctx] {
    if (ctx.state.progress) ctx.port.processEvents(0);
  };
}

// The failed items, given by their numbers in `items`, in that order
// whatever order their failures were found in (a file can still be lost
// after its item, when it cannot be put on the disk).
std::string failureList(const std::string& head, const std::vector<Item>& items,
                        std::vector<size_t> failed) {
  if (failed.empty()) return {};
  static const std::string kSeqs = gbk("个，序号是：\r\n"), kCodes = gbk("\r\n\r\n编码是：\r\n");
  std::sort(failed.begin(), failed.end());
  failed.erase(std::unique(failed.begin(), failed.end()), failed.end());
  std::vector<std::string> seqs, codes;
  for (const size_t i : failed) {
    seqs.push_back(items[i].seq);
    codes.push_back(items[i].code);
  }
  return head + num(static_cast<long long>(failed.size())) + kSeqs + joinRowNumbers(seqs) + kCodes +
         joinRowNumbers(codes);
}

bool isWebAddress(std::string_view a) {
  auto starts = [&](std::string_view p) {
    if (a.size() < p.size()) return false;
    for (size_t i = 0; i < p.size(); ++i) {
      const char c = a[i] >= 'A' && a[i] <= 'Z' ? static_cast<char>(a[i] + 32) : a[i];
      if (c != p[i]) return false;
    }
    return true;
  };
  return starts("http://") || starts("https://");
}

// The steps every refresh begins with: the question, then counting.
bool begin(EditContext& ctx, const char* question) {
  static const std::string kCounting = gbk("正在统计数据...");
  if (question && !ctx.port.confirm(gbk(question))) return false;
  setStatus(ctx, kCounting);
  ctx.state.appendLog("\r\n" + kCounting);
  ctx.port.processEvents(1);
  return true;
}

// The loop's ties to EditWindow: events while waiting, and a stop when
// the user closes either window.
void tieToWindow(EditContext& ctx, FetchLoop& loop) {
  loop.idle = idleWhileWaiting(ctx);
  loop.stopped = [&ctx] { return ctx.state.stopRequested || ctx.main.state.stopRequested; };
}

// The step before the items: log, status, events, lock.
void startItems(EditContext& ctx, const std::string& text) {
  ctx.state.appendLog("\r\n" + text);
  setStatus(ctx, text);
  ctx.port.processEvents(1);
  ctx.main.port.lockMainControls();
}

// Puts a new preview in place of the stored one, the old picture becoming
// the backup when keepOld is set (and the backup going when not). The old
// picture is first written aside and synced, the new one takes the stored
// name in one rename, and only then does the copy become the backup
// (replacing the one before). False when a file could not be written: the
// stored preview and the backup are then as they were, unless the very last
// rename failed (the new preview is in place, the backup is the one before).
bool replacePreview(MainContext& main, const std::string& code, const std::string& preview,
                    const std::string& old, const std::string& fresh, bool keepOld) {
  const std::string backup = main.modFile(code, ".bak.jpg");
  std::optional<AtomicFileWriter> aside;
  if (keepOld) {
    const auto oldTime = lastWriteTime(preview);
    aside.emplace(backup);
    aside->write(old);
    if (!aside->sync()) return false;
    if (oldTime) setLastWriteTime(aside->temporaryPath(), *oldTime);
  }
  if (!writeFileAtomic(preview, fresh)) return false;
  if (keepOld) return aside->commit(true);
  removeFile(backup);
  return true;
}

}  // namespace

void updatePages(EditContext& ctx) {
  static const std::string
      kNone = gbk("请选择至少一项进行更新。"),
      kLoading = gbk("正在下载文档..."), kItem = gbk("正在下载网页文档，序号："),
      kFolder = gbk("，目录名："), kDone = gbk("更新网页文档完成，共下载文档"),
      kDoneStatus =
          gbk("个。请关闭此编辑窗口并在主窗口中重新获取MOD信息，否则更新的文档信息无法生效！！！"),
      kCount = gbk("个"), kFailed = gbk("\r\n\r\n其中更新失败"),
      kReminder =
          gbk("\r\n请关闭此编辑窗口并在主窗口中重新获取MOD信息，否则更新的文档信息无法生效。");
  if (!begin(
          ctx,
          "      现在将连接到Steam创意工坊页面下载相关文档，根据网速和下载量的不同会需要相当长一段时间，"
          "期间会有假死现象。如果继续，将下载相应MOD编号的*.info.txt文件到相应目录，是否继续？"))
    return;
  const std::vector<Item> items = markedItems(ctx.state.list);
  if (items.empty()) {
    setStatus(ctx, kNone);
    ctx.state.appendLog("\r\n" + kNone);
    return;
  }
  startItems(ctx, kLoading);

  MainContext& main = ctx.main;
  // The hour boxes as they read when the items start.
  const long long lowest = leadingInteger(ctx.state.minHours),
                  highest = leadingInteger(ctx.state.maxHours);
  long long k = 0;
  std::vector<size_t> failed;  // by number in items
  struct Job {
    size_t item;
    std::string page;
    bool first;
  };
  std::vector<Job> jobs;  // by job number
  std::string stored;
  std::vector<std::string> unreadableSeqs, unreadableCodes;
  FileBatch files(FileBatch::Events{[&](size_t i) { failed.push_back(jobs[i].item); }, {}});
  FetchPipeline pipeline(main.http, main.transfers);
  FetchLoop loop;
  size_t next = 0;
  loop.next = [&](FetchJob& job) {
    for (; next < items.size(); ++next) {
      const Item& item = items[next];
      // A MOD marked twice is looked at once its first row's page is in place.
      if (pipeline.keyBusy(item.code)) return FetchLoop::Next::Wait;
      std::string page = main.modFile(item.code, ".info.txt");
      const std::optional<TimePoint> written = lastWriteTime(page);
      const bool first = !written;
      if (!first) {
        // Age before page: the file's time costs one look, the page is read
        // only for an item in the window. A page without the session marker
        // (the item is gone) keeps its last live copy for good.
        if (!inTimeWindow(written, ctx.now(), lowest, highest)) continue;
        // A stored page that cannot be read (a pipe or other special file)
        // says nothing about the item: it is listed and left alone.
        bool absent = false;
        if (!readFile(page, stored, page::kMaxPageBytes, &absent)) {
          if (!absent) {
            unreadableSeqs.push_back(item.seq);
            unreadableCodes.push_back(item.code);
          }
          continue;
        }
        if (!page::isLive(stored)) continue;
      }
      if (safeCode(item.code)) job.forms = {pageAddress(main.state.pagePrefix, item.code)};
      job.key = item.code;
      jobs.push_back({next, std::move(page), first});
      ++next;
      return FetchLoop::Next::Job;
    }
    return FetchLoop::Next::End;
  };
  loop.before = [&](size_t i) {
    if (!pumpItem(ctx)) return false;
    const Item& item = items[jobs[i].item];
    setStatus(ctx, kItem + item.seq + kFolder + item.code);
    return true;
  };
  loop.apply = [&](size_t i, HttpReply& reply, size_t) {
    Job& job = jobs[i];
    const Item& item = items[job.item];
    ++k;
    if (safeCode(item.code)) files.tidy(main.modFolder(item.code));
    // An error reply, a body of 3 bytes or less, or a page that cannot be
    // written is a failure; the stored page, if any, stays as it was.
    if (!pageReplyUsable(reply.ok, reply.status) || reply.body.size() <= 3) {
      failed.push_back(job.item);
    } else if (job.first || page::isLive(reply.body)) {
      // A first page is stored whatever it says; a stored page is replaced
      // only by the page of a live item, in one step.
      if (!files.write(job.page, reply.body, i)) failed.push_back(job.item);
    }
    job.page.clear();
    files.commitIfDue(std::chrono::seconds(2));
  };
  tieToWindow(ctx, loop);
  runWritingFiles(pipeline, loop, files);

  setStatus(ctx, kDone + num(k) + kDoneStatus);
  ctx.state.appendLog("\r\n\r\n" + kDone + num(k) + kCount + failureList(kFailed, items, failed) +
                      op::unreadableList(unreadableSeqs, unreadableCodes) + kReminder);
  main.port.unlockMainControls();
}

void updatePreviews(EditContext& ctx) {
  static const std::string kNone = gbk("请选择至少一项进行更新。"),
                           kLoading = gbk("正在下载图片..."), kItem = gbk("正在下载预览图，序号："),
                           kFolder = gbk("，目录名："), kDone = gbk("更新预览图完成，共下载预览图"),
                           kCount = gbk("个"), kFailed = gbk("\r\n\r\n其中更新失败");
  if (!begin(
          ctx,
          "      现在将连接到Steam创意工坊页面下载预览图，根据网速和下载量的不同会需要相当长一段时间，"
          "期间会有假死现象。如果继续，将下载相应MOD编号的*.jpg文件到相应目录，是否继续？"))
    return;
  MainContext& main = ctx.main;
  std::vector<Item> items = markedItems(ctx.state.list);
  {
    // Each address is the one of the record the row stands for, found by
    // number and checked by WorkshopId.
    IndexStore store;
    if (!items.empty() && !op::openStore(main, store)) return;
    RowRecords records(store);
    for (Item& item : items) {
      const int record = records.recordOf(item.seq, item.code);
      if (record > 0) {
        store.goTo(record);
        item.address = store.currentRecord().imageUrl;
      }
    }
    store.closeAll();
  }
  if (items.empty()) {
    ctx.state.appendLog("\r\n" + kNone);
    return;
  }
  startItems(ctx, kLoading);

  const long long lowest = leadingInteger(ctx.state.minHours),
                  highest = leadingInteger(ctx.state.maxHours);
  long long k = 0;
  std::vector<size_t> failed;  // by number in items
  struct Job {
    size_t item;
    std::string preview;
    bool first;
  };
  std::vector<Job> jobs;  // by job number
  std::string old;
  FileBatch files(FileBatch::Events{[&](size_t i) { failed.push_back(jobs[i].item); }, {}});
  FetchPipeline pipeline(main.http, main.transfers);
  FetchLoop loop;
  size_t next = 0;
  loop.next = [&](FetchJob& job) {
    for (; next < items.size(); ++next) {
      const Item& item = items[next];
      // A MOD marked twice is looked at once its first row's picture is in place.
      if (pipeline.keyBusy(item.code)) return FetchLoop::Next::Wait;
      std::string preview = main.modFile(item.code, ".jpg");
      const std::optional<TimePoint> written = lastWriteTime(preview);
      const bool first = !written;
      // The stored picture is read (and hashed) only when it is in the window.
      if (!first && !inTimeWindow(written, ctx.now(), lowest, highest)) continue;
      // Nothing is asked for an address that is no web address.
      if (safeCode(item.code) && isWebAddress(item.address)) job.forms = previewForms(item.address);
      job.key = item.code;
      jobs.push_back({next, std::move(preview), first});
      ++next;
      return FetchLoop::Next::Job;
    }
    return FetchLoop::Next::End;
  };
  loop.before = [&](size_t i) {
    if (!pumpItem(ctx)) return false;
    const Item& item = items[jobs[i].item];
    setStatus(ctx, kItem + item.seq + kFolder + item.code);
    return true;
  };
  loop.enough = [](size_t, size_t, const HttpReply& reply) { return pictureReplyUsable(reply); };
  loop.apply = [&](size_t i, HttpReply& reply, size_t) {
    const Job& job = jobs[i];
    const Item& item = items[job.item];
    const std::string& preview = job.preview;
    ++k;
    if (safeCode(item.code)) files.tidy(main.modFolder(item.code));
    // Only a picture becomes or replaces a picture.
    if (!pictureReplyUsable(reply)) {
      failed.push_back(job.item);
      return;
    }
    const std::string& fresh = reply.body;
    if (job.first) {
      // A MOD folder that cannot take the file is no failed download; a
      // disk that cannot hold it is.
      if (!files.write(preview, fresh, i) && !folderRefusedWrite(files.lastError()))
        failed.push_back(job.item);
      files.commitIfDue(std::chrono::seconds(2));
      return;
    }
    if (!readFile(preview, old, kMaxPictureBytes)) {
      failed.push_back(job.item);
      return;
    }
    const size_t z0 = old.size(), z1 = fresh.size();
    if (md5Hex(fresh) == md5Hex(old)) return;  // the same picture
    bool keepOld;
    if (z0 < z1) {
      keepOld = ctx.state.backupPreviews;
    } else if (z1 < 1024) {
      return;  // a tiny picture never replaces a larger one
    } else {
      keepOld = true;  // a smaller picture: the old one is kept as the backup
    }
    if (!replacePreview(main, item.code, preview, old, fresh, keepOld)) failed.push_back(job.item);
  };
  tieToWindow(ctx, loop);
  runWritingFiles(pipeline, loop, files);

  const std::string done = kDone + num(k) + kCount;
  setStatus(ctx, done);
  ctx.state.appendLog("\r\n\r\n" + done + failureList(kFailed, items, failed));
  main.port.unlockMainControls();
}

void downloadFullImages(EditContext& ctx) {
  static const std::string kNone = gbk("请选择至少一项进行下载。"),
                           kLoading = gbk("正在下载图片..."), kItem = gbk("正在下载图片，序号："),
                           kFolder = gbk("，目录名："), kFile = gbk("，文件名："),
                           kDone = gbk("\r\n下载完成，共下载图片"), kCount = gbk("个。"),
                           kFailed = gbk("\r\n\r\n其中下载失败");
  if (!begin(
          ctx,
          "      现在将连接到Steam创意工坊页面下载相关图片。由于图片数量会很多，需要下载很多的数据，"
          "根据网速的不同会需要相当长一段时间，期间会有假死现象。如果继续，将下载相应MOD编号的*_pic*.jpg"
          "文件到相应目录，是否继续？"))
    return;
  const std::vector<Item> items = markedItems(ctx.state.list);
  if (items.empty()) {
    ctx.state.appendLog("\r\n" + kNone);
    setStatus(ctx, kNone);
    return;
  }
  startItems(ctx, kLoading);

  MainContext& main = ctx.main;
  long long k = 0;
  // A MOD with an image that did not come is listed once, in list order.
  std::vector<size_t> failed;  // by number in items
  // One job per image of a MOD, the MODs in order, each MOD's images in
  // page order.
  struct Job {
    size_t item;
    size_t n;
    bool replaces = false;  // the image was written as full image n
  };
  std::vector<Job> jobs;  // by job number
  std::string page;
  std::vector<std::string> unreadableSeqs, unreadableCodes;
  std::vector<std::string> links;  // of the MOD being decided
  size_t nextItem = 0, nextLink = 0;
  auto imageFile = [&](const Job& job, const char* suffix) {
    const std::string& code = items[job.item].code;
    return main.modFile(code, "_pic" + num(static_cast<long long>(job.n)) + suffix);
  };
  // Once image n is in place, an image of its number kept aside earlier is
  // out of date: it goes.
  FileBatch files(FileBatch::Events{[&](size_t i) { failed.push_back(jobs[i].item); },
                                    [&](size_t i) {
                                      if (jobs[i].replaces)
                                        removeFile(imageFile(jobs[i], ".tmp.jpg"));
                                    }});
  FetchPipeline pipeline(main.http, main.transfers);
  FetchLoop loop;
  loop.next = [&](FetchJob& job) {
    while (nextLink >= links.size()) {
      if (nextItem >= items.size()) return FetchLoop::Next::End;
      const Item& item = items[nextItem++];
      links.clear();
      nextLink = 0;
      // A missing or unreadable page has no links; one that is there but
      // cannot be read (a pipe or other special file) is listed.
      bool absent = false;
      if (!safeCode(item.code)) continue;
      if (!readFile(main.modFile(item.code, ".info.txt"), page, page::kMaxPageBytes, &absent)) {
        if (!absent) {
          unreadableSeqs.push_back(item.seq);
          unreadableCodes.push_back(item.code);
        }
        continue;
      }
      for (const std::string_view link : page::imageLinks(page)) links.emplace_back(link);
    }
    job.forms = {requestAddress(links[nextLink])};
    jobs.push_back({nextItem - 1, ++nextLink, false});
    return FetchLoop::Next::Job;
  };
  auto imageName = [&](const Job& job) {
    return items[job.item].code + "_pic" + num(static_cast<long long>(job.n));
  };
  loop.before = [&](size_t i) {
    const Item& item = items[jobs[i].item];
    setStatus(ctx, kItem + item.seq + kFolder + item.code + kFile + imageName(jobs[i]) + ".jpg");
    return pumpItem(ctx);
  };
  loop.apply = [&](size_t i, HttpReply& reply, size_t) {
    Job& job = jobs[i];
    ++k;
    files.tidy(main.modFolder(items[job.item].code));
    // Only a picture becomes an image: anything else counts as an empty reply.
    if (!pictureReplyUsable(reply)) reply.body.clear();
    const std::string& body = reply.body;
    // Below 1 KB the image is dropped; above 10 KB it replaces image n; in
    // between it is kept aside as the temporary image for the user to judge.
    // An image that cannot be written did not come either.
    bool stored = false;
    if (body.size() > 10240) {
      job.replaces = true;
      stored = files.write(imageFile(job, ".jpg"), body, i);
    } else if (body.size() >= 1024) {
      stored = files.write(imageFile(job, ".tmp.jpg"), body, i);
    }
    if (!stored) failed.push_back(job.item);
    files.commitIfDue(std::chrono::seconds(2));
  };
  tieToWindow(ctx, loop);
  runWritingFiles(pipeline, loop, files);

  const std::string done = kDone + num(k) + kCount;
  setStatus(ctx, done);
  ctx.state.appendLog(done + failureList(kFailed, items, failed) +
                      op::unreadableList(unreadableSeqs, unreadableCodes));
  main.port.unlockMainControls();
}

void checkFullImages(EditContext& ctx) {
  static const std::string kNone = gbk("请选择至少一项进行更新。"),
                           kChecking = gbk("正在检查是否下载过网页全图..."),
                           kDone = gbk("\r\n已检测完毕，共有"),
                           kDoneTail = gbk("个MOD未下载网页全图。"), kSeqs = gbk("\r\n序号是："),
                           kCodes = gbk("\r\n编码是：");
  begin(ctx, nullptr);
  ListState& list = ctx.state.list;
  const std::vector<Item> items = markedItems(list);
  if (items.empty()) {
    ctx.state.appendLog("\r\n" + kNone);
    return;
  }
  list.setAllMarked(false);
  list.clearHighlights();
  startItems(ctx, kChecking);

  MainContext& main = ctx.main;
  std::vector<std::string> seqs, codes;
  for (const Item& item : items) {
    // Temporary images count: their names match too.
    if (safeCode(item.code) && folderHasFileLike(main.modFolder(item.code), "_pic", ".jpg"))
      continue;
    seqs.push_back(item.seq);
    codes.push_back(item.code);
    list.setHighlighted(item.row, true);
    ctx.port.ensureRowVisible(item.row);
    ctx.port.focus(EditControl::List);
  }
  const std::string done = kDone + num(static_cast<long long>(seqs.size())) + kDoneTail;
  setStatus(ctx, done);
  ctx.state.appendLog(done);
  if (!seqs.empty())
    ctx.state.appendLog(kSeqs + joinRowNumbers(seqs) + kCodes + joinRowNumbers(codes));
  main.port.unlockMainControls();
}

}  // namespace qlx
