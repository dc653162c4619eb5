/*
 * Builds and reloads EditWindow's list from the index and carries a row's MOD over to MainWindow.
 * Each load first checks the two data files, locks MainWindow's controls, fills rows through
 * fillEditList from a freshly opened store and closes it again. Showing a row re-finds that row's
 * record in the index by its number and WorkshopId, so a sorted or filtered list still shows the
 * right MOD.
 */
#include "windows/edit/edit_list.h"

#include "index/index_store.h"
#include "platform/codepage.h"
#include "platform/files.h"
#include "platform/number_text.h"
#include "windows/common/record_display.h"

namespace qlx {

bool checkEditDataFiles(MainContext& ctx) {
  const char* missing = nullptr;
  // Only the first missing file is named; the second is looked at only when the first exists.
  if (!fileExists(joinPath(ctx.runDir, "DOZevu.edb"))) missing = "DOZevu.edb文件不存在！";
  else if (!fileExists(joinPath(ctx.runDir, "ZEZuroz.txt"))) missing = "ZEZuroz.txt文件不存在！";
  if (!missing) return true;
  ctx.port.inform(gbk(missing));
  ctx.port.endProgram();
  return false;
}

// Appends after whatever rows are already there, so a reload must clear the list first, as
// showAllRows does.
void fillEditList(ListState& list, IndexStore& store) {
  list.reserve(list.rowCount() + store.recordCount());
  store.forEachRecord([&](const IndexRecord& r) {
    std::vector<std::string> cells;
    cells.reserve(editcol::kCount);
    for (int c = 0; c < editcol::kCount; ++c) cells.push_back(r.text(editColumnField(c)));
    list.appendRow(std::move(cells));
  });
}

void openEditWindow(MainContext& ctx) {
  if (!checkEditDataFiles(ctx)) return;
  // The open window keeps its rows, order and marks.
  if (ctx.port.activateEditWindow()) return;
  // The controls are unlocked below whether or not the window was created and the index opened.
  ctx.port.lockMainControls();
  if (EditContext* edit = ctx.port.createEditWindow()) {
    IndexStore store;
    if (op::openStore(ctx, store)) {
      fillEditList(edit->state.list, store);
      store.closeAll();
    }
  }
  ctx.port.unlockMainControls();
}

void showAllRows(EditContext& ctx) {
  if (!checkEditDataFiles(ctx.main)) return;
  ctx.main.port.lockMainControls();
  IndexStore store;
  // An index that cannot be opened leaves the rows as they are.
  if (op::openStore(ctx.main, store)) {
    ctx.state.list.clear();
    fillEditList(ctx.state.list, store);
    store.closeAll();
  }
  ctx.main.port.unlockMainControls();
}

void showMarkedRowsOnly(EditState& state) { state.list.keepMarkedRows(); }

namespace {
void showRowOfEditList(EditContext& ctx, int row, bool selectInMainList) {
  const ListState& list = ctx.state.list;
  if (!list.validRow(row)) return;
  const std::string number(list.cell(row, editcol::kSeq));
  const std::string code(list.cell(row, editcol::kCode));
  const long long n = leadingInteger(number);

  MainContext& main = ctx.main;
  int record = 0;
  std::string description;
  IndexStore store;
  op::settleIndex(main);
  if (main.openIndex(store)) {
    // The record whose number and WorkshopId both match the row, or 0 when none does; the
    // description then stays empty.
    record = RowRecords(store).recordOf(number, code);
    if (record > 0) {
      store.goTo(record);
      description = store.currentRecord().description();
    }
    store.closeAll();
  }
  // A row numbered "7" whose MOD is now record 5 counts as moved, and the preview is captioned 5
  // rather than 7.
  const bool moved = record > 0 && record != n;
  // A row whose MOD is no longer in the index moves nothing in MainWindow.
  if (selectInMainList)
    main.port.selectCurrentRow(record > 0 ? main.state.list.rowOfRecord(record) : -1);
  showPreview(main, moved ? num(record) : number, code);
  main.state.modInfo = descriptionBoxText(description);
}
}  // namespace

void showRowInMainWindow(EditContext& ctx, int row) { showRowOfEditList(ctx, row, true); }

void showRowOnMainDisplay(EditContext& ctx, int row) { showRowOfEditList(ctx, row, false); }

void openRowFolder(EditContext& ctx, int row) {
  if (!ctx.state.list.validRow(row)) return;
  ctx.main.port.openFolder(ctx.main.modFolder(ctx.state.list.cell(row, editcol::kCode)));
}

}  // namespace qlx
