#include "sort/row_keys.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <functional>
#include <thread>

#include "platform/collate.h"

namespace qlx {

namespace {

// Lists this long have their collation keys made on two threads: making
// them is most of a sort's time.
constexpr int kRowsForTwoThreads = 8192;

// Cells lie scattered over the heap, so walking a column waits on memory
// at every row; asking for the cells some rows ahead hides most of it. The
// cell's text itself is asked for a little later, once the cell is there.
constexpr int kAheadCell = 16, kAheadText = 8;
inline void prefetchCell(const ListState& list, int row, int column) {
  if (row + kAheadCell < list.rowCount()) __builtin_prefetch(&list.cell(row + kAheadCell, column));
  if (row + kAheadText < list.rowCount())
    __builtin_prefetch(list.cell(row + kAheadText, column).data());
}

void appendNumberKey(int64_t v, std::string& out) {
  const uint64_t u = static_cast<uint64_t>(v) ^ (uint64_t{1} << 63);
  for (int shift = 56; shift >= 0; shift -= 8) out.push_back(static_cast<char>(u >> shift));
}

// The collation keys of rows [first, last) of a column. A text met before
// shares the key made for it: authors, categories and validity repeat over
// thousands of rows, and a key costs far more than finding the text again.
void appendTextKeys(const ListState& list, int column, int first, int last, ColumnKeys& out) {
  CollationKeyMaker maker;
  const auto count = static_cast<size_t>(last - first);
  out.rows.reserve(out.rows.size() + count);
  // Open addressing over the rows seen: each slot holds a row's index in
  // out.rows plus one, 0 when free. At most half the slots are taken.
  size_t slots = 16;
  while (slots < count * 2) slots *= 2;
  std::vector<uint32_t> seen(slots, 0);
  const std::hash<std::string_view> hash;
  const size_t base = out.rows.size();
  for (int r = first; r < last; ++r) {
    prefetchCell(list, r, column);
    const std::string& text = list.cell(r, column);
    size_t slot = hash(text) & (slots - 1);
    for (; seen[slot] != 0; slot = (slot + 1) & (slots - 1)) {
      const auto earlier = static_cast<int>(seen[slot] - 1);
      if (list.cell(first + earlier, column) == text) break;
    }
    if (seen[slot] != 0) {
      out.rows.push_back(out.rows[base + seen[slot] - 1]);
      continue;
    }
    seen[slot] = static_cast<uint32_t>(r - first + 1);
    const size_t offset = out.bytes.size();
    const size_t size = maker.append(text, out.bytes);
    out.rows.push_back({offset, size});
  }
}

ColumnKeys textKeys(const ListState& list, int column) {
  const int n = list.rowCount();
  ColumnKeys keys;
  keys.bytes.reserve(static_cast<size_t>(n) * 32);
  const int half = n / 2;
  if (n < kRowsForTwoThreads || std::thread::hardware_concurrency() < 2) {
    appendTextKeys(list, column, 0, n, keys);
    return keys;
  }
  // The second half on a thread of its own; the list is only read meanwhile.
  ColumnKeys second;
  second.bytes.reserve(static_cast<size_t>(n - half) * 32);
  bool done = false;
  std::thread helper;
  try {
    helper = std::thread([&] {
      try {
        appendTextKeys(list, column, half, n, second);
        done = true;
      } catch (const std::exception&) {
        // Made below, on this thread.
      }
    });
  } catch (const std::system_error&) {
    // No thread to be had: everything on this thread.
  }
  {
    // Joined however this thread's half ends.
    struct Joiner {
      std::thread& t;
      ~Joiner() {
        if (t.joinable()) t.join();
      }
    } joiner{helper};
    appendTextKeys(list, column, 0, half, keys);
  }
  if (!done) {
    second = ColumnKeys{};
    appendTextKeys(list, column, half, n, second);
  }
  const size_t shift = keys.bytes.size();
  keys.bytes += second.bytes;
  for (ColumnKeys::Span s : second.rows) keys.rows.push_back({s.offset + shift, s.size});
  return keys;
}

// One row to sort: the first 16 key bytes as two numbers (zeros after a
// shorter key) decide most comparisons without reaching for the key; the
// rest is compared as bytes.
constexpr size_t kPrefix = 16;
struct Entry {
  uint64_t high, low;
  const unsigned char* data;
  uint32_t size;
  int32_t row;
};

uint64_t bigEndian(const unsigned char* p, size_t n) {
  uint64_t v = 0;
  for (size_t i = 0; i < 8; ++i) v = v << 8 | (i < n ? p[i] : 0);
  return v;
}

// Plain byte order of two keys.
inline int compareEntries(const Entry& a, const Entry& b) {
  if (a.high != b.high) return a.high < b.high ? -1 : 1;
  if (a.low != b.low) return a.low < b.low ? -1 : 1;
  // The first bytes are equal, the missing ones of a shorter key read as
  // zeros: past them only the rest of two long keys can differ.
  const uint32_t common = std::min(a.size, b.size);
  if (common > kPrefix) {
    const int c = std::memcmp(a.data + kPrefix, b.data + kPrefix, common - kPrefix);
    if (c != 0) return c;
  }
  return a.size < b.size ? -1 : a.size > b.size ? 1 : 0;
}

}  // namespace

ColumnKeys columnKeys(const ListState& list, int column, KeyType type) {
  if (type == KeyType::Text) return textKeys(list, column);
  const int n = list.rowCount();
  ColumnKeys keys;
  keys.fixedSize = true;
  keys.bytes.reserve(static_cast<size_t>(n) * 8);
  keys.rows.reserve(static_cast<size_t>(n));
  for (int r = 0; r < n; ++r) {
    prefetchCell(list, r, column);
    const std::string& cell = list.cell(r, column);
    const int64_t v = type == KeyType::Date      ? dateKey(cell)
                      : type == KeyType::Decimal ? decimalKey(cell)
                                                 : integerKey(cell);
    keys.rows.push_back({keys.bytes.size(), 8});
    appendNumberKey(v, keys.bytes);
  }
  return keys;
}

ColumnKeys packKeys(const std::vector<PackedColumn>& columns) {
  ColumnKeys packed;
  if (columns.empty()) return packed;
  const size_t n = columns.front().keys->rowCount();
  size_t total = 0;
  bool fixed = true;
  for (const PackedColumn& c : columns) {
    total += c.keys->bytes.size() + (c.keys->fixedSize ? 0 : n);
    fixed = fixed && c.keys->fixedSize;
  }
  packed.fixedSize = fixed;
  packed.bytes.reserve(total);
  packed.rows.reserve(n);
  for (size_t r = 0; r < n; ++r) {
    const size_t offset = packed.bytes.size();
    for (const PackedColumn& c : columns) {
      const std::string_view key = c.keys->row(r);
      if (c.ascending) {
        packed.bytes += key;
      } else {
        for (char b : key)
          packed.bytes.push_back(static_cast<char>(~static_cast<unsigned char>(b)));
      }
      if (!c.keys->fixedSize) packed.bytes.push_back(c.ascending ? '\x00' : '\xFF');
    }
    packed.rows.push_back({offset, packed.bytes.size() - offset});
  }
  return packed;
}

std::vector<int> sortedOrder(const ColumnKeys& keys, bool ascending) {
  const size_t n = keys.rowCount();
  std::vector<Entry> entries(n);
  const auto* base = reinterpret_cast<const unsigned char*>(keys.bytes.data());
  for (size_t r = 0; r < n; ++r) {
    const ColumnKeys::Span s = keys.rows[r];
    const unsigned char* key = base + s.offset;
    entries[r] = {bigEndian(key, std::min<size_t>(s.size, 8)),
                  s.size > 8 ? bigEndian(key + 8, std::min<size_t>(s.size - 8, 8)) : 0, key,
                  static_cast<uint32_t>(s.size), static_cast<int32_t>(r)};
  }
  // Equal keys are told apart by their rows' present places: the order is
  // the one a stable sort gives.
  if (ascending)
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
      const int c = compareEntries(a, b);
      return c != 0 ? c < 0 : a.row < b.row;
    });
  else
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
      const int c = compareEntries(a, b);
      return c != 0 ? c > 0 : a.row < b.row;
    });
  std::vector<int> order(n);
  for (size_t i = 0; i < n; ++i) order[i] = entries[i].row;
  return order;
}

