#include "lists/row_keys.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <memory>
#include <thread>

#include "platform/chunk_threads.h"
#include "platform/collate.h"

namespace qlx {

namespace {

// Work on this many rows, or different texts, is shared out to several
// threads, one per processor up to kMaxKeyThreads: making keys is most of a
// sort's time. Less work takes longer to share out than to do on one
// thread.
constexpr size_t kCountForThreads = 8192;
constexpr unsigned kMaxKeyThreads = 4;

unsigned threadsFor(size_t count) {
  if (count < kCountForThreads) return 1;
  return std::clamp(std::thread::hardware_concurrency(), 1u, kMaxKeyThreads);
}

// Rows lie apart from each other, so walking a column waits on memory at
// every row; asking for the rows some rows ahead hides most of it. The
// cell's text itself is asked for a little later, once its row is there.
constexpr int kAheadCell = 16, kAheadText = 8;
inline void prefetchCell(const ListState& list, int row, int column) {
  if (row + kAheadCell < list.rowCount()) list.prefetchRow(row + kAheadCell);
  if (row + kAheadText < list.rowCount())
    __builtin_prefetch(list.cell(row + kAheadText, column).data());
}

void writeNumberKey(int64_t v, char* out) {
  const uint64_t u = static_cast<uint64_t>(v) ^ (uint64_t{1} << 63);
  for (int shift = 56; shift >= 0; shift -= 8) *out++ = static_cast<char>(u >> shift);
}

// The rows of a column grouped by text: distinct[d] is the first row that
// shows the d-th different text, and of[r] the group of row r. Authors,
// categories and validity repeat over thousands of rows, and a key costs
// far more than finding the text again.
struct TextGroups {
  std::vector<int> distinct;
  std::vector<uint32_t> of;
  std::vector<uint64_t> rowHashes;  // of each row's text
  std::vector<uint64_t> keyHashes;  // of each group's key bytes, once they are made
  // A table of the groups seen. A slot holds a group plus one (0 when
  // free) and the upper half of its text's hash, so texts are compared
  // only when their hashes agree. At most three slots in four are taken.
  struct Slot {
    uint32_t group = 0;
    uint32_t tag = 0;
  };
  std::vector<Slot> table;
};

// Work done row by row (texts' hashes, number keys, packed keys) is shared
// out in chunks of rows.
constexpr size_t kRowChunk = 4096;

// Runs work(begin, end) over the rows [0, rows) in chunks, shared out.
void forRowChunks(size_t rows, const std::function<void(size_t, size_t)>& work) {
  const size_t chunks = (rows + kRowChunk - 1) / kRowChunk;
  runChunks(chunks, threadsFor(rows),
            [&](unsigned, size_t c) { work(c * kRowChunk, std::min(rows, (c + 1) * kRowChunk)); });
}

void groupTexts(const ListState& list, int column, TextGroups& g) {
  const auto n = static_cast<size_t>(list.rowCount());
  g.distinct.clear();
  g.of.resize(n);
  g.rowHashes.resize(n);
  size_t slots = 16;
  while (slots < n + n / 3) slots *= 2;
  g.table.assign(slots, {});
  // Hashing waits on memory at every row, which several threads wait on
  // side by side; finding the groups then only touches a row's text when
  // its hash is met again.
  const std::hash<std::string_view> hash;
  forRowChunks(n, [&](size_t begin, size_t end) {
    for (size_t r = begin; r < end; ++r) {
      prefetchCell(list, static_cast<int>(r), column);
      g.rowHashes[r] = hash(list.cell(static_cast<int>(r), column));
    }
  });
  // The slots lie anywhere: each is asked for a few rows ahead.
  constexpr size_t kAheadSlot = 16;
  for (size_t r = 0; r < n; ++r) {
    if (r + kAheadSlot < n) __builtin_prefetch(&g.table[g.rowHashes[r + kAheadSlot] & (slots - 1)]);
    const uint64_t h = g.rowHashes[r];
    const auto tag = static_cast<uint32_t>(h >> 32);
    size_t slot = h & (slots - 1);
    for (; g.table[slot].group != 0; slot = (slot + 1) & (slots - 1)) {
      if (g.table[slot].tag != tag) continue;
      const int earlier = g.distinct[g.table[slot].group - 1];
      if (list.cell(earlier, column) == list.cell(static_cast<int>(r), column)) break;
    }
    if (g.table[slot].group == 0) {
      g.distinct.push_back(static_cast<int>(r));
      g.table[slot] = {static_cast<uint32_t>(g.distinct.size()), tag};
    }
    g.of[r] = g.table[slot].group - 1;
  }
}

// Texts whose leading key parts are equal ("Mod" and "MOD") are told apart
// by their whole keys: the groups whose parts are alike get a zero-free
// rank after their part, 0x01 and three bytes, in the order of their whole
// keys; groups with equal whole keys get the same rank. 0x01 is below
// every byte of a leading part, so a ranked part still comes before every
// longer part that starts with it. Parts are found alike by a 64-bit hash;
// parts that only share a hash are ranked together harmlessly, as their
// own bytes decide before the rank is reached.
void breakTies(const ListState& list, int column, const TextGroups& g, CollationKeyMaker& maker,
               std::vector<ColumnKeys::Span>& spans, ColumnKeys& keys) {
  const size_t groups = spans.size();
  if (groups < 2) return;
  struct Slot {
    uint64_t hash = 0;
    uint32_t group = 0;  // plus one; 0 when free
  };
  thread_local std::vector<Slot> table;
  thread_local std::vector<uint32_t> likeOf;  // the first group with the same hash
  size_t slots = 16;
  while (slots < groups + groups / 3) slots *= 2;
  table.assign(slots, {});
  likeOf.resize(groups);
  bool anyAlike = false;
  for (size_t d = 0; d < groups; ++d) {
    const uint64_t h = g.keyHashes[d];
    size_t slot = h & (slots - 1);
    while (table[slot].group != 0 && table[slot].hash != h) slot = (slot + 1) & (slots - 1);
    if (table[slot].group == 0) table[slot] = {h, static_cast<uint32_t>(d + 1)};
    likeOf[d] = table[slot].group - 1;
    anyAlike = anyAlike || likeOf[d] != d;
  }
  if (!anyAlike) return;
  // The alike groups, each class together, the first of a class first.
  std::vector<std::pair<uint32_t, uint32_t>> alike;  // first of the class, group
  std::vector<bool> hasLike(groups, false);
  for (size_t d = 0; d < groups; ++d)
    if (likeOf[d] != d) hasLike[likeOf[d]] = true;
  for (size_t d = 0; d < groups; ++d)
    if (hasLike[likeOf[d]]) alike.emplace_back(likeOf[d], static_cast<uint32_t>(d));
  std::sort(alike.begin(), alike.end());
  std::string whole;
  std::vector<std::pair<std::string, uint32_t>> members;
  for (size_t i = 0; i < alike.size();) {
    size_t end = i;
    members.clear();
    for (; end < alike.size() && alike[end].first == alike[i].first; ++end) {
      whole.clear();
      maker.append(list.cell(g.distinct[alike[end].second], column), whole);
      members.emplace_back(whole, alike[end].second);
    }
    std::sort(members.begin(), members.end());
    uint32_t rank = 0;
    for (size_t k = 0; k < members.size(); ++k) {
      if (k == 0 || members[k].first != members[k - 1].first) ++rank;
      const uint32_t d = members[k].second;
      // Digits of base 255, each one more than its value: no zero byte.
      const char tail[4] = {'\x01', static_cast<char>(rank / (255 * 255) % 255 + 1),
                            static_cast<char>(rank / 255 % 255 + 1),
                            static_cast<char>(rank % 255 + 1)};
      whole.assign(keys.bytes, spans[d].offset, spans[d].size);
      whole.append(tail, sizeof tail);
      spans[d] = {keys.bytes.size(), whole.size()};
      keys.bytes += whole;
    }
    i = end;
  }
}

void textKeys(const ListState& list, int column, unsigned threads, ColumnKeys& keys) {
  // Kept between sorts: on this machine's first touch every page of a new
  // allocation costs as much as a few hundred keys.
  // (A reference, so that the helpers below reach this thread's groups
  // rather than a thread_local of their own.)
  thread_local TextGroups groupsKept;
  TextGroups& g = groupsKept;
  groupTexts(list, column, g);
  const size_t groups = g.distinct.size();
  // The groups' keys in chunks that this thread and its helpers take in
  // turn until none is left, each thread with a collator and a buffer of
  // its own: on a busy machine a helper that gets no processor soon leaves
  // its share to the others instead of holding them up.
  constexpr size_t kChunk = 1024;
  const size_t chunks = (groups + kChunk - 1) / kChunk;
  if (threads == 0) threads = threadsFor(groups);
  constexpr size_t kMostThreads = 64;  // madeBy holds a thread's number in a byte
  threads = static_cast<unsigned>(
      std::clamp<size_t>(threads, 1, std::min(kMostThreads, std::max<size_t>(chunks, 1))));
  // madeBy[c]: the thread whose buffer holds chunk c's keys, plus one.
  // Each chunk is written by the one thread that took it, and read once all
  // are joined.
  // The room of these is kept between sorts as well, the buffers' too:
  // whichever thread fills a buffer, its pages were touched before.
  thread_local std::vector<ColumnKeys::Span> spansKept;
  thread_local std::vector<uint8_t> madeByKept;
  thread_local std::vector<std::string> buffersKept;
  std::vector<ColumnKeys::Span>& spans = spansKept;
  std::vector<uint8_t>& madeBy = madeByKept;
  std::vector<std::string>& buffers = buffersKept;
  spans.resize(groups);
  g.keyHashes.resize(groups);
  madeBy.assign(chunks, 0);
  if (buffers.size() < threads) buffers.resize(threads);
  for (std::string& b : buffers) b.clear();
  // A collator of its own for each thread, made by that thread when it
  // takes its first chunk.
  std::vector<std::unique_ptr<CollationKeyMaker>> makers(threads);
  const std::hash<std::string_view> hash;
  runChunks(chunks, threads, [&](unsigned who, size_t c) {
    std::string& bytes = buffers[who];
    if (!makers[who]) {
      makers[who] = std::make_unique<CollationKeyMaker>();
      bytes.reserve(groups * 32 / threads);
    }
    CollationKeyMaker& maker = *makers[who];
    const size_t last = std::min(groups, (c + 1) * kChunk);
    for (size_t d = c * kChunk; d < last; ++d) {
      if (d + kAheadCell < last) list.prefetchRow(g.distinct[d + kAheadCell]);
      if (d + kAheadText < last)
        __builtin_prefetch(list.cell(g.distinct[d + kAheadText], column).data());
      const size_t offset = bytes.size();
      const size_t size = maker.appendLeading(list.cell(g.distinct[d], column), bytes);
      spans[d] = {offset, size};
      g.keyHashes[d] = hash(std::string_view(bytes.data() + offset, size));
    }
    madeBy[c] = static_cast<uint8_t>(who + 1);
  });
  // The buffers end to end, and every row pointed at its group's key.
  std::vector<size_t> shift(threads, 0);
  size_t total = 0;
  for (unsigned t = 0; t < threads; ++t) {
    shift[t] = total;
    total += buffers[t].size();
  }
  keys.fixedSize = false;
  keys.bytes.clear();
  keys.bytes.reserve(total);
  for (unsigned t = 0; t < threads; ++t) keys.bytes += buffers[t];
  for (size_t d = 0; d < groups; ++d) spans[d].offset += shift[madeBy[d / kChunk] - 1];
  for (const auto& maker : makers) {
    if (!maker) continue;
    breakTies(list, column, g, *maker, spans, keys);
    break;
  }
  keys.rows.resize(g.of.size());
  for (size_t r = 0; r < g.of.size(); ++r) keys.rows[r] = spans[g.of[r]];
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

// Lists this long have the first bytes of their keys sorted by radix
// before the comparisons; shorter ones are sorted by comparisons alone.
constexpr size_t kRadixRows = 256;

// The first eight bytes of a row's key as a number, and where its entry is.
struct Lead {
  uint64_t value;
  uint32_t entry;
};

// A stable sort of n leads by value, one byte at a time from the least
// significant; bytes that are the same in every lead take no pass. Returns
// where the sorted leads are: `leads` or `spare`.
Lead* radixSort(Lead* leads, Lead* spare, size_t n) {
  std::vector<std::array<uint32_t, 256>> counts(8);
  for (auto& c : counts) c.fill(0);
  for (size_t i = 0; i < n; ++i)
    for (size_t d = 0; d < 8; ++d) ++counts[d][(leads[i].value >> (8 * d)) & 0xFF];
  for (size_t d = 0; d < 8; ++d) {
    std::array<uint32_t, 256>& c = counts[d];
    if (c[(leads[0].value >> (8 * d)) & 0xFF] == n) continue;
    uint32_t at = 0;
    for (uint32_t& k : c) {
      const uint32_t here = k;
      k = at;
      at += here;
    }
    for (size_t i = 0; i < n; ++i) spare[c[(leads[i].value >> (8 * d)) & 0xFF]++] = leads[i];
    std::swap(leads, spare);
  }
  return leads;
}

// Equal keys are told apart by their rows' present places: the order is
// the one a stable sort gives, and as that order is total, every way of
// reaching it gives the same rows in the same places.
struct Before {
  bool ascending;
  bool operator()(const Entry& a, const Entry& b) const {
    const int c = compareEntries(a, b);
    return c != 0 ? (ascending ? c < 0 : c > 0) : a.row < b.row;
  }
};

// Room for sorting rows [begin, end) of a list's keys.
struct SortRoom {
  Entry* entries;
  Entry* sorted;
  Lead* leads;
  Lead* spare;
};

// Sorts rows [begin, end) by their keys; returns where their entries are
// in order: in room.entries or room.sorted.
const Entry* sortRows(const ColumnKeys& keys, bool ascending, size_t begin, size_t end,
                      const SortRoom& room) {
  const size_t n = end - begin;
  Entry* entries = room.entries;
  const auto* base = reinterpret_cast<const unsigned char*>(keys.bytes.data());
  for (size_t i = 0; i < n; ++i) {
    const ColumnKeys::Span s = keys.rows[begin + i];
    const unsigned char* key = base + s.offset;
    entries[i] = {bigEndian(key, std::min<size_t>(s.size, 8)),
                  s.size > 8 ? bigEndian(key + 8, std::min<size_t>(s.size - 8, 8)) : 0, key,
                  static_cast<uint32_t>(s.size), static_cast<int32_t>(begin + i)};
  }
  const Before before{ascending};
  if (n < kRadixRows) {
    std::sort(entries, entries + n, before);
    return entries;
  }
  // The first eight key bytes by a stable radix sort, which leaves rows
  // with the same first bytes in their present order; each run of those
  // is then sorted by its whole keys.
  const uint64_t flip = ascending ? 0 : ~uint64_t{0};
  for (size_t i = 0; i < n; ++i) room.leads[i] = {entries[i].high ^ flip, static_cast<uint32_t>(i)};
  const Lead* leads = radixSort(room.leads, room.spare, n);
  Entry* sorted = room.sorted;
  for (size_t i = 0; i < n; ++i) sorted[i] = entries[leads[i].entry];
  for (size_t i = 0; i < n;) {
    size_t runEnd = i + 1;
    while (runEnd < n && sorted[runEnd].high == sorted[i].high) ++runEnd;
    if (runEnd - i > 1) std::sort(sorted + i, sorted + runEnd, before);
    i = runEnd;
  }
  return sorted;
}

// Lists this long are sorted as two halves on two threads, which are then
// merged from both ends at once; shorter ones take longer to share out.
constexpr size_t kRowsForTwoThreads = 16384;

}  // namespace

ColumnKeys columnKeys(const ListState& list, int column, KeyType type, unsigned threads) {
  ColumnKeys keys;
  makeColumnKeys(list, column, type, keys, threads);
  return keys;
}

void makeColumnKeys(const ListState& list, int column, KeyType type, ColumnKeys& keys,
                    unsigned threads) {
  if (type == KeyType::Text) {
    textKeys(list, column, threads, keys);
    return;
  }
  const auto n = static_cast<size_t>(list.rowCount());
  keys.fixedSize = true;
  keys.bytes.resize(n * 8);
  keys.rows.resize(n);
  forRowChunks(n, [&](size_t begin, size_t end) {
    for (size_t r = begin; r < end; ++r) {
      const int row = static_cast<int>(r);
      prefetchCell(list, row, column);
      const std::string_view cell = list.cell(row, column);
      const int64_t v = type == KeyType::Date      ? dateKey(cell)
                        : type == KeyType::Decimal ? decimalKey(cell)
                                                   : integerKey(cell);
      keys.rows[r] = {r * 8, 8};
      writeNumberKey(v, keys.bytes.data() + r * 8);
    }
  });
}

void packKeys(const std::vector<PackedColumn>& columns, ColumnKeys& packed) {
  packed.bytes.clear();
  packed.rows.clear();
  packed.fixedSize = false;
  if (columns.empty()) return;
  const size_t n = columns.front().keys->rowCount();
  bool fixed = true;
  for (const PackedColumn& c : columns) fixed = fixed && c.keys->fixedSize;
  packed.fixedSize = fixed;
  // Where each row's key goes, then the keys written there side by side.
  packed.rows.resize(n);
  size_t at = 0;
  for (size_t r = 0; r < n; ++r) {
    size_t size = 0;
    for (const PackedColumn& c : columns)
      size += c.keys->rows[r].size + (c.keys->fixedSize ? 0 : 1);
    packed.rows[r] = {at, size};
    at += size;
  }
  packed.bytes.resize(at);
  forRowChunks(n, [&](size_t begin, size_t end) {
    for (size_t r = begin; r < end; ++r) {
      char* to = packed.bytes.data() + packed.rows[r].offset;
      for (const PackedColumn& c : columns) {
        const std::string_view key = c.keys->row(r);
        if (c.ascending) {
          std::memcpy(to, key.data(), key.size());
          to += key.size();
        } else {
          for (const char b : key) *to++ = static_cast<char>(~static_cast<unsigned char>(b));
        }
        if (!c.keys->fixedSize) *to++ = c.ascending ? '\x00' : '\xFF';
      }
    }
  });
}

std::vector<int> sortedOrder(const ColumnKeys& keys, bool ascending) {
  std::vector<int> order;
  sortedOrder(keys, ascending, order);
  return order;
}

void sortedOrder(const ColumnKeys& keys, bool ascending, std::vector<int>& order) {
  const size_t n = keys.rowCount();
  // Kept between sorts, as the groups; references, so that the helpers
  // below reach this thread's room rather than a thread_local of their own.
  thread_local std::vector<Entry> entriesKept, sortedKept;
  thread_local std::vector<Lead> leadsKept, spareKept;
  std::vector<Entry>& entries = entriesKept;
  std::vector<Entry>& sorted = sortedKept;
  std::vector<Lead>& leads = leadsKept;
  std::vector<Lead>& spare = spareKept;
  entries.resize(n);
  sorted.resize(n);
  leads.resize(n);
  spare.resize(n);
  order.resize(n);
  auto room = [&](size_t begin) {
    return SortRoom{entries.data() + begin, sorted.data() + begin, leads.data() + begin,
                    spare.data() + begin};
  };
  if (n < kRowsForTwoThreads || std::thread::hardware_concurrency() < 2) {
    const Entry* done = sortRows(keys, ascending, 0, n, room(0));
    for (size_t i = 0; i < n; ++i) order[i] = done[i].row;
    return;
  }
  const size_t half = n / 2;
  const Entry* parts[2] = {};
  runChunks(2, 2, [&](unsigned, size_t c) {
    parts[c] = c == 0 ? sortRows(keys, ascending, 0, half, room(0))
                      : sortRows(keys, ascending, half, n, room(half));
  });
  // One thread takes the first places from the fronts of both halves, the
  // other the last places from their backs.
  const Before before{ascending};
  const Entry* a = parts[0];
  const Entry* b = parts[1];
  const size_t an = half, bn = n - half;
  runChunks(2, 2, [&](unsigned, size_t c) {
    if (c == 0) {
      size_t i = 0, j = 0;
      for (size_t k = 0; k < half; ++k)
        order[k] = (j == bn || (i < an && before(a[i], b[j]))) ? a[i++].row : b[j++].row;
    } else {
      size_t i = an, j = bn;
      for (size_t k = n; k > half; --k)
        order[k - 1] = (j == 0 || (i > 0 && before(b[j - 1], a[i - 1]))) ? a[--i].row : b[--j].row;
    }
  });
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
  // The set that goes lends its room to the new one, unless a sort still
  // holds it.
  std::shared_ptr<ColumnKeys> room;
  if (sets_.size() >= kMaxSets) {
    const auto oldest =
        std::min_element(sets_.begin(), sets_.end(),
                         [](const Set& a, const Set& b) { return a.lastUse < b.lastUse; });
    if (oldest->keys.use_count() == 1) room = std::move(oldest->keys);
    sets_.erase(oldest);
  }
  if (!room) room = std::make_shared<ColumnKeys>();
  ++made_;
  makeColumnKeys(list, column, type, *room);
  sets_.push_back({version, column, type, uses_, std::move(room)});
  return sets_.back().keys;
}

void SortKeyCache::rowsMoved(uint64_t versionBefore, const ListState& list,
                             const std::vector<int>& order) {
  const uint64_t version = list.textVersion();
  for (Set& s : sets_) {
    if (s.version != versionBefore || s.keys->rowCount() != order.size()) continue;
    std::vector<ColumnKeys::Span>& moved = spareRows_;
    moved.resize(order.size());
    for (size_t i = 0; i < order.size(); ++i)
      moved[i] = s.keys->rows[static_cast<size_t>(order[i])];
    s.keys->rows.swap(moved);
    s.version = version;
  }
}

}  // namespace qlx
