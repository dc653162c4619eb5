/*
 * Carries out a window's mark buttons on a list: marking the highlighted rows, all rows, or none,
 * and reporting counts in the window's log. The marked rows' numbers are written straight onto the
 * log, and the counts are put in front of them once they are known.
 */
#include "lists/marks.h"

#include "platform/codepage.h"
#include "platform/number_text.h"

namespace qlx {

void RowNumberList::add(std::string_view number) {
  static const std::string kComma = gbk("，");
  // Only the first number goes in without a comma before it.
  if (count_++ > 0) log_ += kComma;
  log_ += number;
}

void markHighlightedRows(ListState& list, std::string& log, ListViewPort& view) {
  static const std::string kThisTime = gbk("\r\n\r\n本次选择MOD个数：");
  static const std::string kMarkedCount = gbk("\r\n当前共选择MOD个数：");
  static const std::string kNumbers = gbk("\r\n序号是：");

  const std::vector<int> highlighted = list.highlightedRows();
  for (int r : highlighted) list.setMarked(r, true);
  // The numbers start at the log's present end, so nothing else may be added to the log before
  // putBefore.
  RowNumberList marked(log);
  for (int r = 0; r < list.rowCount(); ++r)
    if (list.marked(r)) marked.add(list.cell(r, 0));
  // The first count includes highlighted rows that were already marked; the second counts every
  // marked row.
  marked.putBefore(kThisTime + num(static_cast<long long>(highlighted.size())) + kMarkedCount +
                   num(marked.count()) + kNumbers);
  view.focusList();
}

void markAllRows(ListState& list, std::string& log) {
  static const std::string kMarkedCount = gbk("\r\n\r\n已选择MOD个数：");
  list.setAllMarked(true);
  log += kMarkedCount + num(list.rowCount());
}

void unmarkAllRows(ListState& list, std::string& log, bool reportInLog) {
  static const std::string kNoneMarked = gbk("\r\n\r\n已选择MOD个数：0");
  list.setAllMarked(false);
  if (reportInLog) log += kNoneMarked;
}

}  // namespace qlx
