#include "windows/main/page_download.h"

#include <algorithm>

#include "index/index_store.h"
#include "platform/codepage.h"
#include "platform/fetch_pipeline.h"
#include "platform/files.h"
#include "platform/http.h"
#include "platform/number_text.h"
#include "workshop/page_address.h"

namespace qlx {

void downloadPages(MainContext& ctx) {
  static const std::string kAsk = gbk(
      "      现在将连接到Steam创意工坊页面下载相关文档，根据网速和下载量的不同会需要相当长一段时间，"
      "期间会有假死现象。如果继续，将下载相应MOD编号的*.info.txt文件到相应目录，是否继续？");
  static const std::string kLoading = gbk("正在下载网页文档，序号："), kFolder = gbk("，目录名："),
                           kDone = gbk("下载网页文档完成，共下载文档"), kCount = gbk("个");
  if (!ctx.port.confirm(kAsk)) return;
  IndexStore store;
  if (!op::openStore(ctx, store)) return;
  ctx.port.lockMainControls();
  const int n = store.recordCount();
  op::showStatusIfProgress(ctx);

  struct Job {
    std::string seq, code, file;
  };
  std::vector<Job> jobs;  // by job number
  long long attempted = 0;
  // The failed jobs' numbers. A page can still be lost after its job when
  // it cannot be put on the disk (see FileBatch), so they are listed in
  // walk order at the end.
  std::vector<size_t> failed;
  FileBatch files(FileBatch::Events{[&](size_t i) { failed.push_back(i); }, {}});
  FetchPipeline pipeline(ctx.http, ctx.transfers);
  FetchLoop loop;
  int k = 1;
  loop.next = [&](FetchJob& job) {
    for (; k <= n; ++k) {
      store.goTo(k);
      const IndexRecord& r = store.currentRecord();
      if (r.gone) continue;
      // A MOD listed twice is looked at once its first row's page is in place.
      if (pipeline.keyBusy(r.code)) return FetchLoop::Next::Wait;
      std::string file = ctx.modFile(r.code, ".info.txt");
      // A page once fetched is never fetched again here.
      if (fileExists(file)) continue;
      job.forms = {pageAddress(ctx.state.pagePrefix, r.code)};
      job.key = r.code;
      jobs.push_back({r.text(field::kSeq), r.code, std::move(file)});
      ++k;
      return FetchLoop::Next::Job;
    }
    return FetchLoop::Next::End;
  };
  loop.before = [&](size_t i) {
    if (!op::pumpItem(ctx, &store)) return false;
    op::setStatus(ctx, kLoading + jobs[i].seq + kFolder + jobs[i].code);
    return true;
  };
  loop.apply = [&](size_t i, HttpReply& reply, size_t) {
    Job& job = jobs[i];
    ++attempted;
    files.tidy(ctx.modFolder(job.code));
    // A body of more than 3 bytes is the page, whatever the status of the
    // reply, except an overloaded or broken server's (429, 5xx): its error
    // page would mark a live item gone. A shorter one (an empty body is a
    // failed request) counts as failed and leaves no file, so the next run
    // tries again; so does a page that cannot be written (the MOD folder is
    // gone or read-only, the disk is full). The file is written whole or not
    // at all.
    const bool stored = reply.body.size() > 3 && pageReplyUsable(reply.ok, reply.status) &&
                        files.write(job.file, reply.body, i);
    if (!stored) failed.push_back(i);
    job.file = std::string();
    files.commitIfDue(std::chrono::seconds(2));
  };
  // While requests are in flight the window keeps painting, as it does
  // between items, when progress display is on.
  loop.idle = op::idleWhileWaiting(ctx);
  loop.stopped = [&] { return ctx.state.stopRequested; };
  runWritingFiles(pipeline, loop, files);
  std::vector<std::string> failedSeqs, failedCodes;
  std::sort(failed.begin(), failed.end());
  for (const size_t i : failed) {
    failedSeqs.push_back(jobs[i].seq);
    failedCodes.push_back(jobs[i].code);
  }
  const std::string done = kDone + num(attempted) + kCount;
  op::finish(ctx, store, done, "\r\n\r\n" + done + op::failureList(failedSeqs, failedCodes));
}

}  // namespace qlx
