#pragma once

#include "windows/edit/edit_state.h"

namespace qlx {

// 更新网页文档: fetches the marked MODs' pages again when the stored copy is
// in the hour window, replacing it only with the page of a live item; a
// MOD without a page gets one whatever the window.
void updatePages(EditContext& ctx);

// 更新预览图片: fetches missing previews, and previews in the hour window
// again; a different picture replaces the stored one, which may become
// the backup.
void updatePreviews(EditContext& ctx);

// 下载网页全图: every full-size image linked from the marked MODs' pages.
void downloadFullImages(EditContext& ctx);

// 全图检测: highlights the marked MODs that have no full-size image yet.
void checkFullImages(EditContext& ctx);

}  // namespace qlx
