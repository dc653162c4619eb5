#include "windows/main/page_download.h"

#include "index/index_store.h"
#include "platform/codepage.h"
#include "platform/files.h"
#include "platform/http.h"
#include "windows/main/missing_files.h"
#include "workshop/page_address.h"

namespace qlx {

namespace {

// The page of every MOD not marked gone that has none.
class PageDownload final : public MissingFileDownload {
 public:
  using MissingFileDownload::MissingFileDownload;

  bool apply(size_t i, HttpReply& reply, FileBatch& files) override {
    Item& item = items_[i];
    files.tidy(item.folder);
    // A body of more than 3 bytes is the page, whatever the status of the
    // reply, except an overloaded or broken server's (429, 5xx): its error
    // page would mark a live item gone. A shorter one (an empty body is a
    // failed request) counts as failed and leaves no file, so the next run
    // tries again; so does a page that cannot be written (the MOD folder is
    // gone or read-only, the disk is full), which the batch tells once it
    // comes to it. The file is written whole or not at all, on one of the
    // batch's threads while the next page is fetched.
    const bool usable = reply.body.size() > 3 && pageReplyUsable(reply.ok, reply.status);
    if (usable) files.put(item.file, reply.body, i);
    item.file = item.folder = std::string();
    return usable;
  }

 private:
  bool wanted(const IndexRecord& r) const override { return !r.gone; }
  std::vector<std::string> forms(const IndexRecord& r) const override {
    return {pageAddress(ctx_.state.pagePrefix, r.code)};
  }
};

}  // namespace

void downloadPages(MainContext& ctx) {
  static const std::string kAsk = gbk(
      "      现在将连接到Steam创意工坊页面下载相关文档，根据网速和下载量的不同会需要相当长一段时间，"
      "期间会有假死现象。如果继续，将下载相应MOD编号的*.info.txt文件到相应目录，是否继续？");
  static const std::string kLoading = gbk("正在下载网页文档，序号："),
                           kDone = gbk("下载网页文档完成，共下载文档"), kCount = gbk("个");
  if (!ctx.port.confirm(kAsk)) return;
  IndexStore store;
  if (!op::openStore(ctx, store)) return;
  ctx.port.lockMainControls();
  op::showStatusIfProgress(ctx);
  PageDownload(ctx, store, ".info.txt", kLoading).run(kDone, kCount);
}

}  // namespace qlx
