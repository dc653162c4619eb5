#pragma once

#include "windows/common/main_state.h"

namespace qlx {

// The click of 按钮_获取预览图信息: preview addresses from the stored pages.
void extractPreviewAddresses(MainContext& ctx);
// The click of 按钮_下载预览图: fetches the missing preview pictures.
void downloadPreviews(MainContext& ctx);

}  // namespace qlx
