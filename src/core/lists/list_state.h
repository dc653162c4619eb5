#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/large_memory.h"

namespace qlx {

// The rows of a window's list as plain state: cell texts (GBK), the check
// mark and the highlight of every row. The window renders it; operations in
// the core change it. Changes are collected until the window takes them, so
// a batch of 50,000 appends reaches the view as one insertion.
//
// A row's texts lie together in one block of a few large chunks that the
// list owns: a list of 50,000 rows is a few dozen allocations, not a
// million. A changed row gets a new block and its old one is left behind
// until the leftovers outweigh the rows, when the rows move to new chunks.
// A cell's text is a view into its row's block: it holds until the list is
// next changed.
class ListState {
 public:
  struct Changes {
    bool reset = false;   // rows were removed or reordered
    int firstDirty = -1;  // rows whose cells or marks changed, inclusive
    int lastDirty = -1;
    bool highlights = false;  // highlights changed
    bool header = false;      // header images changed
    bool any() const { return reset || firstDirty >= 0 || highlights || header; }
  };

  explicit ListState(int columns) : columns_(columns) {}
  // A copy is a list of its own: handles to the original never reach it.
  ListState(const ListState& other);
  ListState& operator=(const ListState& other);
  ~ListState() = default;

  int columnCount() const { return columns_; }
  int rowCount() const { return static_cast<int>(rows_.size()); }
  bool validRow(int r) const { return r >= 0 && r < rowCount(); }

  // The text of a cell; empty for a cell outside the list.
  std::string_view cell(int row, int column) const;
  void setCell(int row, int column, std::string_view text);
  // Asks the memory for a row's texts ahead of a walk that reads them.
  void prefetchRow(int row) const {
    if (validRow(row)) __builtin_prefetch(rows_[static_cast<size_t>(row)].block);
  }
  // Appends a row of empty cells and returns its index.
  int appendRow();
  // Appends a row with the given cells (missing ones empty, extra ones
  // dropped).
  int appendRow(std::span<const std::string_view> cells);
  int appendRow(const std::vector<std::string>& cells);
  void reserve(int rows) { rows_.reserve(static_cast<size_t>(rows)); }
  void clear();

  bool marked(int row) const { return validRow(row) && rows_[static_cast<size_t>(row)].marked; }
  void setMarked(int row, bool on);
  void setAllMarked(bool on);

  bool highlighted(int row) const {
    return validRow(row) && rows_[static_cast<size_t>(row)].highlighted;
  }
  void setHighlighted(int row, bool on);
  // The view's own selection taken into the state: nothing to render back.
  void setHighlightedFromView(int row, bool on) {
    if (validRow(row)) rows_[static_cast<size_t>(row)].highlighted = on;
  }
  void clearHighlights();
  int highlightedCount() const;
  std::vector<int> highlightedRows() const;

  // Removes every row that is not marked; the others keep their order,
  // marks and highlights.
  void keepMarkedRows();
  // Removes the rows from `first` to the end.
  void removeRowsFrom(int first);

  // Moves the rows into a new order: newOrder[i] is the old index of row i.
  void reorder(const std::vector<int>& newOrder);

  // The row whose column 0 shows record number n; -1 when none does. A list
  // in record order answers at once; after a sort the rows are looked up
  // in a map that is rebuilt after the rows were reordered or changed.
  int rowOfRecord(long long n) const;

  // Header images: per column -1 (none), 0 (arrow up) or 1 (arrow down),
  // shown only while the header has its images.
  int headerImage(int column) const;
  void setHeaderImage(int column, int image);
  bool headerImagesShown() const { return headerImagesShown_; }
  void setHeaderImagesShown(bool on);

  // A number for the list's texts as they stand: it changes whenever a cell
  // is set, rows come or go or move, and no other list (a copy included)
  // ever shows it. Marks, highlights and header images leave it alone.
  // Whatever was made from the texts (sort keys) is good while it holds.
  uint64_t textVersion() const;

  // A handle that can tell whether this list still exists.
  std::weak_ptr<ListState* const> handle() const { return self_; }

  // What changed since the last call.
  Changes takeChanges();
  const Changes& pendingChanges() const { return changes_; }

 private:
  // A row's block: the end of each cell's text (uint32_t, counted from
  // the first text byte), then the texts one after the other. A row of
  // empty cells has no block.
  struct Row {
    const char* block = nullptr;
    bool marked = false;
    bool highlighted = false;
  };
  // Chunks handed out front to back, each twice as large as the one
  // before up to a limit; blocks are never freed alone.
  class Chunks {
   public:
    char* take(size_t bytes);
    size_t handedOut() const { return handedOut_; }

   private:
    std::vector<LargeMemory> chunks_;
    size_t nextSize_ = 0;
    char* free_ = nullptr;
    size_t left_ = 0;
    size_t handedOut_ = 0;
  };

  size_t blockSize(const char* block) const;
  // A new block of the given cells; null when every cell is empty.
  const char* makeBlock(std::span<const std::string_view> cells);
  void dropBlock(const char* block) { liveBytes_ -= blockSize(block); }
  // Moves every row to new chunks when the old blocks outweigh the rows.
  void compactIfWasteful();
  void repack();
  void touch(int row);
  void textsChanged() { versionStale_ = true; }

  int columns_;
  std::vector<Row> rows_;
  Chunks chunks_;
  size_t liveBytes_ = 0;  // the blocks of the rows
  Changes changes_;
  std::vector<int> headerImages_;
  bool headerImagesShown_ = false;
  mutable std::unordered_map<long long, int> recordRows_;
  mutable bool recordRowsValid_ = false;
  mutable uint64_t version_ = 0;
  mutable bool versionStale_ = true;
  std::shared_ptr<ListState* const> self_ = std::make_shared<ListState* const>(this);
};

}  // namespace qlx
