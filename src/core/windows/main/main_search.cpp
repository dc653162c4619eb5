#include "windows/main/main_search.h"

#include <climits>
#include <string>
#include <vector>

#include "lists/jump.h"
#include "lists/marks.h"
#include "lists/match.h"
#include "platform/codepage.h"
#include "platform/number_text.h"
#include "windows/common/record_display.h"

namespace qlx {

namespace {
int clampToInt(long long v) {
  return v > INT_MAX ? INT_MAX : v < INT_MIN ? INT_MIN : static_cast<int>(v);
}
}  // namespace

bool searchConditionAccepts(const MainState& state, char typed) {
  static const std::string kSeqItem = gbk("序号");
  return !(typed == '-' && state.searchItem == kSeqItem);
}

void runMainSearch(MainContext& ctx, bool enterPath) {
  static const std::string kSeqItem = gbk("序号");
  static const std::string kCodeItem = gbk("编码");
  static const std::string kNameItem = gbk("名称");
  static const std::string kAuthorItem = gbk("作者");
  static const std::string kGoneItem = gbk("是否失效");
  static const std::string kInfoItem = gbk("MOD信息");
  static const std::string kTrue = gbk("真");
  static const std::string kFalse = gbk("假");
  static const std::string kFound = gbk("\r\n\r\n已查找到MOD个数：");
  static const std::string kNumbers = gbk("\r\n序号是：");
  static const std::string kGoneHelp =
      gbk("请输入[真]或[假]。\r\n[真]代表已失效，[假]代表未失效。");
  constexpr int kNearTop = 23;

  MainState& s = ctx.state;
  const std::string condition = s.searchCondition;
  if (condition.empty()) return;
  ListState& list = s.list;
  list.clearHighlights();
  const int rows = list.rowCount();
  const std::string& item = s.searchItem;

  // The list gets the focus while the rows are scanned; giving it once after
  // the scan leaves the same focus as giving it at every row would.
  auto finish = [&] {
    if (enterPath) {
      ctx.port.focus(Control::List);
      ctx.port.focus(Control::SearchCondition);
      ctx.port.selectAllText(Control::SearchCondition);
    }
  };

  if (item == kSeqItem) {
    // Row numbers are compared exactly, whatever 模糊查找 says.
    for (int r = 0; r < rows; ++r) {
      if (list.cell(r, 0) == condition) {
        list.setHighlighted(r, true);
        scrollRowNearTop(ctx.port, rows, r, kNearTop);
      }
    }
    if (rows > 0) ctx.port.focus(Control::List);
    s.appendLog(kFound + num(list.highlightedCount()));
    finish();
    return;
  }

  int column = -1;
  bool description = false;
  if (item == kCodeItem) {
    column = 1;
  } else if (item == kNameItem) {
    column = 2;
  } else if (item == kAuthorItem) {
    column = 3;
  } else if (item == kGoneItem) {
    if (condition != kTrue && condition != kFalse) {
      ctx.port.inform(kGoneHelp);
      s.searchCondition.clear();
      ctx.port.focus(Control::SearchCondition);
      return;
    }
    column = 5;
  } else if (item == kInfoItem) {
    description = true;
  } else {
    return;
  }

  // The MOD information box keeps showing the MOD shown before: the search
  // only highlights rows.
  const bool fuzzy = s.fuzzy;
  RowNumberList hits(s.log);
  std::string joined;
  for (int r = 0; r < rows; ++r) {
    bool hit;
    if (description) {
      joined.clear();
      for (int c = 6; c <= 13; ++c) joined += list.cell(r, c);
      hit = matchesCondition(joined, condition, fuzzy);
    } else {
      hit = matchesCondition(list.cell(r, column), condition, fuzzy);
    }
    if (hit) {
      list.setHighlighted(r, true);
      hits.add(list.cell(r, 0));
      scrollRowNearTop(ctx.port, rows, r, kNearTop);
    }
  }
  hits.putBefore(kFound + num(list.highlightedCount()) + kNumbers);
  // With fuzzy on the focus moves at every row, with it off at every row
  // equal to the condition, which are then exactly the hits.
  if (fuzzy ? rows > 0 : hits.count() > 0) ctx.port.focus(Control::List);
  finish();
}

void jumpToNumber(MainContext& ctx, bool enterPath) {
  constexpr int kNearTop = 25;
  MainState& s = ctx.state;
  ListState& list = s.list;
  const auto target = jumpTarget(list, s.jumpText);
  if (!target) return;
  const auto& [n, inList, row, code] = *target;
  const int rows = list.rowCount();

  // Caption and description are those of the target row's own 序号: when
  // no row shows n (an index numbered with gaps) the jump lands on row
  // n - 1, which holds another record, and the box should describe the MOD
  // whose code, preview and highlight are shown; the picture's double-click
  // reads the number back from the caption. Past the last row (no such row)
  // record n is read, which the index clamps to its last record.
  long long recordNo = n;
  std::string number = std::to_string(n);
  if (inList) {
    number = list.cell(row, 0);
    const long long own = leadingInteger(number);
    if (own >= 1) recordNo = own;
  }
  showRecord(ctx, number, code, clampToInt(recordNo));

  list.clearHighlights();
  list.setHighlighted(row, true);
  scrollRowNearTop(ctx.port, rows, row, kNearTop);
  ctx.port.focus(Control::List);
  if (enterPath) {
    ctx.port.focus(Control::JumpBox);
    ctx.port.selectAllText(Control::JumpBox);
  }
}

}  // namespace qlx
