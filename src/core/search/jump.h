#pragma once

#include <functional>
#include <string>

#include "app/main_state.h"

namespace qlx {

// Enter in 编辑框_跳转 (enterPath) or a click on 按钮_跳转.
void jumpToNumber(MainContext& ctx, bool enterPath);
// The click of 按钮_选中作者查作品.
void findAuthorsWorks(MainContext& ctx);

// The author's-works search on any window's list: the authors (column 3) of
// the marked rows lead to every row by one of them. makeVisible scrolls the
// list to a row, focusList gives it the input focus, log is the window's
// result log.
void findAuthorsWorks(ListState& list, std::string& log, bool fuzzy,
                      const std::function<void(int)>& makeVisible,
                      const std::function<void()>& focusList);

}  // namespace qlx
