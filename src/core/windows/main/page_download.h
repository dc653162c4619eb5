#pragma once

#include "windows/common/main_state.h"

namespace qlx {

// The click of 按钮_下载网页源码: fetches the missing page files.
void downloadPages(MainContext& ctx);

}  // namespace qlx
