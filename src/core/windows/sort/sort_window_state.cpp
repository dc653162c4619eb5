/*
 * Keeps the multi-column sort window's key table as plain state. A double-click or focus opens the
 * one-cell editor with that column's choices, and a commit writes the editor's text back to the
 * cell. 开始排序 turns the rows into sort keys for the sort state's target list. editRow and
 * editColumn persist between editSortCell and commitSortCell, so a commit lands in the cell last
 * opened.
 */
#include "windows/sort/sort_window_state.h"

#include "platform/codepage.h"

namespace qlx {

namespace {
const std::string& ascendingText() {
  static const std::string t = gbk("升序");
  return t;
}
}  // namespace

void openSortWindow(SortState& sort, ListState& list) {
  sort.setTarget(list);
  list.setHeaderImagesShown(false);
}

void editSortCell(SortWindowState& w, const SortState& sort, int row, int column) {
  static const std::string kDescending = gbk("降序"), kText = gbk("文本型"),
                           kNumber = gbk("数值型"), kDate = gbk("日期型");
  const ListState* target = sort.target();
  const int targetColumns = target ? target->columnCount() : 0;
  if (row >= 0 && row < static_cast<int>(w.rows.size()) && column >= 0 && column < 3) {
    w.editRow = row;
    w.editColumn = column;
    w.choices.clear();
    if (column == 0) {
      // Column numbers are offered 1-based, one per target column. With no target the choices are
      // empty and the editor text becomes empty.
      for (int c = 1; c <= targetColumns; ++c) w.choices.push_back(std::to_string(c));
    } else if (column == 1) {
      w.choices = {ascendingText(), kDescending};
    } else {
      w.choices = {kText, kNumber, kDate};
    }
    const std::string& current = w.rows[static_cast<size_t>(row)][static_cast<size_t>(column)];
    // Falls back to the first choice, so an empty new row shows "1", 升序 or 文本型.
    w.editorText = w.choices.empty() ? std::string() : w.choices.front();
    for (const std::string& c : w.choices)
      if (c == current) w.editorText = c;
    w.editorVisible = true;
  }
  // This also runs for row -1, adding at most one row per event: a 5-column list reaches 5 rows
  // after five events.
  if (static_cast<int>(w.rows.size()) < targetColumns) w.rows.emplace_back();
}

void commitSortCell(SortWindowState& w) {
  if (w.editRow >= 0 && w.editRow < static_cast<int>(w.rows.size()) && w.editColumn >= 0 &&
      w.editColumn < 3)
    w.rows[static_cast<size_t>(w.editRow)][static_cast<size_t>(w.editColumn)] = w.editorText;
  w.editorVisible = false;
}

std::vector<SortKey> sortKeysFromTable(const std::vector<SortWindowState::Row>& rows, int columns) {
  static const std::string kText = gbk("文本型"), kNumber = gbk("数值型");
  std::vector<SortKey> keys;
  for (const auto& row : rows) {
    if (row[0].empty()) continue;
    const int64_t number = integerKey(row[0]);
    // A cell of "3" gives column index 2.
    if (number < 1 || number > columns) continue;
    SortKey key;
    key.column = static_cast<int>(number - 1);
    key.ascending = row[1] == ascendingText();
    // Numbers compare to four decimal places.
    key.type = row[2] == kText     ? KeyType::Text
               : row[2] == kNumber ? KeyType::Decimal
                                   : KeyType::Date;
    keys.push_back(key);
  }
  return keys;
}

void runMultiSort(SortWindowState& w, SortState& sort) {
  if (ListState* target = sort.target())
    sortByKeys(sort, *target, sortKeysFromTable(w.rows, target->columnCount()));
  // The window closes even when the target is gone and nothing was sorted.
  w.closed = true;
}

}  // namespace qlx
