#include "platform/item_downloads.h"

#include <algorithm>
#include <chrono>

#include "platform/files.h"
#include "platform/http.h"

namespace qlx {

bool ItemDownload::enough(size_t /*i*/, const HttpReply& /*reply*/) { return true; }

void ItemDownload::placed(size_t /*i*/) {}

DownloadOutcome runItemDownloads(HttpClient* http, int transfers, ItemDownload& download,
                                 const DownloadWindow& window) {
  DownloadOutcome out;
  FileBatch files(FileBatch::Events{[&](size_t i) { out.failed.push_back(i); },
                                    [&](size_t i) { download.placed(i); }});
  FetchPipeline pipeline(http, transfers);
  FetchLoop loop;
  loop.next = [&](FetchJob& job) { return download.plan(job, pipeline); };
  loop.before = [&](size_t i) {
    if (window.statusFirst) {
      window.setStatus(download.status(i));
      return window.pump();
    }
    if (!window.pump()) return false;
    window.setStatus(download.status(i));
    return true;
  };
  loop.enough = [&](size_t i, size_t, const HttpReply& reply) { return download.enough(i, reply); };
  loop.apply = [&](size_t i, HttpReply& reply, size_t) {
    ++out.applied;
    if (!download.apply(i, reply, files)) out.failed.push_back(i);
    files.commitIfDue(std::chrono::seconds(2));
  };
  loop.idle = window.idle;
  loop.stopped = window.stopped;
  out.finished = runWritingFiles(pipeline, loop, files);
  // A file can still be lost after its item was applied, when it cannot be
  // put on the disk: the list is put in item order at the end.
  std::sort(out.failed.begin(), out.failed.end());
  out.failed.erase(std::unique(out.failed.begin(), out.failed.end()), out.failed.end());
  return out;
}

}  // namespace qlx
