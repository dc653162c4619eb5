#pragma once

#include "windows/edit/edit_state.h"

namespace qlx {

// The click of 按钮_提取分类: type, tags and update date of every record from
// its stored page, into the index and into columns 5 to 9 of EditWindow's
// list, which is first rebuilt in record order.
void extractCategories(EditContext& ctx);

}  // namespace qlx
