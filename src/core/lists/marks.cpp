#include "lists/marks.h"

#include "platform/codepage.h"
#include "platform/number_text.h"

namespace qlx {

std::string joinRowNumbers(const ListState& list, const std::vector<int>& rows) {
  // The numbers are copied once, into the report: a search with 49,000 hits
  // keeps their rows, not 49,000 copies of their texts.
  static const std::string kComma = gbk("，");
  std::string out;
  // Rows come in order and their numbers grow: the last is about the longest.
  if (!rows.empty()) out.reserve(rows.size() * (list.cell(rows.back(), 0).size() + kComma.size()));
  for (size_t i = 0; i < rows.size(); ++i) {
    if (i > 0) out += kComma;
    out += list.cell(rows[i], 0);
  }
  return out;
}

void markHighlightedRows(ListState& list, std::string& log, ListViewPort& view) {
  static const std::string kThisTime = gbk("\r\n\r\n本次选择MOD个数：");
  static const std::string kMarkedCount = gbk("\r\n当前共选择MOD个数：");
  static const std::string kNumbers = gbk("\r\n序号是：");

  const std::vector<int> highlighted = list.highlightedRows();
  for (int r : highlighted) list.setMarked(r, true);
  std::vector<int> marked;
  for (int r = 0; r < list.rowCount(); ++r)
    if (list.marked(r)) marked.push_back(r);
  log += kThisTime + num(static_cast<long long>(highlighted.size()));
  log += kMarkedCount + num(static_cast<long long>(marked.size()));
  log += kNumbers + joinRowNumbers(list, marked);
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
