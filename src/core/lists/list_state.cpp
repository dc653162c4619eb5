/*
 * Keeps each row's cell texts in one packed block carved from chunks that the list owns, plus the
 * row's mark and highlight flags. An edit builds a new block and only subtracts the old one from
 * liveBytes_; the old bytes stay in their chunk until compactIfWasteful finds too many of them and
 * repack copies the live blocks into fresh chunks. Every change to the texts marks the text
 * version stale and clears recordRowsValid_, so textVersion and rowOfRecord rebuild their results
 * lazily on their next call. Dirty rows, reordering and header or highlight changes gather in
 * changes_ until the window calls takeChanges.
 */
#include "lists/list_state.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace qlx {

namespace {
// A short list takes little; a 50,000-row index fits in a few dozen
// chunks of the largest size.
constexpr size_t kFirstChunkBytes = size_t{64} << 10;
// Chunk sizes double from 64 KiB up to this cap: 64K, 128K, 256K, 512K, 1M, 2M, then 4 MiB each.
constexpr size_t kChunkBytes = size_t{4} << 20;
constexpr size_t kEndBytes = sizeof(uint32_t);

// Rounds up to a multiple of four so every block, and the uint32_t ends at its head, starts on a
// four-byte boundary; 13 becomes 16.
constexpr size_t aligned(size_t bytes) { return (bytes + kEndBytes - 1) & ~(kEndBytes - 1); }

uint32_t endOf(const char* block, int column) {
  uint32_t end = 0;
  // memcpy reads the stored end without requiring the pointer to be aligned for uint32_t.
  std::memcpy(&end, block + kEndBytes * static_cast<size_t>(column), kEndBytes);
  return end;
}

// The record number a column-0 text shows: its leading decimal number.
long long recordNumber(std::string_view t) {
  size_t i = 0;
  while (i < t.size() && t[i] == ' ') ++i;
  bool negative = false;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) negative = t[i++] == '-';
  long long v = 0;
  // Digits stop being read once v reaches 1e11, which keeps v far from overflow; " 12ab" gives 12,
  // "-3" gives -3, and a text with no digits gives 0.
  for (; i < t.size() && t[i] >= '0' && t[i] <= '9' && v < 100000000000LL; ++i)
    v = v * 10 + (t[i] - '0');
  return negative ? -v : v;
}
}  // namespace

char* ListState::Chunks::take(size_t bytes) {
  bytes = aligned(bytes);
  // handedOut_ counts aligned requests, including oversized blocks; the unused tail of an
  // abandoned chunk is not counted.
  handedOut_ += bytes;
  if (nextSize_ == 0) nextSize_ = kFirstChunkBytes;
  // A block larger than a chunk gets one of its own; the chunk being
  // handed out goes on.
  if (bytes > nextSize_) {
    chunks_.emplace_back(bytes);
    return chunks_.back().data();
  }
  // A block that does not fit in the rest of the current chunk starts a new chunk, and that rest
  // is never used.
  if (bytes > left_) {
    chunks_.emplace_back(nextSize_);
    free_ = chunks_.back().data();
    left_ = nextSize_;
    nextSize_ = std::min(nextSize_ * 2, kChunkBytes);
  }
  char* p = free_;
  free_ += bytes;
  left_ -= bytes;
  return p;
}

size_t ListState::blockSize(const char* block) const {
  if (!block) return 0;
  // The last column's end is the row's total text length. For example, 3 columns with texts of 2,
  // 0 and 5 bytes store the ends 2, 2 and 7, so the size is 12 + 7 = 19, aligned to 20. A null
  // block has size 0, so dropBlock(nullptr) changes nothing.
  return aligned(kEndBytes * static_cast<size_t>(columns_) + endOf(block, columns_ - 1));
}

const char* ListState::makeBlock(std::span<const std::string_view> cells) {
  const size_t n = std::min(cells.size(), static_cast<size_t>(std::max(columns_, 0)));
  size_t text = 0;
  for (size_t c = 0; c < n; ++c) text += cells[c].size();
  // A row whose cells are all empty gets no block and takes no bytes.
  if (text == 0) return nullptr;
  const size_t head = kEndBytes * static_cast<size_t>(columns_);
  char* block = chunks_.take(head + text);
  uint32_t end = 0;
  for (size_t c = 0; c < static_cast<size_t>(columns_); ++c) {
    if (c < n && !cells[c].empty()) {
      std::memcpy(block + head + end, cells[c].data(), cells[c].size());
      end += static_cast<uint32_t>(cells[c].size());
    }
    // Every column stores an end, empty ones included, so cell can always take the start of column
    // c from the end of column c - 1.
    std::memcpy(block + kEndBytes * c, &end, kEndBytes);
  }
  liveBytes_ += blockSize(block);
  return block;
}

