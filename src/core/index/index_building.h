#pragma once

#include "app/main_state.h"

namespace qlx {

// The click of 按钮_新建索引: asks, then numbers every sub-folder afresh.
// askFirst false skips the question (the caller has asked its own).
void buildNewIndex(MainContext& ctx, bool askFirst = true);
// The click of 按钮_追加索引: adds the sub-folders not yet in the index.
void appendIndex(MainContext& ctx);

}  // namespace qlx
