#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "lists/list_state.h"
#include "lists/sort_keys.h"

namespace qlx {

// The sort keys of one column for every row of a list, made once per sort
// (or kept between sorts) so that comparing two rows compares bytes: the
// plain byte order of two keys, a key before every longer key that starts
// with it, is the column's order.
struct ColumnKeys {
  struct Span {
    size_t offset = 0;
    size_t size = 0;
  };
  std::string bytes;       // every row's key, one after another
  std::vector<Span> rows;  // where row r's key lies in bytes
  bool fixedSize = false;  // every key has the same length (numbers and dates)

  std::string_view row(size_t r) const { return {bytes.data() + rows[r].offset, rows[r].size}; }
  size_t rowCount() const { return rows.size(); }
};

// The keys of a column: collation keys for text; for numbers and dates
// their value in 8 bytes, most significant first, the sign bit flipped so
// that negative values come first. Collation keys are made on `threads`
// threads (0: one for a short column, else one per processor up to four);
// the keys are the same however many make them.
ColumnKeys columnKeys(const ListState& list, int column, KeyType type, unsigned threads = 0);
// The same into `keys`, whose room is used again: the pages of a fresh
// allocation cost more to touch the first time than the keys to make.
void makeColumnKeys(const ListState& list, int column, KeyType type, ColumnKeys& keys,
                    unsigned threads = 0);

// Several columns' keys packed into one key per row, the first column the
// most important. A text key is followed by a zero byte, which sorts below
// every byte of a collation key, so a shorter text comes first before the
// next column is looked at. A descending column has its bytes inverted
// (and a 0xFF after a text), so its larger values come first.
struct PackedColumn {
  const ColumnKeys* keys = nullptr;
  bool ascending = true;
};
// Into `packed`, whose room is used again.
void packKeys(const std::vector<PackedColumn>& columns, ColumnKeys& packed);

// The order of the rows sorted by their keys: order[i] is the row that goes
// to place i. Rows whose keys are equal keep their order, in both
// directions.
std::vector<int> sortedOrder(const ColumnKeys& keys, bool ascending);
// The same into `order`, whose room is used again.
void sortedOrder(const ColumnKeys& keys, bool ascending, std::vector<int>& order);

// Keys kept from earlier sorts, so that clicking a header again (or sorting
// by another key set with the same columns) does not make them again. A
// kept set belongs to one list in one state of its texts: once a cell
// changes or rows come or go, the list shows another text version and the
// set is not found again. A few sets are kept, the least recently used
// going first.
class SortKeyCache {
 public:
  // The keys of a column, kept ones when the list's texts are those they
  // were made from.
  std::shared_ptr<const ColumnKeys> keys(const ListState& list, int column, KeyType type);
  // The sort moved the list's rows as `order` says (ListState::reorder):
  // the keys kept for the texts before the move move with their rows.
  void rowsMoved(uint64_t versionBefore, const ListState& list, const std::vector<int>& order);
  void clear() { sets_.clear(); }
  // How many key sets were made so far, kept ones not counted again.
  uint64_t made() const { return made_; }

 private:
  struct Set {
    uint64_t version = 0;
    int column = 0;
    KeyType type = KeyType::Text;
    uint64_t lastUse = 0;
    std::shared_ptr<ColumnKeys> keys;
  };
  static constexpr size_t kMaxSets = 4;
  std::vector<Set> sets_;
  std::vector<ColumnKeys::Span> spareRows_;  // room for the rows of the next move
  uint64_t uses_ = 0;
  uint64_t made_ = 0;
};

}  // namespace qlx
