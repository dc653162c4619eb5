/*
 * Keeps a list's rows and records what changed in them until takeChanges hands that record over
 * and starts a fresh one. Edits to cells and marks widen a dirty range of row indices through
 * touch. Highlight edits only set a flag. clear and reorder set reset, because old row indices no
 * longer match. Setters given a row or column outside the list do nothing.
 */
#include "app/list_state.h"

#include <algorithm>

namespace qlx {

// Out of range gives a static empty string, so the returned reference stays valid.
const std::string& ListState::cell(int row, int column) const {
  static const std::string kEmpty;
  if (!validRow(row) || column < 0 || column >= columns_) return kEmpty;
  return rows_[static_cast<size_t>(row)].cells[static_cast<size_t>(column)];
}

// firstDirty -1 means the range is empty. For example, touching 7 and then 3 gives the range 3..7.
void ListState::touch(int row) {
  if (changes_.firstDirty < 0 || row < changes_.firstDirty) changes_.firstDirty = row;
  if (row > changes_.lastDirty) changes_.lastDirty = row;
}

void ListState::setCell(int row, int column, std::string text) {
  if (!validRow(row) || column < 0 || column >= columns_) return;
  rows_[static_cast<size_t>(row)].cells[static_cast<size_t>(column)] = std::move(text);
  touch(row);
}

int ListState::appendRow() { return appendRow({}); }

// Extra cells are dropped and missing ones become empty. Appends are not touched, so they never
// show as dirty.
int ListState::appendRow(std::vector<std::string> cells) {
  cells.resize(static_cast<size_t>(columns_));
  rows_.push_back(Row{std::move(cells), false, false});
  return rowCount() - 1;
}

// Pending changes are dropped too, since their indices name rows that are gone.
void ListState::clear() {
  rows_.clear();
  changes_ = Changes{};
  changes_.reset = true;
}

void ListState::setMarked(int row, bool on) {
  if (!validRow(row)) return;
  auto& r = rows_[static_cast<size_t>(row)];
  // An unchanged mark adds nothing, so setAllMarked records only the rows that flipped.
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

// Only the size is checked. Each entry is taken as an old index, so {2,0,1} puts old row 2 first.
void ListState::reorder(const std::vector<int>& newOrder) {
  if (newOrder.size() != rows_.size()) return;
  std::vector<Row> moved;
  moved.reserve(rows_.size());
  for (int old : newOrder) moved.push_back(std::move(rows_[static_cast<size_t>(old)]));
  rows_ = std::move(moved);
  changes_.reset = true;
}

// Returns the collected changes and starts an empty record.
ListState::Changes ListState::takeChanges() {
  Changes c = changes_;
  changes_ = Changes{};
  return c;
}

}  // namespace qlx
