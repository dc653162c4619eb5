#pragma once

#include <string>
#include <vector>

#include "index/record.h"
#include "platform/item_downloads.h"
#include "windows/common/main_state.h"

namespace qlx {

class IndexStore;

// The download of one file per MOD of the index that has none yet (its
// page, its preview): the records in index order, a MOD listed twice looked
// at once its first row's file is in place, a file once fetched never
// fetched again here.
class MissingFileDownload : public ItemDownload {
 public:
  // `suffix` names the MOD's file; `itemText` heads its status line.
  MissingFileDownload(MainContext& ctx, IndexStore& store, std::string suffix,
                      std::string itemText);
  FetchLoop::Next plan(FetchJob& job, const FetchPipeline& pipeline) final;
  std::string status(size_t i) const final;
  // Runs the download, then finishes the operation with "<done><count><unit>"
  // and the failure list.
  void run(const std::string& done, const std::string& unit);

 protected:
  struct Item {
    std::string seq, code, file, folder;
    bool gone = false;
  };
  // Whether the record's MOD is looked at, before its file is.
  virtual bool wanted(const IndexRecord& r) const = 0;
  // The addresses its file is fetched from (none: nothing is fetched).
  virtual std::vector<std::string> forms(const IndexRecord& r) const = 0;

  MainContext& ctx_;
  std::vector<Item> items_;  // by item number

 private:
  IndexStore& store_;
  std::string suffix_, itemText_;
  int next_ = 1;                  // the next record to look at
  int count_;                     // the records at the start
  std::vector<IndexRecord> run_;  // records runFirst_ on, as read
  int runFirst_ = 0;
};

// The window ties of a main-window download: events once per item (with
// the index's writes committed), the status line, the stop.
DownloadWindow mainDownloadWindow(MainContext& ctx, IndexStore& store);

}  // namespace qlx
