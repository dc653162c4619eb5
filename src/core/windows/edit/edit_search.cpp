#include "windows/edit/edit_search.h"

#include "index/index_store.h"
#include "lists/jump.h"
#include "lists/marks.h"
#include "lists/match.h"
#include "platform/codepage.h"
#include "platform/number_text.h"
#include "windows/common/record_display.h"
#include "windows/edit/edit_list.h"

namespace qlx {

void editSearch(EditContext& ctx, EditSearch which) {
  static const std::string kFound = gbk("\r\n\r\n已查找到MOD个数：");
  static const std::string kNumbers = gbk("\r\n序号是：");
  EditState& s = ctx.state;
  if (s.searchCondition.empty()) return;
  const size_t lineEnd = s.searchCondition.find("\r\n");
  const std::string condition = s.searchCondition.substr(0, lineEnd);

  int column = editcol::kCode;
  int nearTop = 23;
  switch (which) {
    case EditSearch::Code: nearTop = 18; break;
    case EditSearch::Name: column = editcol::kName; break;
    case EditSearch::Author: column = editcol::kAuthor; break;
    case EditSearch::Category:
      column = editcol::kMainType + (s.category >= 0 && s.category <= 3 ? s.category : 0);
      break;
  }

  ListState& list = s.list;
  list.clearHighlights();
  const int rows = list.rowCount();
  const bool fuzzy = s.fuzzy;
  RowNumberList hits(s.log);
  for (int r = 0; r < rows; ++r) {
    if (!matchesCondition(list.cell(r, column), condition, fuzzy)) continue;
    list.setHighlighted(r, true);
    hits.add(list.cell(r, editcol::kSeq));
    scrollRowNearTop(ctx.port, rows, r, nearTop);
  }
  hits.putBefore(kFound + num(list.highlightedCount()) + kNumbers);
  // The list takes the focus at every row with fuzzy on and at every equal
  // row with it off (exactly the hits then); once leaves the same focus.
  if (fuzzy ? rows > 0 : hits.count() > 0) ctx.port.focus(EditControl::List);
}

void editJumpToNumber(EditContext& ctx) {
  constexpr int kNearTop = 20;
  EditState& s = ctx.state;
  ListState& list = s.list;
  const auto target = jumpTarget(list, s.jumpText);
  if (!target) return;
  const auto& [n, inList, row, code] = *target;
  const int rows = list.rowCount();

  // After 显示选择项目 or a sort, row n and record n are different MODs: the
  // caption, picture and description are those of the row's own record,
  // found by its number and checked against its WorkshopId, so the
  // picture's double-click finds that MOD too. Past the last row record n
  // is read, as MainWindow's jump does.
  if (inList) {
    showRowOnMainDisplay(ctx, row);
  } else {
    MainContext& main = ctx.main;
    showPreview(main, num(n), code);
    std::string description;
    IndexStore store;
    op::settleIndex(main);
    if (store.open(main.storePath())) {
      if (store.recordCount() > 0) {
        store.goTo(n > store.recordCount() ? store.recordCount() : static_cast<int>(n));
        description = store.currentRecord().description();
      }
      store.closeAll();
    }
    main.state.modInfo = descriptionBoxText(description);
  }

  list.clearHighlights();
  list.setHighlighted(row, true);
  scrollRowNearTop(ctx.port, rows, row, kNearTop);
  ctx.port.focus(EditControl::List);
  ctx.port.focus(EditControl::JumpBox);
  ctx.port.selectAllText(EditControl::JumpBox);
}

}  // namespace qlx