void ListState::repack() {
  Chunks fresh;
  for (Row& r : rows_) {
    if (!r.block) continue;
    const size_t size = blockSize(r.block);
    // Blocks are copied byte for byte, so liveBytes_ stays the same. Moving fresh into chunks_
    // frees the old chunks, and any cell view taken earlier then dangles.
    char* block = fresh.take(size);
    std::memcpy(block, r.block, size);
    r.block = block;
  }
  chunks_ = std::move(fresh);
}

void ListState::compactIfWasteful() {
  // With 10 MiB of live blocks, this repacks once more than 36 MiB has been handed out.
  if (chunks_.handedOut() > 2 * liveBytes_ + 4 * kChunkBytes) repack();
}

ListState::ListState(const ListState& other)
    : columns_(other.columns_),
      rows_(other.rows_),
      liveBytes_(other.liveBytes_),
      changes_(other.changes_),
      headerImages_(other.headerImages_),
      headerImagesShown_(other.headerImagesShown_) {
  // The copied rows still point into other's chunks; repack gives this list blocks of its own.
  // self_ is not copied, so the copy's handle refers to the copy.
  repack();
}

ListState& ListState::operator=(const ListState& other) {
  if (this == &other) return *this;
  columns_ = other.columns_;
  rows_ = other.rows_;
  liveBytes_ = other.liveBytes_;
  repack();
  changes_ = other.changes_;
  changes_.reset = true;
  headerImages_ = other.headerImages_;
  headerImagesShown_ = other.headerImagesShown_;
  recordRowsValid_ = false;
  textsChanged();
  return *this;
}

uint64_t ListState::textVersion() const {
  // Numbers are handed out program-wide, so two lists never share one.
  static std::atomic<uint64_t> last{0};
  if (versionStale_) {
    // Relaxed ordering is enough because only uniqueness is needed. A number is drawn only when
    // the version is read after a change, so many edits in a row cost a single number.
    version_ = last.fetch_add(1, std::memory_order_relaxed) + 1;
    versionStale_ = false;
  }
  return version_;
}

int ListState::rowOfRecord(long long n) const {
  // Fast path: a list still in record order shows n on row n - 1, and no map is needed.
  if (n >= 1 && n <= rowCount() && recordNumber(cell(static_cast<int>(n - 1), 0)) == n)
    return static_cast<int>(n - 1);
  if (!recordRowsValid_) {
    recordRows_.clear();
    recordRows_.reserve(rows_.size());
    // The first row showing a number wins.
    for (int r = rowCount() - 1; r >= 0; --r) recordRows_[recordNumber(cell(r, 0))] = r;
    recordRowsValid_ = true;
  }
  const auto it = recordRows_.find(n);
  return it == recordRows_.end() ? -1 : it->second;
}

int ListState::headerImage(int column) const {
  if (column < 0 || column >= static_cast<int>(headerImages_.size())) return -1;
  return headerImages_[static_cast<size_t>(column)];
}

void ListState::setHeaderImage(int column, int image) {
  if (column < 0 || column >= columns_) return;
  // headerImages_ can be shorter than the column count until the first image is set; the missing
  // columns read as -1.
  if (headerImages_.size() < static_cast<size_t>(columns_))
    headerImages_.resize(static_cast<size_t>(columns_), -1);
  if (headerImages_[static_cast<size_t>(column)] == image) return;
  headerImages_[static_cast<size_t>(column)] = image;
  changes_.header = true;
}

void ListState::setHeaderImagesShown(bool on) {
  if (headerImagesShown_ == on) return;
  headerImagesShown_ = on;
  changes_.header = true;
}

std::string_view ListState::cell(int row, int column) const {
  if (!validRow(row) || column < 0 || column >= columns_) return {};
  const char* block = rows_[static_cast<size_t>(row)].block;
  if (!block) return {};
  // Using the example above, column 2 starts at end 2 and ends at 7, giving a 5-byte view after
  // the 12-byte head.
  const uint32_t start = column > 0 ? endOf(block, column - 1) : 0;
  return {block + kEndBytes * static_cast<size_t>(columns_) + start, endOf(block, column) - start};
}

void ListState::touch(int row) {
  if (changes_.firstDirty < 0 || row < changes_.firstDirty) changes_.firstDirty = row;
  if (row > changes_.lastDirty) changes_.lastDirty = row;
}

void ListState::setCell(int row, int column, std::string_view text) {
  if (!validRow(row) || column < 0 || column >= columns_) return;
  std::vector<std::string_view> cells(static_cast<size_t>(columns_));
  // These views point into the old block, which makeBlock copies from before dropBlock runs.
  for (int c = 0; c < columns_; ++c) cells[static_cast<size_t>(c)] = cell(row, c);
  cells[static_cast<size_t>(column)] = text;
  // The old block stays where it is until the next repack, so the new one
  // may be made of it (and text may lie in this list).
  Row& r = rows_[static_cast<size_t>(row)];
  const char* old = r.block;
  r.block = makeBlock(cells);
  dropBlock(old);
  if (column == 0) recordRowsValid_ = false;
  textsChanged();
  touch(row);
  // Compaction has to come last, because repack frees the chunks that text or the old views may
  // still point into.
  compactIfWasteful();
}