std::shared_ptr<const ColumnKeys> SortKeyCache::keys(const ListState& list, int column,
                                                     KeyType type) {
  const uint64_t version = list.textVersion();
  ++uses_;
  for (Set& s : sets_) {
    if (s.version == version && s.column == column && s.type == type) {
      s.lastUse = uses_;
      return s.keys;
    }
  }
  if (sets_.size() >= kMaxSets) {
    const auto oldest =
        std::min_element(sets_.begin(), sets_.end(),
                         [](const Set& a, const Set& b) { return a.lastUse < b.lastUse; });
    sets_.erase(oldest);
  }
  ++made_;
  sets_.push_back(
      {version, column, type, uses_, std::make_shared<ColumnKeys>(columnKeys(list, column, type))});
  return sets_.back().keys;
}

void SortKeyCache::rowsMoved(uint64_t versionBefore, const ListState& list,
                             const std::vector<int>& order) {
  const uint64_t version = list.textVersion();
  for (Set& s : sets_) {
    if (s.version != versionBefore || s.keys->rowCount() != order.size()) continue;
    std::vector<ColumnKeys::Span> moved(order.size());
    for (size_t i = 0; i < order.size(); ++i)
      moved[i] = s.keys->rows[static_cast<size_t>(order[i])];
    s.keys->rows = std::move(moved);
    s.version = version;
  }
}

}  // namespace qlx
