#pragma once

#include "windows/common/main_state.h"

namespace qlx {

// Steps 7 and 8 of start-up: the settings into the state, then one row per
// record whose cells are the FieldText of the nineteen fields. False when the
// index cannot be read (the list stays empty). The number of downloads in
// flight comes from the program settings file.
bool loadMainWindow(MainContext& ctx);

// Fills a list with one row per record of an open store.
void fillListFromStore(ListState& list, IndexStore& store);

// The click of 按钮_浏览创意工坊位置.
void browseContentFolder(MainContext& ctx);

}  // namespace qlx
