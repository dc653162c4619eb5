#pragma once

#include <string>

#include "program/startup.h"
#include "windows/common/main_state.h"

namespace qlx {

// Steps 7 and 8 of start-up: the settings into the state, then one row per
// record whose cells are the FieldText of the nineteen fields. False when the
// index cannot be read (the list stays empty); problem then says why. The
// number of downloads in flight comes from the program settings file.
bool loadMainWindow(MainContext& ctx, StartProblem* problem = nullptr);

// Said once after start-up when the index can be read but not written from
// this run (a read-only file or folder); "" when it can be written.
std::string indexWriteNotice(const MainContext& ctx);

// Fills a list with one row per record of an open store; false when the
// walk was cut short.
bool fillListFromStore(ListState& list, IndexStore& store);

// After the set-up: offers to index the content folder at once. An index
// that already holds records is rebuilt only after 新建索引's own warning.
void offerNewIndex(MainContext& ctx);

// The click of 按钮_浏览创意工坊位置.
void browseContentFolder(MainContext& ctx);

}  // namespace qlx