int ListState::appendRow() {
  rows_.push_back(Row{});
  recordRowsValid_ = false;
  textsChanged();
  return rowCount() - 1;
}

int ListState::appendRow(std::span<const std::string_view> cells) {
  rows_.push_back(Row{makeBlock(cells), false, false});
  recordRowsValid_ = false;
  textsChanged();
  return rowCount() - 1;
}

int ListState::appendRow(const std::vector<std::string>& cells) {
  const std::vector<std::string_view> views(cells.begin(), cells.end());
  return appendRow(views);
}

void ListState::clear() {
  rows_.clear();
  chunks_ = Chunks{};
  liveBytes_ = 0;
  recordRowsValid_ = false;
  textsChanged();
  // A header change that is still pending survives the clear; every other pending change is
  // replaced by reset.
  const bool header = changes_.header;
  changes_ = Changes{};
  changes_.header = header;
  changes_.reset = true;
}

void ListState::setMarked(int row, bool on) {
  if (!validRow(row)) return;
  auto& r = rows_[static_cast<size_t>(row)];
  if (r.marked == on) return;
  r.marked = on;
  touch(row);
}

void ListState::setAllMarked(bool on) {
  for (int r = 0; r < rowCount(); ++r) setMarked(r, on);
}

void ListState::setHighlighted(int row, bool on) {
  if (!validRow(row)) return;
  auto& r = rows_[static_cast<size_t>(row)];
  if (r.highlighted == on) return;
  r.highlighted = on;
  changes_.highlights = true;
}

void ListState::clearHighlights() {
  for (auto& r : rows_) {
    if (r.highlighted) {
      r.highlighted = false;
      changes_.highlights = true;
    }
  }
}

int ListState::highlightedCount() const {
  return static_cast<int>(
      std::count_if(rows_.begin(), rows_.end(), [](const Row& r) { return r.highlighted; }));
}

std::vector<int> ListState::highlightedRows() const {
  std::vector<int> out;
  for (int r = 0; r < rowCount(); ++r)
    if (rows_[static_cast<size_t>(r)].highlighted) out.push_back(r);
  return out;
}

void ListState::reorder(const std::vector<int>& newOrder) {
  const size_t n = rows_.size();
  // A wrong-sized order or anything that is not a permutation leaves the rows untouched.
  if (newOrder.size() != n) return;
  // Only a true reordering: every row once.
  std::vector<bool> placed(n, false);
  for (int old : newOrder) {
    if (old < 0 || static_cast<size_t>(old) >= n || placed[static_cast<size_t>(old)]) return;
    placed[static_cast<size_t>(old)] = true;
  }
  // In place, one cycle of the order after the other: no second row table.
  std::vector<bool> done(n, false);
  // Follows each cycle of the permutation. For newOrder {2,0,1}: rows[0] takes old 2, rows[2]
  // takes old 1, and when the cycle returns to the start, rows[1] takes the saved old 0.
  for (size_t start = 0; start < n; ++start) {
    if (done[start]) continue;
    Row first = std::move(rows_[start]);
    size_t at = start;
    for (;;) {
      done[at] = true;
      const auto from = static_cast<size_t>(newOrder[at]);
      if (from == start) {
        rows_[at] = std::move(first);
        break;
      }
      rows_[at] = std::move(rows_[from]);
      at = from;
    }
  }
  recordRowsValid_ = false;
  textsChanged();
  changes_.reset = true;
}

void ListState::keepMarkedRows() {
  const auto kept =
      std::remove_if(rows_.begin(), rows_.end(), [](const Row& r) { return !r.marked; });
  // When every row is marked, nothing changes and no flag is raised.
  if (kept == rows_.end()) return;
  // The kept rows now come first; the blocks of the others are left behind.
  size_t keptBytes = 0;
  // remove_if leaves the tail rows in an unspecified state, so liveBytes_ is summed again from the
  // kept rows instead of dropping the removed blocks one by one.
  for (auto it = rows_.begin(); it != kept; ++it) keptBytes += blockSize(it->block);
  liveBytes_ = keptBytes;
  rows_.erase(kept, rows_.end());
  compactIfWasteful();
  recordRowsValid_ = false;
  textsChanged();
  changes_.reset = true;
}

void ListState::removeRowsFrom(int first) {
  if (first < 0 || first >= rowCount()) return;
  for (auto it = rows_.begin() + first; it != rows_.end(); ++it) dropBlock(it->block);
  rows_.erase(rows_.begin() + first, rows_.end());
  compactIfWasteful();
  recordRowsValid_ = false;
  changes_.reset = true;
  textsChanged();
}

ListState::Changes ListState::takeChanges() {
  Changes c = changes_;
  // After each call the next one reports only what changed since then.
  changes_ = Changes{};
  return c;
}

}  // namespace qlx
