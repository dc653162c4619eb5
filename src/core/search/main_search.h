#pragma once

#include <string>
#include <string_view>

#include "app/main_state.h"

namespace qlx {

// Byte-exact equality first; with fuzzy, an ASCII-case-insensitive substring
// search over GBK text that never starts a match on the second byte of a
// double-byte character.
bool matchesCondition(std::string_view subject, std::string_view condition, bool fuzzy);

// Scrolls so that row ends near the top of a list of rowCount rows.
void scrollRowNearTop(MainPort& port, int rowCount, int row, int l);

// Enter in 编辑框_查找条件 (enterPath) or a click on 按钮_文本输入查找.
void runMainSearch(MainContext& ctx, bool enterPath);

// Whether a typed character may go into 编辑框_查找条件 under the current item.
bool searchConditionAccepts(const MainState& state, char typed);

}  // namespace qlx
