#pragma once

#include "windows/common/main_state.h"

namespace qlx {

// The click of 按钮_新建索引: asks, then numbers every sub-folder afresh.
void buildNewIndex(MainContext& ctx);
// The same without the question, for a caller that has asked its own.
void buildNewIndexUnasked(MainContext& ctx);
// The click of 按钮_追加索引: adds the sub-folders not yet in the index.
void appendIndex(MainContext& ctx);

}  // namespace qlx
