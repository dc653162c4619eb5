#pragma once

#include <string>
#include <vector>

namespace qlx {

// The rows of a window's list as plain state: cell texts (GBK), the check
// mark and the highlight of every row. The window renders it; operations in
// the core change it. Changes are collected until the window takes them, so
// a batch of 50,000 appends reaches the view as one insertion.
class ListState {
 public:
  struct Changes {
    bool reset = false;   // rows were removed or reordered
    int firstDirty = -1;  // rows whose cells or marks changed, inclusive
    int lastDirty = -1;
    bool highlights = false;  // highlights changed
    bool any() const { return reset || firstDirty >= 0 || highlights; }
  };

  explicit ListState(int columns) : columns_(columns) {}

  int columnCount() const { return columns_; }
  int rowCount() const { return static_cast<int>(rows_.size()); }
  bool validRow(int r) const { return r >= 0 && r < rowCount(); }

  // The text of a cell; empty for a cell outside the list.
  const std::string& cell(int row, int column) const;
  void setCell(int row, int column, std::string text);
  // Appends a row of empty cells and returns its index.
  int appendRow();
  // Appends a row with the given cells (missing ones empty).
  int appendRow(std::vector<std::string> cells);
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

  // Moves the rows into a new order: newOrder[i] is the old index of row i.
  void reorder(const std::vector<int>& newOrder);

  // What changed since the last call.
  Changes takeChanges();
  const Changes& pendingChanges() const { return changes_; }

 private:
  struct Row {
    std::vector<std::string> cells;
    bool marked = false;
    bool highlighted = false;
  };
  void touch(int row);

  int columns_;
  std::vector<Row> rows_;
  Changes changes_;
};

}  // namespace qlx
