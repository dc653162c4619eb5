#pragma once

#include "app/main_state.h"

namespace qlx {

// Enter in 编辑框_跳转 (enterPath) or a click on 按钮_跳转.
void jumpToNumber(MainContext& ctx, bool enterPath);
// The click of 按钮_选中作者查作品.
void findAuthorsWorks(MainContext& ctx);

}  // namespace qlx
