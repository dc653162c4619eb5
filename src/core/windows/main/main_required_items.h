#pragma once

#include "windows/common/main_state.h"

namespace qlx {

// 检查缺失的依赖项 and 查找需要此项目的MOD on MainWindow's list (see
// windows/common/required_items.h).
void checkMissingRequirements(MainContext& ctx);
void findItemsRequiring(MainContext& ctx, int row);

}  // namespace qlx
