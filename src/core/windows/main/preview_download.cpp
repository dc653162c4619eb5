#include <algorithm>

#include "index/index_store.h"
#include "platform/codepage.h"
#include "platform/fetch_pipeline.h"
#include "platform/files.h"
#include "platform/http.h"
#include "platform/number_text.h"
#include "windows/main/previews.h"
#include "workshop/page.h"
#include "workshop/page_address.h"
#include "workshop/preview.h"

namespace qlx {

void downloadPreviews(MainContext& ctx) {
  static const std::string kAsk = gbk(
      "      现在将连接到Steam创意工坊页面下载预览图，根据网速和下载量的不同会需要相当长一段时间，"
      "期间会有假死现象.如果继续，将下载相应MOD编号的*.jpg文件到相应目录，是否继续？");
  static const std::string kReady = gbk("准备下载..."), kLoading = gbk("正在下载预览图，序号："),
                           kFolder = gbk("，目录名："), kDone = gbk("下载预览图完成，共下载预览图"),
                           kCount = gbk("个");
  if (!ctx.port.confirm(kAsk)) return;
  IndexStore store;
  if (!op::openStore(ctx, store)) return;
  ctx.port.lockMainControls();
  const int n = store.recordCount();
  op::showStatusIfProgress(ctx);
  op::setStatus(ctx, kReady);

  struct Job {
    std::string seq, code, file, folder;
    bool gone = false;
  };
  std::vector<Job> jobs;  // by job number
  long long attempted = 0;
  // The failed jobs' numbers, listed in walk order at the end: a picture can
  // still be lost after its job when it cannot be put on the disk.
  std::vector<size_t> failed;
  FileBatch files(FileBatch::Events{[&](size_t i) { failed.push_back(i); }, {}});
  FetchPipeline pipeline(ctx.http, ctx.transfers);
  FetchLoop loop;
  int k = 1;
  loop.next = [&](FetchJob& job) {
    for (; k <= n; ++k) {
      store.goTo(k);
      const IndexRecord& r = store.currentRecord();
      const std::string& address = r.imageUrl;
      if (address.empty()) continue;
      // A MOD listed twice is looked at once its first row's picture is in place.
      if (pipeline.keyBusy(r.code)) return FetchLoop::Next::Wait;
      std::string file = ctx.modFile(r.code, ".jpg");
      // A picture once fetched is never fetched again here.
      if (fileExists(file)) continue;
      // The picture is looked for in two sizes, then at the bare address. A
      // MOD marked gone is not fetched.
      if (!r.gone) job.forms = previewForms(address);
      job.key = r.code;
      jobs.push_back({r.text(field::kSeq), r.code, std::move(file), ctx.modFolder(r.code), r.gone});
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
  // Only a 2xx reply that starts like a picture is one; any other moves on
  // to the next form, unless the picture could not be stored anyway.
  loop.enough = [&](size_t i, size_t, const HttpReply& reply) {
    return pictureReplyUsable(reply) || !canCreateFileIn(jobs[i].folder);
  };
  loop.apply = [&](size_t i, HttpReply& reply, size_t) {
    Job& job = jobs[i];
    ++attempted;
    // The size the preview file has afterwards: -1 when there is none (a
    // MOD marked gone, a folder that cannot take the file), 0 for a reply
    // that is no picture into a folder that could take it (nothing is
    // written: only a picture ever stands under the real name) or for a
    // picture the disk could not hold. Only 0 is a failure.
    int64_t size = -1;
    if (!job.gone) {
      files.tidy(job.folder);
      if (!pictureReplyUsable(reply)) size = canCreateFileIn(job.folder) ? 0 : -1;
      else if (files.write(job.file, reply.body, i)) size = static_cast<int64_t>(reply.body.size());
      else size = folderRefusedWrite(files.lastError()) ? -1 : 0;
    }
    if (size == 0) failed.push_back(i);
    job.file = job.folder = std::string();
    files.commitIfDue(std::chrono::seconds(2));
  };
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
