#include "index/table_pages.h"

#include <sqlite3.h>

#include <algorithm>

namespace qlx {

namespace {

// Pages read from the file at once: a walk whose leaves lie one after the
// other, as an index written front to back has them, reads them in runs.
constexpr uint32_t kRunPages = 64;
// As deep as SQLite itself follows a b-tree.
constexpr size_t kMaxDepth = 20;
constexpr unsigned char kInteriorTable = 5;
constexpr unsigned char kLeafTable = 13;

uint32_t be16(const unsigned char* p) { return (uint32_t{p[0]} << 8) | p[1]; }
uint32_t be32(const unsigned char* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

// A varint as SQLite writes it, read from p but no further than end: the
// bytes it took, 0 when it runs past end.
inline size_t varint(const unsigned char* p, const unsigned char* end, uint64_t& v) {
  // Most serial types and sizes take one byte or two.
  if (p < end && p[0] < 0x80) {
    v = p[0];
    return 1;
  }
  if (end - p >= 2 && p[1] < 0x80) {
    v = (uint64_t{p[0] & 0x7fU} << 7) | p[1];
    return 2;
  }
  v = 0;
  for (size_t i = 0; i < 9; ++i) {
    if (p + i >= end) return 0;
    if (i == 8) {
      v = (v << 8) | p[i];
      return 9;
    }
    v = (v << 7) | (p[i] & 0x7fU);
    if ((p[i] & 0x80U) == 0) return i + 1;
  }
  return 0;
}

// Where a b-tree page's header starts: page 1 begins with the file header.
uint32_t headerAt(uint32_t number) { return number == 1 ? 100 : 0; }

}  // namespace

int64_t StoredValue::integer() const {
  if (type == 8 || type == 9) return type == 9 ? 1 : 0;
  uint64_t v = 0;
  for (const char c : bytes) v = (v << 8) | static_cast<unsigned char>(c);
  // Big-endian two's complement of the value's width.
  const size_t bits = bytes.size() * 8;
  if (bits > 0 && bits < 64 && (v >> (bits - 1)) != 0) v |= ~uint64_t{0} << bits;
  return static_cast<int64_t>(v);
}

bool splitRecord(std::string_view payload, std::span<StoredValue> values) {
  const auto* p = reinterpret_cast<const unsigned char*>(payload.data());
  const unsigned char* end = p + payload.size();
  uint64_t headerSize = 0;
  size_t n = varint(p, end, headerSize);
  // SQLite's own limit on a record's header.
  if (n == 0 || headerSize < n || headerSize > payload.size() || headerSize > 98307) return false;
  const unsigned char* type = p + n;
  const unsigned char* typesEnd = p + headerSize;
  uint64_t at = headerSize;
  for (StoredValue& v : values) {
    if (type >= typesEnd) return false;
    n = varint(type, typesEnd, v.type);
    if (n == 0) return false;
    type += n;
    static constexpr uint8_t kWidth[12] = {0, 1, 2, 3, 4, 6, 8, 8, 0, 0, 0, 0};
    if (v.type == 10 || v.type == 11) return false;
    const uint64_t size = v.type >= 12 ? (v.type - 12) / 2 : kWidth[v.type];
    if (size > payload.size() - at) return false;
    v.bytes = payload.substr(static_cast<size_t>(at), static_cast<size_t>(size));
    at += size;
  }
  // The values fill the payload to its end, as SQLite requires of a
  // record read whole.
  return type == typesEnd && at == payload.size();
}

bool TablePages::cellCountSound(uint32_t number, uint32_t cells) const {
  // As SQLite takes a page: no more cells than fit, and none but the root
  // without any.
  return cells <= (pageSize_ - 8) / 6 && (cells > 0 || number == root_);
}

TablePages::TablePages(sqlite3_file* file, uint32_t pageSize, uint32_t reservedBytes,
                       uint32_t pageCount)
    : file_(file),
      pageSize_(pageSize),
      usable_(pageSize > reservedBytes ? pageSize - reservedBytes : 0),
      pageCount_(pageCount) {}

const unsigned char* TablePages::page(uint32_t number) {
  if (number < 1 || number > pageCount_) return nullptr;
  if (number >= runFirst_ && number - runFirst_ < runPages_)
    return run_.data() + static_cast<size_t>(number - runFirst_) * pageSize_;
  const uint32_t pages = std::min(kRunPages, pageCount_ - number + 1);
  run_.resize(static_cast<size_t>(kRunPages) * pageSize_);
  runPages_ = 0;
  // A file shorter than its pages counts as unreadable here.
  if (file_->pMethods->xRead(file_, run_.data(), static_cast<int>(pages * pageSize_),
                             static_cast<sqlite3_int64>(number - 1) * pageSize_) != SQLITE_OK)
    return nullptr;
  runFirst_ = number;
  runPages_ = pages;
  return run_.data();
}

bool TablePages::assemble(const unsigned char* local, uint32_t localSize, uint32_t overflow,
                          uint64_t size) {
  payload_.assign(reinterpret_cast<const char*>(local), localSize);
  uint64_t left = size - localSize;
  const uint32_t each = usable_ - 4;
  while (left > 0) {
    const unsigned char* p = page(overflow);
    if (!p || overflow < 2 || ++pagesSeen_ > pageCount_) return false;
    const auto take = static_cast<uint32_t>(std::min<uint64_t>(left, each));
    payload_.append(reinterpret_cast<const char*>(p + 4), take);
    left -= take;
    overflow = be32(p);
  }
  return true;
}

bool TablePages::leaf(uint32_t number, const std::function<bool(int64_t, std::string_view)>& row) {
  const uint32_t h = headerAt(number);
  const unsigned char* p = page(number);
  if (!p) return false;
  const uint32_t cells = be16(p + h + 3);
  const uint32_t firstCell = h + 8 + 2 * cells;
  if (firstCell > usable_ || !cellCountSound(number, cells)) return false;
  // The largest payload kept whole on a leaf, and the least part of a
  // larger one kept on it.
  const uint32_t maxLocal = usable_ - 35;
  const uint32_t minLocal = (usable_ - 12) * 32 / 255 - 23;
  for (uint32_t i = 0; i < cells; ++i) {
    p = page(number);  // an overflow chain may have read other pages meanwhile
    if (!p) return false;
    const uint32_t at = be16(p + h + 8 + size_t{2} * i);
    if (at < firstCell || at >= usable_) return false;
    const unsigned char* end = p + usable_;
    const unsigned char* q = p + at;
    uint64_t size = 0, key = 0;
    size_t n = varint(q, end, size);
    // SQLite reads a payload's size into 32 bits, seven bits from each
    // byte, a ninth byte's too: a size it would read otherwise is left
    // to it.
    if (n == 0 || n > 8 || size > UINT32_MAX) return false;
    q += n;
    n = varint(q, end, key);
    if (n == 0) return false;
    q += n;
    const auto rowid = static_cast<int64_t>(key);
    if (anyRow_ && rowid <= lastRowid_) return false;
    anyRow_ = true;
    lastRowid_ = rowid;
    std::string_view payload;
    if (size <= maxLocal) {
      if (static_cast<uint64_t>(end - q) < size) return false;
      payload = std::string_view(reinterpret_cast<const char*>(q), static_cast<size_t>(size));
    } else {
      const uint64_t rest = minLocal + (size - minLocal) % (usable_ - 4);
      const auto local = static_cast<uint32_t>(rest <= maxLocal ? rest : minLocal);
      if (end - q < static_cast<ptrdiff_t>(local) + 4) return false;
      if (!assemble(q, local, be32(q + local), size)) return false;
      payload = payload_;
    }
    if (!row(rowid, payload)) return false;
  }
  return true;
}

bool TablePages::walk(uint32_t root, const std::function<bool(int64_t, std::string_view)>& row) {
  if (usable_ < 480 || pageSize_ < 512) return false;
  // The interior pages on the way down, each kept whole while its children
  // are read.
  struct Level {
    std::vector<unsigned char> bytes;
    uint32_t header;
    uint32_t cells;
    uint32_t next;  // the child to read next; cells for the right-most one
  };
  std::vector<Level> path;
  root_ = root;
  uint32_t number = root;
  for (;;) {
    const unsigned char* p = page(number);
    if (!p || ++pagesSeen_ > pageCount_) return false;
    const uint32_t h = headerAt(number);
    if (p[h] == kLeafTable) {
      if (!leaf(number, row)) return false;
    } else if (p[h] == kInteriorTable) {
      const uint32_t cells = be16(p + h + 3);
      if (path.size() + 1 >= kMaxDepth || h + 12 + 2 * cells > usable_ ||
          !cellCountSound(number, cells) || cells == 0)
        return false;
      path.push_back(Level{std::vector<unsigned char>(p, p + pageSize_), h, cells, 0});
    } else {
      return false;
    }
    // The next child of the deepest interior page that has one left.
    for (;;) {
      if (path.empty()) return true;
      Level& level = path.back();
      const unsigned char* b = level.bytes.data();
      if (level.next < level.cells) {
        const uint32_t at = be16(b + level.header + 12 + size_t{2} * level.next);
        if (at < level.header + 12 + 2 * level.cells || at + 4 > usable_) return false;
        number = be32(b + at);
        ++level.next;
        break;
      }
      if (level.next == level.cells) {
        number = be32(b + level.header + 8);
        ++level.next;
        break;
      }
      path.pop_back();
    }
  }
}

}  // namespace qlx
