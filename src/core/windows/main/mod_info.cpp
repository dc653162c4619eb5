#include "windows/main/mod_info.h"

#include <array>

#include "index/index_store.h"
#include "platform/codepage.h"
#include "platform/files.h"
#include "platform/number_text.h"
#include "workshop/page.h"

namespace qlx {

namespace {
// A cut piece as GBK; today's layout's references decoded first.
std::string pieceText(const page::Found& f) {
  return utf8ToGbk(f.references ? page::decodeReferences(f.line) : std::string(f.line));
}
}  // namespace

void extractModInfo(MainContext& ctx) {
  static const std::string kWorking = gbk("正在获取MOD信息，序号："), kFolder = gbk("，目录名："),
                           kDone = gbk("获取MOD信息完成，共获取文档信息"), kCount = gbk("个"),
                           kGone = gbk("真"), kLive = gbk("假");
  ListState& list = ctx.state.list;
  IndexStore store;
  if (!op::openStoreForWriting(ctx, store)) return;
  const int n = store.recordCount();
  long long count = 0;
  op::showStatusIfProgress(ctx);
  ctx.port.lockMainControls();
  std::string page;  // one buffer for every page: it keeps its capacity
  std::vector<std::string> unreadableSeqs, unreadableCodes;
  std::vector<IndexStore::FieldWrite> writes;
  for (int k = 1; k <= n; ++k) {
    store.goTo(k);
    const IndexRecord& rec = store.currentRecord();
    // Only records without an author and not marked gone are handled.
    if (!rec.author.empty() || rec.gone) continue;
    const std::string id = rec.code;
    const std::string seq = rec.text(field::kSeq);
    const bool needName = rec.name.empty();
    const bool needDescription = rec.desc[0].empty();

    // The page is read once, whole; all four cuts work on that copy. A page
    // that cannot be read (not fetched yet, a folder in its place) leaves
    // its record alone and is not counted; one that is there but cannot be
    // read (a pipe or other special file, no permission, absurdly large) is
    // also listed at the end. Taken for an empty page it would mark a live
    // item gone.
    bool absent = false;
    if (!readFile(ctx.modFile(id, ".info.txt"), page, page::kMaxPageBytes, &absent)) {
      if (!absent) {
        unreadableSeqs.push_back(seq);
        unreadableCodes.push_back(id);
      }
      continue;
    }
    if (!op::pumpItem(ctx, &store)) break;
    op::setStatus(ctx, kWorking + seq + kFolder + id);
    // The row showing record k: after a sort it is not row k - 1.
    const int row = list.rowOfRecord(k);

    // Each value goes to its list cell, then all of them to their fields in
    // one write. The page is searched once for all four.
    const page::ModInfo info = page::modInfo(page);
    const bool live = info.live;
    list.setCell(row, field::kGone - 1, live ? kLive : kGone);
    const FieldValue gone = !live;
    writes.clear();
    writes.push_back({field::kGone, &gone});

    const page::Found& author = info.author;
    const FieldValue authorText = author.found ? pieceText(author) : std::string();
    list.setCell(row, field::kAuthor - 1, std::get<std::string>(authorText));
    writes.push_back({field::kAuthor, &authorText});

    // A name or description already present is never replaced.
    FieldValue nameText;
    if (needName) {
      const page::Found& name = info.name;
      if (name.found) {
        nameText = pieceText(name);
        list.setCell(row, field::kName - 1, std::get<std::string>(nameText));
        writes.push_back({field::kName, &nameText});
      }
    }
    std::array<FieldValue, field::kDescCount> descPieces;
    if (needDescription) {
      const page::Found& desc = info.description;
      if (desc.found) {
        auto pieces = splitDescription(utf8ToGbk(desc.line));
        for (int i = 0; i < field::kDescCount; ++i) {
          const auto at = static_cast<size_t>(i);
          list.setCell(row, field::kDesc1 - 1 + i, pieces[at]);
          descPieces[at] = std::move(pieces[at]);
          writes.push_back({field::kDesc1 + i, &descPieces[at]});
        }
      }
    }
    store.writeFields(writes);
    ++count;
  }
  op::finish(ctx, store, kDone + num(count) + kCount,
             "\r\n\r\n" + kDone + num(count) + kCount +
                 op::unreadableList(unreadableSeqs, unreadableCodes));
}

}  // namespace qlx
