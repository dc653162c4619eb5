#include "index/index_store.h"
#include "platform/codepage.h"
#include "platform/files.h"
#include "platform/http.h"
#include "workshop/page.h"
#include "workshop/page_address.h"
#include "workshop/preview.h"

namespace qlx {

namespace {

// Fetches one form of the picture into the preview file and gives the size
// the file has afterwards: the body's size when it was written, 0 for an
// empty reply into a folder that could take the file (nothing is written: an
// empty picture never stands under the real name), -1 when there is no file.
int64_t fetchInto(MainContext& ctx, const std::string& address, const std::string& folder,
                  const std::string& file, const std::function<void()>& idle, std::string& body) {
  body.clear();
  // Only a 2xx reply is a picture; any other counts as an empty one.
  if (ctx.http) {
    const bool ok = ctx.http->get(requestAddress(address), body, idle);
    if (!pictureReplyUsable(ok, ctx.http->lastStatus())) body.clear();
  }
  if (body.empty()) return canCreateFileIn(folder) ? 0 : -1;
  return writeFileAtomic(file, body) ? static_cast<int64_t>(body.size()) : -1;
}

}  // namespace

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

  const std::function<void()> idle = op::idleWhileWaiting(ctx);
  long long attempted = 0;
  std::vector<std::string> failedSeqs, failedCodes;
  std::string body;
  for (int k = 1; k <= n; ++k) {
    store.goTo(k);
    const IndexRecord& r = store.currentRecord();
    const std::string& address = r.imageUrl;
    if (address.empty()) continue;
    const std::string code = r.code;
    const std::string file = ctx.modFile(code, ".jpg");
    // A picture once fetched is never fetched again here.
    if (fileExists(file)) continue;
    const std::string seq = r.text(field::kSeq);
    const std::string url = address;
    const bool gone = r.gone;
    if (!op::pumpItem(ctx, &store)) break;
    op::setStatus(ctx, kLoading + seq + kFolder + code);
    ++attempted;
    const std::string folder = ctx.modFolder(code);
    // The picture is looked for in two sizes, then at the bare address; an
    // empty reply moves on to the next form. A MOD marked gone is not
    // fetched, and one whose picture cannot be stored (size -1) is not tried
    // further: both count as attempted without being listed.
    const auto forms = page::previewForms(url);
    int64_t size = -1;
    if (!gone) size = fetchInto(ctx, forms[0], folder, file, idle, body);
    if (size == 0) size = fetchInto(ctx, forms[1], folder, file, idle, body);
    if (size == 0) size = fetchInto(ctx, forms[2], folder, file, idle, body);
    if (size == 0) {
      failedSeqs.push_back(seq);
      failedCodes.push_back(code);
    }
  }
  const std::string done = kDone + num(attempted) + kCount;
  op::finish(ctx, store, done, "\r\n\r\n" + done + op::failureList(failedSeqs, failedCodes));
}

}  // namespace qlx
