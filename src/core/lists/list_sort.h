#pragma once

#include <memory>
#include <string>
#include <vector>

#include "lists/list_state.h"
#include "lists/row_keys.h"
#include "lists/sort_keys.h"

namespace qlx {

// How the columns of one list sort when their header is clicked.
struct ColumnKinds {
  std::vector<int> numberColumns;  // compared by their leading number
  std::vector<int> dateColumns;    // compared as dates
  KeyType of(int column) const;
};

// MainWindow's list: 序号 and 编码 are numbers, 更新日期 is a date.
ColumnKinds mainListColumns();

// The sort state the whole program shares: both lists and the multi-column
// sort window. The target is held weakly: once its list is destroyed the
// state has no target.
class SortState {
 public:
  bool ascending = false;  // the direction of the next comparison
  KeyType keyType = KeyType::Text;
  int lastColumn = 0;  // the column whose header took the arrow last
  // Keys of the columns sorted lately, good until their list's texts change.
  SortKeyCache keys;

  ListState* target() const;
  void setTarget(const ListState& list);
  void clearTarget() { target_.reset(); }

 private:
  std::weak_ptr<ListState* const> target_;
};

// Sorts a list by one column: the direction flips at every call, whichever
// column it is, and the arrow moves to the column's header. Rows move with
// their cells, marks and highlights; rows with equal keys keep their order.
void sortByColumn(SortState& sort, ListState& list, int column, KeyType type);

// A click on a list's column header: sorts by that column as its kind says
// and writes "对第c列中的n条记录排序，共耗时：t毫秒" into the window's status
// text.
void columnHeaderClicked(SortState& sort, ListState& list, int column, const ColumnKinds& kinds,
                         std::string& statusText);

// One key of a multi-column sort.
struct SortKey {
  int column = 0;  // 0-based
  bool ascending = true;
  KeyType type = KeyType::Text;
};

// Sorts by several keys, the first the most important: one stable pass per
// key from the last key to the first. Afterwards `ascending` holds the first
// key's direction. Keys outside the list's columns are left out.
void sortByKeys(SortState& sort, ListState& list, const std::vector<SortKey>& keys);

}  // namespace qlx
