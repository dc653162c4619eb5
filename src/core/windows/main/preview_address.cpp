#include "index/index_store.h"
#include "platform/codepage.h"
#include "platform/files.h"
#include "platform/number_text.h"
#include "windows/main/previews.h"
#include "workshop/page.h"

namespace qlx {

void extractPreviewAddresses(MainContext& ctx) {
  static const std::string kWorking = gbk("正在获取预览图地址，序号："),
                           kFolder = gbk("，目录名："),
                           kDone = gbk("获取预览图地址完成，共获取预览图地址"), kCount = gbk("个");
  IndexStore store;
  if (!op::openStoreForWriting(ctx, store)) return;
  const int n = store.recordCount();
  long long count = 0;
  op::showStatusIfProgress(ctx);
  ctx.port.lockMainControls();
  std::string page;
  std::vector<std::string> unreadableSeqs, unreadableCodes;
  for (int k = 1; k <= n; ++k) {
    store.goTo(k);
    const IndexRecord& rec = store.currentRecord();
    if (!rec.imageUrl.empty() || rec.gone) continue;
    const std::string id = rec.code;
    const std::string seq = rec.text(field::kSeq);
    if (!op::pumpItem(ctx, &store)) break;
    op::setStatus(ctx, kWorking + seq + kFolder + id);
    // A page that cannot be read: the status text stays, nothing is counted.
    // One that is there but cannot be read (a pipe or other special file,
    // no permission) is listed at the end.
    bool absent = false;
    if (!readFile(ctx.modFile(id, ".info.txt"), page, page::kMaxPageBytes, &absent)) {
      if (!absent) {
        unreadableSeqs.push_back(seq);
        unreadableCodes.push_back(id);
      }
      continue;
    }
    // The address is kept as the page has it, without conversion; a page
    // without the image line gives an empty address (tried again next time).
    const page::Found address = page::previewAddress(page);
    std::string text = address.found ? std::string(address.line) : std::string();
    ctx.state.list.setCell(ctx.state.list.rowOfRecord(k), field::kImageUrl - 1, text);
    store.writeField(field::kImageUrl, std::move(text));
    ++count;
  }
  op::finish(ctx, store, kDone + num(count) + kCount,
             "\r\n\r\n" + kDone + num(count) + kCount +
                 op::unreadableList(unreadableSeqs, unreadableCodes));
}

}  // namespace qlx
