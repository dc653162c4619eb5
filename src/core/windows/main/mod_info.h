#pragma once

#include "windows/common/main_state.h"

namespace qlx {

// The click of 按钮_导入说明: validity, author, name and description from
// the stored pages.
void extractModInfo(MainContext& ctx);

}  // namespace qlx
