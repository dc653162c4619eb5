#include "windows/edit/refresh.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "index/index_store.h"
#include "platform/clock.h"
#include "platform/codepage.h"
#include "platform/files.h"
#include "platform/http.h"
#include "platform/item_downloads.h"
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
      items.push_back({std::string(list.cell(r, editcol::kSeq)),
                       std::string(list.cell(r, editcol::kCode)),
                       r,
                       {}});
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

// A download's ties to EditWindow: events once per item and while
// waiting, the status line, and a stop when the user closes either window.
DownloadWindow downloadWindow(EditContext& ctx) {
  DownloadWindow w;
  w.pump = [&ctx] { return pumpItem(ctx); };
  w.setStatus = [&ctx](const std::string& text) { setStatus(ctx, text); };
  w.idle = idleWhileWaiting(ctx);
  w.stopped = [&ctx] { return ctx.state.stopRequested || ctx.main.state.stopRequested; };
  return w;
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

// A download over the marked rows, each of its jobs standing for one of
// them (a MOD has a job per full image). The status line names the job's
// MOD; failures are told by MOD, each once, in list order.
class MarkedDownload : public ItemDownload {
 public:
  MarkedDownload(EditContext& ctx, const std::vector<Item>& items, std::string itemText)
      : ctx_(ctx), main_(ctx.main), items_(items), itemText_(std::move(itemText)) {}

  std::string status(size_t i) const override {
    static const std::string kFolder = gbk("，目录名：");
    const Item& item = itemOf(i);
    return itemText_ + item.seq + kFolder + item.code;
  }

  // Runs the download: the jobs applied, and the failed MODs by number in
  // items.
  std::pair<long long, std::vector<size_t>> run(bool statusFirst = false) {
    DownloadWindow window = downloadWindow(ctx_);
    window.statusFirst = statusFirst;
    const DownloadOutcome out = runItemDownloads(main_.http, main_.transfers, *this, window);
    std::vector<size_t> failed;
    failed.reserve(out.failed.size());
    for (const size_t i : out.failed) failed.push_back(itemOfJob_[i]);
    return {out.applied, std::move(failed)};
  }

  std::vector<std::string> unreadableSeqs, unreadableCodes;

 protected:
  const Item& itemOf(size_t job) const { return items_[itemOfJob_[job]]; }
  // A job is planned for items[item].
  void planned(size_t item) { itemOfJob_.push_back(item); }
  // A stored page that is there but cannot be read (a pipe or other special
  // file) is listed at the end.
  void unreadable(const Item& item) {
    unreadableSeqs.push_back(item.seq);
    unreadableCodes.push_back(item.code);
  }

  EditContext& ctx_;
  MainContext& main_;
  const std::vector<Item>& items_;

 private:
  std::string itemText_;
  std::vector<size_t> itemOfJob_;
};

// A refresh of one stored file per marked MOD: fetched when the MOD has
// none, or when the stored file's age is in the hour window and it is still
// wanted; a MOD marked twice is looked at once its first row's file is in
// place.
class HourWindowRefresh : public MarkedDownload {
 public:
  HourWindowRefresh(EditContext& ctx, const std::vector<Item>& items, std::string itemText,
                    const char* suffix)
      : MarkedDownload(ctx, items, std::move(itemText)),
        suffix_(suffix),
        lowest_(leadingInteger(ctx.state.minHours)),
        highest_(leadingInteger(ctx.state.maxHours)) {}

  FetchLoop::Next plan(FetchJob& job, const FetchPipeline& pipeline) final {
    for (; next_ < items_.size(); ++next_) {
      const Item& item = items_[next_];
      if (pipeline.keyBusy(item.code)) return FetchLoop::Next::Wait;
      std::string file = main_.modFile(item.code, suffix_);
      const std::optional<TimePoint> written = lastWriteTime(file);
      const bool first = !written;
      // Age before content: the file's time costs one look, the file is
      // read only for an item in the window.
      if (!first &&
          (!inTimeWindow(written, ctx_.now(), lowest_, highest_) || !storedWanted(item, file)))
        continue;
      if (safeCode(item.code)) job.forms = forms(item);
      job.key = item.code;
      planned(next_);
      jobs_.push_back({std::move(file), first});
      ++next_;
      return FetchLoop::Next::Job;
    }
    return FetchLoop::Next::End;
  }

 protected:
  struct Job {
    std::string file;
    bool first;  // the MOD had no file
  };
  // Whether a stored file in the window is fetched again.
  virtual bool storedWanted(const Item& item, const std::string& file) = 0;
  // The addresses of a MOD whose id names a folder.
  virtual std::vector<std::string> forms(const Item& item) const = 0;

  std::vector<Job> jobs_;  // by job number

 private:
  const char* suffix_;
  // The hour boxes as they read when the items start.
  long long lowest_, highest_;
  size_t next_ = 0;
};

// 更新网页文档's jobs: a stored page is fetched again only while it is the
// page of a live item.
class PageRefresh final : public HourWindowRefresh {
 public:
  PageRefresh(EditContext& ctx, const std::vector<Item>& items, std::string itemText)
      : HourWindowRefresh(ctx, items, std::move(itemText), ".info.txt") {}

  bool apply(size_t i, HttpReply& reply, FileBatch& files) override {
    Job& job = jobs_[i];
    const Item& item = itemOf(i);
    if (safeCode(item.code)) files.tidy(main_.modFolder(item.code));
    // An error reply, a body of 3 bytes or less, or a page that cannot be
    // written is a failure; the stored page, if any, stays as it was.
    bool ok = pageReplyUsable(reply.ok, reply.status) && reply.body.size() > 3;
    // A first page is stored whatever it says; a stored page is replaced
    // only by the page of a live item, in one step.
    if (ok && (job.first || page::isLive(reply.body))) ok = files.write(job.file, reply.body, i);
    job.file.clear();
    return ok;
  }

 private:
  bool storedWanted(const Item& item, const std::string& file) override {
    // A stored page that cannot be read (a pipe or other special file) says
    // nothing about the item: it is listed and left alone. A page without
    // the session marker (the item is gone) keeps its last live copy for
    // good.
    bool absent = false;
    if (!readFile(file, stored_, page::kMaxPageBytes, &absent)) {
      if (!absent) unreadable(item);
      return false;
    }
    return page::isLive(stored_);
  }
  std::vector<std::string> forms(const Item& item) const override {
    return {pageAddress(main_.state.pagePrefix, item.code)};
  }

  std::string stored_;
};

// 更新预览图片's jobs: a different picture replaces the stored one.
class PreviewRefresh final : public HourWindowRefresh {
 public:
  PreviewRefresh(EditContext& ctx, const std::vector<Item>& items, std::string itemText)
      : HourWindowRefresh(ctx, items, std::move(itemText), ".jpg") {}

  bool enough(size_t /*i*/, const HttpReply& reply) override { return pictureReplyUsable(reply); }

  bool apply(size_t i, HttpReply& reply, FileBatch& files) override {
    const Job& job = jobs_[i];
    const Item& item = itemOf(i);
    const std::string& preview = job.file;
    if (safeCode(item.code)) files.tidy(main_.modFolder(item.code));
    // Only a picture becomes or replaces a picture.
    if (!pictureReplyUsable(reply)) return false;
    const std::string& fresh = reply.body;
    // A MOD folder that cannot take the file is no failed download; a disk
    // that cannot hold it is.
    if (job.first) return files.write(preview, fresh, i) || folderRefusedWrite(files.lastError());
    if (!readFile(preview, old_, kMaxPictureBytes)) return false;
    const size_t z0 = old_.size(), z1 = fresh.size();
    if (md5Hex(fresh) == md5Hex(old_)) return true;  // the same picture
    bool keepOld;
    if (z0 < z1) {
      keepOld = ctx_.state.backupPreviews;
    } else if (z1 < 1024) {
      return true;  // a tiny picture never replaces a larger one
    } else {
      keepOld = true;  // a smaller picture: the old one is kept as the backup
    }
    return replacePreview(main_, item.code, preview, old_, fresh, keepOld);
  }

 private:
  // The stored picture is read (and hashed) only once its reply is in.
  bool storedWanted(const Item& /*item*/, const std::string& /*file*/) override { return true; }
  // Nothing is asked for an address that is no web address.
  std::vector<std::string> forms(const Item& item) const override {
    if (!isWebAddress(item.address)) return {};
    return previewForms(item.address);
  }

  std::string old_;
};

// 下载网页全图's jobs: one per image of a MOD, the MODs in order, each MOD's
// images in page order.
class FullImageDownload final : public MarkedDownload {
 public:
  FullImageDownload(EditContext& ctx, const std::vector<Item>& items, std::string itemText)
      : MarkedDownload(ctx, items, std::move(itemText)) {}

  FetchLoop::Next plan(FetchJob& job, const FetchPipeline& /*pipeline*/) override {
    while (nextLink_ >= links_.size()) {
      if (nextItem_ >= items_.size()) return FetchLoop::Next::End;
      const Item& item = items_[nextItem_++];
      links_.clear();
      nextLink_ = 0;
      // A missing or unreadable page has no links; one that is there but
      // cannot be read (a pipe or other special file) is listed.
      bool absent = false;
      if (!safeCode(item.code)) continue;
      if (!readFile(main_.modFile(item.code, ".info.txt"), page_, page::kMaxPageBytes, &absent)) {
        if (!absent) unreadable(item);
        continue;
      }
      for (const std::string_view link : page::imageLinks(page_)) links_.emplace_back(link);
    }
    job.forms = {requestAddress(links_[nextLink_])};
    planned(nextItem_ - 1);
    jobs_.push_back({++nextLink_, false});
    return FetchLoop::Next::Job;
  }

  std::string status(size_t i) const override {
    static const std::string kFile = gbk("，文件名：");
    return MarkedDownload::status(i) + kFile + itemOf(i).code + "_pic" +
           num(static_cast<long long>(jobs_[i].n)) + ".jpg";
  }

  bool apply(size_t i, HttpReply& reply, FileBatch& files) override {
    Job& job = jobs_[i];
    files.tidy(main_.modFolder(itemOf(i).code));
    // Only a picture becomes an image: anything else counts as an empty reply.
    if (!pictureReplyUsable(reply)) reply.body.clear();
    const std::string& body = reply.body;
    // Below 1 KB the image is dropped; above 10 KB it replaces image n; in
    // between it is kept aside as the temporary image for the user to judge.
    // An image that cannot be written did not come either.
    if (body.size() > 10240) {
      job.replaces = true;
      return files.write(imageFile(i, ".jpg"), body, i);
    }
    if (body.size() >= 1024) return files.write(imageFile(i, ".tmp.jpg"), body, i);
    return false;
  }

  // Once image n is in place, an image of its number kept aside earlier is
  // out of date: it goes.
  void placed(size_t i) override {
    if (jobs_[i].replaces) removeFile(imageFile(i, ".tmp.jpg"));
  }

 private:
  struct Job {
    size_t n;               // the image's number on its MOD's page, from 1
    bool replaces = false;  // the image was written as full image n
  };
  std::string imageFile(size_t i, const char* suffix) const {
    return main_.modFile(itemOf(i).code, "_pic" + num(static_cast<long long>(jobs_[i].n)) + suffix);
  }
  std::vector<Job> jobs_;  // by job number
  std::string page_;
  std::vector<std::string> links_;  // of the MOD being planned
  size_t nextItem_ = 0, nextLink_ = 0;
};

}  // namespace

