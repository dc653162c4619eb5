#include "lists/list_sort.h"

#include <algorithm>
#include <chrono>

#include "index/record.h"
#include "platform/codepage.h"
#include "platform/number_text.h"

namespace qlx {

KeyType ColumnKinds::of(int column) const {
  if (std::find(numberColumns.begin(), numberColumns.end(), column) != numberColumns.end())
    return KeyType::Integer;
  if (std::find(dateColumns.begin(), dateColumns.end(), column) != dateColumns.end())
    return KeyType::Date;
  return KeyType::Text;
}

ColumnKinds mainListColumns() {
  return ColumnKinds{{field::kSeq - 1, field::kCode - 1}, {field::kUpdated - 1}};
}

ListState* SortState::target() const {
  const auto held = target_.lock();
  return held ? *held : nullptr;
}

void SortState::setTarget(const ListState& list) { target_ = list.handle(); }

namespace {

// Moves the rows into their sorted order; the keys kept for the list move
// with them.
// The order of the rows to move them by: its room is kept between sorts.
std::vector<int>& orderRoom() {
  thread_local std::vector<int> order;
  return order;
}

void moveRows(SortState& sort, ListState& list, const std::vector<int>& order) {
  const uint64_t before = list.textVersion();
  list.reorder(order);
  sort.keys.rowsMoved(before, list, order);
}

void moveArrow(SortState& sort, ListState& list, int column) {
  if (column == sort.lastColumn) {
    list.setHeaderImage(column, list.headerImage(column) == 0 ? 1 : 0);
    return;
  }
  // The new column takes over the previous column's arrow, turned over.
  list.setHeaderImage(column, list.headerImage(sort.lastColumn) == 0 ? 0 : 1);
  list.setHeaderImage(sort.lastColumn, -1);
  sort.lastColumn = column;
}

}  // namespace

void sortByColumn(SortState& sort, ListState& list, int column, KeyType type) {
  sort.setTarget(list);
  list.setHeaderImagesShown(true);
  sort.ascending = !sort.ascending;
  sort.keyType = type;
  if (list.rowCount() == 0 || column < 0 || column >= list.columnCount()) return;
  const auto keys = sort.keys.keys(list, column, type);
  std::vector<int>& order = orderRoom();
  sortedOrder(*keys, sort.ascending, order);
  moveRows(sort, list, order);
  moveArrow(sort, list, column);
}

void columnHeaderClicked(SortState& sort, ListState& list, int column, const ColumnKinds& kinds,
                         std::string& statusText) {
  static const std::string kBefore = gbk("对第"), kColumn = gbk("列中的"),
                           kRecords = gbk("条记录排序，共耗时："), kMs = gbk("毫秒");
  const auto t1 = std::chrono::steady_clock::now();
  sortByColumn(sort, list, column, kinds.of(column));
  const auto t2 = std::chrono::steady_clock::now();
  const long long ms = std::chrono::duration_cast<std::chrono::milliseconds>(t2 - t1).count();
  statusText = kBefore + num(column) + kColumn + num(list.rowCount()) + kRecords + num(ms) + kMs;
}

void sortByKeys(SortState& sort, ListState& list, const std::vector<SortKey>& keys) {
  if (list.rowCount() == 0 || keys.empty()) return;
  // One key per row made of the columns' keys, the first key's column
  // first: the order stable passes from the last key to the first would
  // give, in one sort.
  std::vector<std::shared_ptr<const ColumnKeys>> held;
  std::vector<PackedColumn> columns;
  for (const SortKey& key : keys) {
    if (key.column < 0 || key.column >= list.columnCount()) continue;
    held.push_back(sort.keys.keys(list, key.column, key.type));
    columns.push_back({held.back().get(), key.ascending});
    if (columns.size() == 1) {
      sort.ascending = key.ascending;
      sort.keyType = key.type;
    }
  }
  if (columns.empty()) return;
  if (columns.size() == 1) {
    std::vector<int>& order = orderRoom();
    sortedOrder(*columns.front().keys, columns.front().ascending, order);
    moveRows(sort, list, order);
    return;
  }
  // The packed keys live only for this sort; their room is kept for the
  // next one.
  thread_local ColumnKeys packed;
  packKeys(columns, packed);
  std::vector<int>& order = orderRoom();
  sortedOrder(packed, true, order);
  moveRows(sort, list, order);
}

}  // namespace qlx
