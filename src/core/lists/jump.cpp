#include "lists/jump.h"

#include <string_view>
#include <unordered_set>
#include <vector>

#include "lists/marks.h"
#include "lists/match.h"
#include "platform/codepage.h"
#include "platform/number_text.h"

namespace qlx {

std::optional<JumpTarget> jumpTarget(const ListState& list, std::string_view jumpText) {
  const long long n = leadingInteger(jumpText);
  if (n < 1) return std::nullopt;
  const int rows = list.rowCount();
  // The number is found on the row that shows it (after a sort or a filter
  // that is not row n - 1); a number no row shows is row n - 1.
  int row = list.rowOfRecord(n);
  if (row < 0 && n <= rows) row = static_cast<int>(n - 1);
  const bool inList = row >= 0;
  if (!inList) row = rows;
  return JumpTarget{n, inList, row, inList ? std::string(list.cell(row, 1)) : std::string()};
}

void findAuthorsWorks(ListState& list, std::string& log, bool fuzzy, ListViewPort& view) {
  static const std::string kNoneMarked = gbk("\r\n\r\n请选择至少一条记录进行查找！\r\n");
  static const std::string kMarkedCount = gbk("\r\n\r\n当前共选择MOD个数：");
  static const std::string kAuthors = gbk("\r\n作者：\r\n");
  static const std::string kFound = gbk("已查找到MOD个数：");
  static const std::string kNumbers = gbk("\r\n序号是：");
  constexpr int kAuthorColumn = 3;
  constexpr int kNearTop = 24;

  const int rows = list.rowCount();
  // The distinct non-empty authors of the marked rows, in the order of their
  // first occurrence.
  int marked = 0;
  std::vector<std::string> authors;
  std::unordered_set<std::string_view> seen;
  for (int r = 0; r < rows; ++r) {
    if (!list.marked(r)) continue;
    ++marked;
    const std::string_view author = list.cell(r, kAuthorColumn);
    if (!author.empty() && seen.insert(author).second) authors.emplace_back(author);
  }
  if (marked == 0) {
    log += kNoneMarked;
    return;
  }
  list.setAllMarked(false);

  const AnyConditionMatcher isWork(authors, fuzzy);
  RowNumberList hits(log);
  int last = -1;
  for (int r = 0; r < rows; ++r) {
    if (authors.empty() || !isWork.matches(list.cell(r, kAuthorColumn))) continue;
    list.setHighlighted(r, true);
    view.ensureRowVisible(r);
    hits.add(list.cell(r, 0));
    last = r;
  }
  // Highlights from before stay, so the count can exceed the works listed.
  std::string head = kMarkedCount + num(marked) + kAuthors;
  for (const std::string& a : authors) head += a + "\r\n";
  head += kFound + num(list.highlightedCount()) + kNumbers;
  hits.putBefore(head);

  // The list gets the focus at every work; once is the same.
  if (last >= 0) {
    view.focusList();
    scrollRowNearTop(view, rows, last, kNearTop);
  }
}

void scrollRowNearTop(ListViewPort& view, int rowCount, int row, int l) {
  auto visible = [&](long long r) {
    if (r >= 0 && r < rowCount) view.ensureRowVisible(static_cast<int>(r));
  };
  if (static_cast<long long>(rowCount) - row >= l) visible(static_cast<long long>(row) + l);
  else visible(static_cast<long long>(rowCount) - 1);
  visible(row);
}

}  // namespace qlx
