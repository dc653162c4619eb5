#include "windows/common/main_state.h"

#include "index/index_store.h"
#include "platform/codepage.h"
#include "platform/files.h"
#include "platform/number_text.h"

namespace qlx {

MainState::MainState()
    : searchItem(gbk("编码")),
      previewCaption(gbk("预览图")),
      modInfo(gbk("本窗口为MOD信息窗口，欢迎使用！")) {}

std::string MainContext::storePath() const { return joinPath(runDir, "DOZevu.edb"); }

std::string MainContext::modFolder(std::string_view code) const {
  return joinPath(state.contentFolder, code);
}

std::string MainContext::modFile(std::string_view code, std::string_view suffix) const {
  std::string name(code);
  name += suffix;
  return joinPath(modFolder(code), name);
}

namespace op {

bool openStore(MainContext& ctx, IndexStore& store) {
  settleIndex(ctx);
  if (store.open(ctx.storePath())) return true;
  ctx.port.inform(gbk("索引文件DOZevu.edb无法打开，本次操作未作任何改动。\r\n") +
                  utf8ToGbk(store.error()));
  return false;
}

void showStatusIfProgress(MainContext& ctx) {
  if (ctx.state.progress) ctx.state.statusVisible = true;
}

bool pumpItem(MainContext& ctx, IndexStore* store) {
  if (ctx.state.progress) {
    IndexStore* outer = ctx.state.activeStore;
    if (store) {
      store->commitIfOlderThan(std::chrono::milliseconds(250));
      ctx.state.activeStore = store;
    }
    ctx.port.processEvents(1);
    ctx.state.activeStore = outer;
  }
  return !ctx.state.stopRequested;
}

void settleIndex(MainContext& ctx) {
  if (ctx.state.activeStore) ctx.state.activeStore->commit();
}

std::function<void()> idleWhileWaiting(MainContext& ctx) {
  return [&ctx] {
    if (ctx.state.progress) ctx.port.processEvents(0);
  };
}

void setStatus(MainContext& ctx, std::string text) { ctx.state.statusText = std::move(text); }

void finish(MainContext& ctx, IndexStore& store, const std::string& doneStatus,
            const std::string& logText) {
  ctx.state.statusText = doneStatus;
  ctx.state.appendLog(logText);
  store.commit();
  if (!store.error().empty()) {
    ctx.state.appendLog(gbk("\r\n索引文件写入出错：") + utf8ToGbk(store.error()));
  }
  ctx.port.processEvents(ctx.finishWaitMs);
  ctx.state.statusVisible = false;
  store.closeAll();
  ctx.port.unlockMainControls();
}

std::string failureList(const std::vector<std::string>& seqs,
                        const std::vector<std::string>& codes) {
  if (seqs.empty()) return {};
  static const std::string kHead = gbk("\r\n\r\n其中下载失败"), kSeqs = gbk("个，序号是：\r\n"),
                           kCodes = gbk("\r\n\r\n编码是：\r\n"), kComma = gbk("，");
  std::string s = kHead + num(static_cast<long long>(seqs.size())) + kSeqs;
  for (size_t i = 0; i < seqs.size(); ++i) s += (i ? kComma : "") + seqs[i];
  s += kCodes;
  for (size_t i = 0; i < codes.size(); ++i) s += (i ? kComma : "") + codes[i];
  return s;
}

}  // namespace op
}  // namespace qlx
