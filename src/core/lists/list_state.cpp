#include "lists/list_state.h"

#include <algorithm>
#include <atomic>

namespace qlx {

namespace {
// The record number a column-0 text shows: its leading decimal number.
long long recordNumber(const std::string& t) {
  size_t i = 0;
  while (i < t.size() && t[i] == ' ') ++i;
  bool negative = false;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) negative = t[i++] == '-';
  long long v = 0;
  for (; i < t.size() && t[i] >= '0' && t[i] <= '9' && v < 100000000000LL; ++i)
    v = v * 10 + (t[i] - '0');
  return negative ? -v : v;
}
}  // namespace

ListState::ListState(const ListState& other)
    : columns_(other.columns_),
      rows_(other.rows_),
      changes_(other.changes_),
      headerImages_(other.headerImages_),
      headerImagesShown_(other.headerImagesShown_) {}

ListState& ListState::operator=(const ListState& other) {
  if (this == &other) return *this;
  columns_ = other.columns_;
  rows_ = other.rows_;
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
    version_ = last.fetch_add(1, std::memory_order_relaxed) + 1;
    versionStale_ = false;
  }
  return version_;
}

int ListState::rowOfRecord(long long n) const {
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

const std::string& ListState::cell(int row, int column) const {
  static const std::string kEmpty;
  if (!validRow(row) || column < 0 || column >= columns_) return kEmpty;
  return rows_[static_cast<size_t>(row)].cells[static_cast<size_t>(column)];
}

void ListState::touch(int row) {
  if (changes_.firstDirty < 0 || row < changes_.firstDirty) changes_.firstDirty = row;
  if (row > changes_.lastDirty) changes_.lastDirty = row;
}

void ListState::setCell(int row, int column, std::string text) {
  if (!validRow(row) || column < 0 || column >= columns_) return;
  rows_[static_cast<size_t>(row)].cells[static_cast<size_t>(column)] = std::move(text);
  if (column == 0) recordRowsValid_ = false;
  textsChanged();
  touch(row);
}

int ListState::appendRow() { return appendRow({}); }

int ListState::appendRow(std::vector<std::string> cells) {
  cells.resize(static_cast<size_t>(columns_));
  rows_.push_back(Row{std::move(cells), false, false});
  recordRowsValid_ = false;
  textsChanged();
  return rowCount() - 1;
}

void ListState::clear() {
  rows_.clear();
  recordRowsValid_ = false;
  textsChanged();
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
  if (newOrder.size() != n) return;
  // Only a true reordering: every row once.
  std::vector<bool> placed(n, false);
  for (int old : newOrder) {
    if (old < 0 || static_cast<size_t>(old) >= n || placed[static_cast<size_t>(old)]) return;
    placed[static_cast<size_t>(old)] = true;
  }
  // In place, one cycle of the order after the other: no second row table.
  std::vector<bool> done(n, false);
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
  if (kept == rows_.end()) return;
  rows_.erase(kept, rows_.end());
  recordRowsValid_ = false;
  textsChanged();
  changes_.reset = true;
}

void ListState::removeRowsFrom(int first) {
  if (first < 0 || first >= rowCount()) return;
  rows_.erase(rows_.begin() + first, rows_.end());
  recordRowsValid_ = false;
  changes_.reset = true;
  textsChanged();
}

ListState::Changes ListState::takeChanges() {
  Changes c = changes_;
  changes_ = Changes{};
  return c;
}

}  // namespace qlx
