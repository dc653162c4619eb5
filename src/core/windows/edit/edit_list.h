#pragma once

#include "windows/edit/edit_state.h"

namespace qlx {

class IndexStore;

// Both data files must still be in the run directory whenever EditWindow
// opens or reloads its list: a missing one is named in a message and the
// program ends. True when both are there.
bool checkEditDataFiles(MainContext& ctx);

// The click of MainWindow's 按钮_新窗口 (">"): brings the open EditWindow to
// the front, or creates one and fills its list with the whole index.
void openEditWindow(MainContext& ctx);

// One row per record of an open store, in record order: the FieldText of
// the ten fields the list shows.
void fillEditList(ListState& list, IndexStore& store);

// 显示全部项目: the list again from the index, marks and order gone.
void showAllRows(EditContext& ctx);
// 显示选择项目: only the marked rows stay, in their order, with their marks.
void showMarkedRowsOnly(EditState& state);

// The list's current row changed by the user's hand: MainWindow shows that
// MOD as if its own row had been chosen.
void showRowInMainWindow(EditContext& ctx, int row);
// MainWindow's display of a row's MOD (caption, picture, description,
// clipboard) without choosing a row there, as the jump shows it. The caption
// carries the number of the row's own record, so the picture's double-click
// finds that MOD again.
void showRowOnMainDisplay(EditContext& ctx, int row);
// Double-click: opens the row's MOD folder.
void openRowFolder(EditContext& ctx, int row);

}  // namespace qlx
