/*
 * Walks the index in record order and hands the fetch loop one job per record whose MOD file is
 * still missing, reading records in cached runs. Each planned job adds an entry to items_, and
 * later status, failure and apply calls refer to it by that index. run starts the downloads
 * through the main window's event, status and stop hooks, then reports the applied count and the
 * failures.
 */
#include "windows/main/missing_files.h"

#include <utility>

#include "index/index_store.h"
#include "platform/codepage.h"
#include "platform/files.h"
#include "platform/number_text.h"

namespace qlx {

MissingFileDownload::MissingFileDownload(MainContext& ctx, IndexStore& store, std::string suffix,
                                         std::string itemText)
    : ctx_(ctx),
      store_(store),
      suffix_(std::move(suffix)),
      itemText_(std::move(itemText)),
      count_(store.recordCount()) {}

FetchLoop::Next MissingFileDownload::plan(FetchJob& job, const FetchPipeline& pipeline) {
  // The records are read a run at a time: one read of the index per run,
  // not one per record.
  constexpr int kRun = 128;
  // count_ is fixed at construction, so records appended to the index later are not visited.
  for (; next_ <= count_; ++next_) {
    const size_t at = static_cast<size_t>(next_ - runFirst_);
    // A new run is read whenever next_ leaves the cached span: with runFirst_ 1 and 128 records
    // held, next_ 129 gives at = 128 and a read from 129. The first call reads too, because run_
    // starts empty.
    if (next_ < runFirst_ || at >= run_.size()) {
      store_.readRecords(next_, kRun, run_);
      runFirst_ = next_;
      if (run_.empty()) return FetchLoop::Next::End;
    }
    const IndexRecord& r = run_[static_cast<size_t>(next_ - runFirst_)];
    if (!wanted(r)) continue;
    // Wait leaves next_ where it is, so this record is planned again once the key is free and its
    // file may already exist.
    if (pipeline.keyBusy(r.code)) return FetchLoop::Next::Wait;
    std::string file = ctx_.modFile(r.code, suffix_);
    if (fileExists(file)) continue;
    job.forms = forms(r);
    job.key = r.code;
    items_.push_back(
        {r.text(field::kSeq), r.code, std::move(file), ctx_.modFolder(r.code), r.gone});
    // next_ is advanced before returning, so the next call starts at the following record.
    ++next_;
    return FetchLoop::Next::Job;
  }
  return FetchLoop::Next::End;
}

std::string MissingFileDownload::status(size_t i) const {
  static const std::string kFolder = gbk("，目录名：");
  return itemText_ + items_[i].seq + kFolder + items_[i].code;
}

void MissingFileDownload::run(const std::string& done, const std::string& unit) {
  const DownloadOutcome out =
      runItemDownloads(ctx_.http, ctx_.transfers, *this, mainDownloadWindow(ctx_, store_));
  std::vector<std::string> failedSeqs, failedCodes;
  // out.failed holds item indices into items_.
  for (const size_t i : out.failed) {
    failedSeqs.push_back(items_[i].seq);
    failedCodes.push_back(items_[i].code);
  }
  const std::string text = done + num(out.applied) + unit;
  op::finish(ctx_, store_, text, "\r\n\r\n" + text + op::failureList(failedSeqs, failedCodes));
}

DownloadWindow mainDownloadWindow(MainContext& ctx, IndexStore& store) {
  DownloadWindow w;
  w.pump = [&ctx, &store] { return op::pumpItem(ctx, &store); };
  w.setStatus = [&ctx](const std::string& text) { op::setStatus(ctx, text); };
  // While requests are in flight the window keeps painting, as it does
  // between items, when progress display is on.
  w.idle = op::idleWhileWaiting(ctx);
  w.stopped = [&ctx] { return ctx.state.stopRequested; };
  return w;
}

}  // namespace qlx
