#pragma once

#include "windows/common/main_state.h"

namespace qlx {

// 从创意工坊接口更新信息 on MainWindow's list (see windows/common/webapi_update.h).
void updateFromWebApi(MainContext& ctx);

}  // namespace qlx
