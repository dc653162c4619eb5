#include "windows/main/index_building.h"

#include <unordered_set>

#include "index/index_store.h"
#include "platform/codepage.h"
#include "platform/files.h"
#include "platform/number_text.h"

namespace qlx {

namespace {
std::vector<std::string> subfolderRow(long long number, const std::string& name) {
  return {num(number), name};
}
}  // namespace

void buildNewIndex(MainContext& ctx) {
  static const std::string kAsk =
      gbk("      如果新建索引的话，旧的索引及相关信息会全部清除，是否继续？");
  static const std::string kIndexing = gbk("正在索引目录："), kFolder = gbk("，目录名："),
                           kDone = gbk("索引完成，共索引目录"), kCount = gbk("个");
  if (!ctx.port.confirm(kAsk)) return;
  MainState& s = ctx.state;
  // Clearing the index for a folder that is not there would throw away
  // every name, author and description for nothing: refuse instead.
  if (!isDirectory(s.contentFolder)) {
    ctx.port.inform(gbk("创意工坊MOD文件位置不存在，索引未作任何改动：\r\n") + s.contentFolder);
    return;
  }
  IndexStore store;
  if (!op::openStore(ctx, store)) return;
  ctx.port.lockMainControls();
  const std::vector<std::string> folders = listSubfolders(s.contentFolder);
  store.clear();
  s.list.clear();
  s.list.reserve(static_cast<int>(folders.size()));
  op::showStatusIfProgress(ctx);
  long long n = 0;
  for (const std::string& name : folders) {
    if (!op::pumpItem(ctx, &store)) break;
    ++n;
    op::setStatus(ctx, kIndexing + num(n) + kFolder + name);
    store.addRecord(static_cast<int32_t>(n), name);
    s.list.appendRow(subfolderRow(n, name));
  }
  op::finish(ctx, store, kDone + num(n) + kCount, "\r\n\r\n" + kDone + num(n) + kCount);
}

void appendIndex(MainContext& ctx) {
  static const std::string kAppending = gbk("正在追加索引目录："), kFolder = gbk("，目录名："),
                           kDone = gbk("追加索引完成，共追加目录"), kCount = gbk("个");
  MainState& s = ctx.state;
  IndexStore store;
  if (!op::openStore(ctx, store)) return;
  const std::vector<std::string> folders = listSubfolders(s.contentFolder);
  const int n0 = store.recordCount();
  // Each folder asks whether its name is already a 编码, then whether its
  // counter n is already a 序号. Sets answer both in constant time with the
  // same result as walking the records from the first.
  std::unordered_set<std::string> codes;
  std::unordered_set<int32_t> numbers;
  codes.reserve(static_cast<size_t>(n0) + folders.size());
  numbers.reserve(static_cast<size_t>(n0) + folders.size());
  store.forEachKey([&](int32_t seq, const std::string& code) {
    codes.insert(code);
    numbers.insert(seq);
  });
  op::showStatusIfProgress(ctx);
  ctx.port.lockMainControls();
  long long n = 0;
  for (const std::string& name : folders) {
    ++n;
    if (codes.count(name)) continue;
    long long number;
    if (n <= INT32_MAX && numbers.count(static_cast<int32_t>(n))) {
      // The number is taken: the folder gets the next free record number,
      // quietly.
      number = store.recordCount() + 1;
    } else {
      if (!op::pumpItem(ctx, &store)) break;
      op::setStatus(ctx, kAppending + num(store.recordCount() - n0) + kFolder + name);
      number = n;
    }
    store.addRecord(static_cast<int32_t>(number), name);
    codes.insert(name);
    numbers.insert(static_cast<int32_t>(number));
    s.list.appendRow(subfolderRow(number, name));
  }
  const long long appended = store.recordCount() - n0;
  op::finish(ctx, store, kDone + num(appended) + kCount,
             "\r\n\r\n" + kDone + num(appended) + kCount);
}

}  // namespace qlx
