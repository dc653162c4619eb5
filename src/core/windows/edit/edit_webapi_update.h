#pragma once

#include "windows/edit/edit_state.h"

namespace qlx {

// 从创意工坊接口更新信息 on EditWindow's list (see windows/common/webapi_update.h).
void updateFromWebApi(EditContext& ctx);

}  // namespace qlx
