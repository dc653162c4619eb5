#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/http.h"
#include "windows/common/main_state.h"

namespace qlx {

// The click of 按钮_获取预览图信息: preview addresses from the stored pages.
void extractPreviewAddresses(MainContext& ctx);
// The click of 按钮_下载预览图: fetches the missing preview pictures.
void downloadPreviews(MainContext& ctx);

// The addresses a preview picture is fetched from, in the order they are
// tried until one gives the picture: two sizes of it, then the stored
// address alone; each made fit to request.
std::vector<std::string> previewForms(std::string_view storedAddress);
// Whether a reply to one of them is the picture: only a 2xx reply with a
// body is; any other moves on to the next form.
bool previewReplyUsable(const HttpReply& reply);

}  // namespace qlx
