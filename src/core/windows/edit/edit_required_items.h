#pragma once

#include "windows/edit/edit_state.h"

namespace qlx {

// 检查缺失的依赖项 and 查找需要此项目的MOD on EditWindow's list (see
// windows/common/required_items.h).
void checkMissingRequirements(EditContext& ctx);
void findItemsRequiring(EditContext& ctx, int row);

}  // namespace qlx
