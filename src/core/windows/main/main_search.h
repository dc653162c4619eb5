#pragma once

#include "windows/common/main_state.h"

namespace qlx {

// The search row of MainWindow: the text search and the jump box, on
// MainWindow's list (the author's works are any list window's).

// Enter in 编辑框_查找条件 (enterPath) or a click on 按钮_文本输入查找.
void runMainSearch(MainContext& ctx, bool enterPath);

// Whether a typed character may go into 编辑框_查找条件 under the current item.
bool searchConditionAccepts(const MainState& state, char typed);

// Enter in 编辑框_跳转 (enterPath) or a click on 按钮_跳转.
void jumpToNumber(MainContext& ctx, bool enterPath);

}  // namespace qlx
