#pragma once

#include <functional>
#include <optional>
#include <string_view>
#include <string>

#include "windows/common/main_state.h"

namespace qlx {

// Where a jump box's text leads in a list: number n, row n - 1 and its code
// (column 1). Every number past the last row scrolls and highlights alike,
// so such a target is the row just after the last one, without a code.
struct JumpTarget {
  long long n = 0;
  bool inList = false;
  int row = 0;
  std::string code;
};
// nullopt when the text names no row (n < 1).
std::optional<JumpTarget> jumpTarget(const ListState& list, std::string_view jumpText);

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
