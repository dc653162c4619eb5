#pragma once

#include <QPixmap>
#include <functional>
#include <string>

#include "lists/list_sort.h"
#include "lists/list_state.h"

class QTableView;

namespace qlx {

// The header arrows: image 0 an upward triangle, image 1 a downward one,
// 8 × 7 outlines on a transparent ground.
QPixmap headerArrow(int image);

// Makes a list view's column headers sort its list. A click runs
// columnHeaderClicked on the list (with the window's column kinds and its
// status text) through `run`, the window's handler runner, which renders
// afterwards; the arrows come from the list state through its model.
// A header click no longer selects the column's cells.
void installHeaderSort(QTableView* view, SortState& sort, ListState& list, ColumnKinds kinds,
                       std::string& statusText,
                       std::function<void(const std::function<void()>&)> run);

}  // namespace qlx
