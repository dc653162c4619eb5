#include "lists/list_sort.h"

#include <algorithm>
#include <chrono>
#include <numeric>

#include "index/record.h"
#include "platform/codepage.h"
#include "platform/collate.h"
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

void stableSortRows(const ListState& list, int column, KeyType type, bool ascending,
                    std::vector<int>& order) {
  const size_t n = static_cast<size_t>(list.rowCount());
  if (type == KeyType::Text) {
    // Each cell is collated once; the comparisons compare plain bytes.
    std::vector<std::string> keys(n);
    for (size_t r = 0; r < n; ++r) keys[r] = collationKey(list.cell(static_cast<int>(r), column));
    if (ascending)
      std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        return keys[static_cast<size_t>(a)] < keys[static_cast<size_t>(b)];
      });
    else
      std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        return keys[static_cast<size_t>(b)] < keys[static_cast<size_t>(a)];
      });
    return;
  }
  std::vector<int64_t> keys(n);
  for (size_t r = 0; r < n; ++r) {
    const std::string& cell = list.cell(static_cast<int>(r), column);
    keys[r] = type == KeyType::Date      ? dateKey(cell)
              : type == KeyType::Decimal ? decimalKey(cell)
                                         : integerKey(cell);
  }
  if (ascending)
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
      return compareKeys(keys[static_cast<size_t>(a)], keys[static_cast<size_t>(b)]) < 0;
    });
  else
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
      return compareKeys(keys[static_cast<size_t>(b)], keys[static_cast<size_t>(a)]) < 0;
    });
}

namespace {

std::vector<int> identity(int n) {
  std::vector<int> order(static_cast<size_t>(n));
  std::iota(order.begin(), order.end(), 0);
  return order;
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
  std::vector<int> order = identity(list.rowCount());
  stableSortRows(list, column, type, sort.ascending, order);
  list.reorder(order);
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
  std::vector<int> order = identity(list.rowCount());
  bool moved = false;
  for (auto key = keys.rbegin(); key != keys.rend(); ++key) {
    if (key->column < 0 || key->column >= list.columnCount()) continue;
    sort.ascending = key->ascending;
    sort.keyType = key->type;
    // Each pass sorts the rows in the order the previous pass left them.
    stableSortRows(list, key->column, key->type, key->ascending, order);
    moved = true;
  }
  if (moved) list.reorder(order);
}

}  // namespace qlx