void updatePages(EditContext& ctx) {
  static const std::string
      kNone = gbk("请选择至少一项进行更新。"),
      kLoading = gbk("正在下载文档..."), kItem = gbk("正在下载网页文档，序号："),
      kDone = gbk("更新网页文档完成，共下载文档"),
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

  PageRefresh download(ctx, items, kItem);
  const auto [k, failed] = download.run();
  setStatus(ctx, kDone + num(k) + kDoneStatus);
  ctx.state.appendLog("\r\n\r\n" + kDone + num(k) + kCount + failureList(kFailed, items, failed) +
                      op::unreadableList(download.unreadableSeqs, download.unreadableCodes) +
                      kReminder);
  ctx.main.port.unlockMainControls();
}

void updatePreviews(EditContext& ctx) {
  static const std::string kNone = gbk("请选择至少一项进行更新。"),
                           kLoading = gbk("正在下载图片..."), kItem = gbk("正在下载预览图，序号："),
                           kDone = gbk("更新预览图完成，共下载预览图"), kCount = gbk("个"),
                           kFailed = gbk("\r\n\r\n其中更新失败");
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

  const auto [k, failed] = PreviewRefresh(ctx, items, kItem).run();
  const std::string done = kDone + num(k) + kCount;
  setStatus(ctx, done);
  ctx.state.appendLog("\r\n\r\n" + done + failureList(kFailed, items, failed));
  main.port.unlockMainControls();
}

void downloadFullImages(EditContext& ctx) {
  static const std::string kNone = gbk("请选择至少一项进行下载。"),
                           kLoading = gbk("正在下载图片..."), kItem = gbk("正在下载图片，序号："),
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

  FullImageDownload download(ctx, items, kItem);
  // A MOD with an image that did not come is listed once, in list order.
  const auto [k, failed] = download.run(true);
  const std::string done = kDone + num(k) + kCount;
  setStatus(ctx, done);
  ctx.state.appendLog(done + failureList(kFailed, items, failed) +
                      op::unreadableList(download.unreadableSeqs, download.unreadableCodes));
  ctx.main.port.unlockMainControls();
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
