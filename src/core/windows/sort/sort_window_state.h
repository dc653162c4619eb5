#pragma once

#include <array>
#include <string>
#include <vector>

#include "lists/list_sort.h"
#include "lists/list_state.h"

namespace qlx {

// The multi-column sort window as plain state: its key table (column
// number, "升序"/"降序", "文本型"/"数值型"/"日期型" per row) and the in-place
// editor of one cell. The list it sorts is the sort state's target.
struct SortWindowState {
  using Row = std::array<std::string, 3>;
  std::vector<Row> rows;

  // The in-place editor (组合框1): its choices, its text, where it edits.
  bool editorVisible = false;
  std::vector<std::string> choices;
  std::string editorText;
  int editRow = -1;
  int editColumn = -1;

  bool closed = false;  // the window is to be destroyed
};

// Opening the window from a list: that list becomes the target and its
// header arrows disappear until its next column sort.
void openSortWindow(SortState& sort, ListState& list);

// A double-click on cell (row, column) of the key table, or its getting the
// focus (row -1: no cell). A hit cell gets the editor with the column's
// choices and the cell's text chosen; in every case the table grows by one
// empty row while it has fewer rows than the target list has columns.
void editSortCell(SortWindowState& window, const SortState& sort, int row, int column);

// The editor lost the focus or Enter was released in it: its text goes into
// the cell it edits and it is hidden.
void commitSortCell(SortWindowState& window);

// The keys the table holds, top to bottom. A row whose column number is
// empty or names no column of a list of `columns` columns is left out; an
// empty direction is descending and any type other than text or number is
// a date.
std::vector<SortKey> sortKeysFromTable(const std::vector<SortWindowState::Row>& rows, int columns);

// "开始排序": sorts the target list by the keys, when it still exists, and
// closes the window.
void runMultiSort(SortWindowState& window, SortState& sort);

}  // namespace qlx
