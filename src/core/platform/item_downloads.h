#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "platform/fetch_pipeline.h"

namespace qlx {

class FileBatch;
class HttpClient;
struct HttpReply;

// One kind of item download (pages, previews, full images): how the next
// item is planned and how its reply is applied. Items are numbered from 0 in
// the order plan() gives them; status() and apply() are called in that
// order, on the calling thread, whatever order the replies come in.
class ItemDownload {
 public:
  virtual ~ItemDownload() = default;
  // Plans the next item: the addresses to try and its key (cheap checks
  // only), as FetchLoop::next. An item whose key is busy in the pipeline
  // waits (Next::Wait) until the items before it are in place.
  virtual FetchLoop::Next plan(FetchJob& job, const FetchPipeline& pipeline) = 0;
  // The status line while item i is awaited.
  virtual std::string status(size_t i) const = 0;
  // Whether a reply to item i ends it; when not, its next address is tried.
  virtual bool enough(size_t i, const HttpReply& reply);
  // Applies item i's reply, writing its files through `files` tagged with
  // i. False when the item failed.
  virtual bool apply(size_t i, HttpReply& reply, FileBatch& files) = 0;
  // A file of item i took its real name.
  virtual void placed(size_t i);
};

// The window a download runs in.
struct DownloadWindow {
  // Once per item, before its reply is awaited: events. False stops the
  // download; the items from this one on are not applied.
  std::function<bool()> pump;
  std::function<void(const std::string&)> setStatus;
  // While waiting for the network.
  std::function<void()> idle;
  std::function<bool()> stopped;
  // The item's status line is set before the events rather than after them
  // (and then only when the download goes on).
  bool statusFirst = false;
};

struct DownloadOutcome {
  bool finished = false;       // false when it stopped
  long long applied = 0;       // the items applied
  std::vector<size_t> failed;  // the failed items, ascending, each once
};

// Runs a download with up to `transfers` requests in flight: applies the
// replies in item order, pumps the window's events once per item and names
// the awaited item in the status line, stops when the window asks, and puts
// the written files in place (synced, then renamed) as it goes and at the
// end, also after a stop. An item is failed when apply() says so or when its
// file could not be put in place.
DownloadOutcome runItemDownloads(HttpClient* http, int transfers, ItemDownload& download,
                                 const DownloadWindow& window);

}  // namespace qlx
