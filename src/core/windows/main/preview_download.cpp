#include "index/index_store.h"
#include "platform/codepage.h"
#include "platform/files.h"
#include "platform/http.h"
#include "windows/main/missing_files.h"
#include "windows/main/previews.h"
#include "workshop/preview.h"

namespace qlx {

namespace {

// The preview of every MOD with a preview address that has none. A MOD
// marked gone is not fetched, but counted.
class PreviewDownload final : public MissingFileDownload {
 public:
  using MissingFileDownload::MissingFileDownload;

  // Only a 2xx reply that starts like a picture is one; any other moves on
  // to the next form, unless the picture could not be stored anyway.
  bool enough(size_t i, const HttpReply& reply) override {
    return pictureReplyUsable(reply) || !canCreateFileIn(items_[i].folder);
  }

  bool apply(size_t i, HttpReply& reply, FileBatch& files) override {
    Item& item = items_[i];
    // The size the preview file has afterwards: -1 when there is none (a
    // MOD marked gone, a folder that cannot take the file), 0 for a reply
    // that is no picture into a folder that could take it (nothing is
    // written: only a picture ever stands under the real name) or for a
    // picture the disk could not hold. Only 0 is a failure.
    int64_t size = -1;
    if (!item.gone) {
      files.tidy(item.folder);
      if (!pictureReplyUsable(reply)) size = canCreateFileIn(item.folder) ? 0 : -1;
      else if (files.write(item.file, reply.body, i))
        size = static_cast<int64_t>(reply.body.size());
      else size = folderRefusedWrite(files.lastError()) ? -1 : 0;
    }
    item.file = item.folder = std::string();
    return size != 0;
  }

 private:
  bool wanted(const IndexRecord& r) const override { return !r.imageUrl.empty(); }
  // The picture is looked for in two sizes, then at the bare address.
  std::vector<std::string> forms(const IndexRecord& r) const override {
    if (r.gone) return {};
    return previewForms(r.imageUrl);
  }
};

}  // namespace

void downloadPreviews(MainContext& ctx) {
  static const std::string kAsk = gbk(
      "      现在将连接到Steam创意工坊页面下载预览图，根据网速和下载量的不同会需要相当长一段时间，"
      "期间会有假死现象.如果继续，将下载相应MOD编号的*.jpg文件到相应目录，是否继续？");
  static const std::string kReady = gbk("准备下载..."), kLoading = gbk("正在下载预览图，序号："),
                           kDone = gbk("下载预览图完成，共下载预览图"), kCount = gbk("个");
  if (!ctx.port.confirm(kAsk)) return;
  IndexStore store;
  if (!op::openStore(ctx, store)) return;
  ctx.port.lockMainControls();
  op::showStatusIfProgress(ctx);
  op::setStatus(ctx, kReady);
  PreviewDownload(ctx, store, ".jpg", kLoading).run(kDone, kCount);
}

}  // namespace qlx
