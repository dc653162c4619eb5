#pragma once

#include "windows/edit/edit_state.h"

namespace qlx {

// The four search buttons of EditWindow (its mark buttons and the author's
// works are any list window's: windows/common/list_window.h).
enum class EditSearch { Code, Name, Author, Category };

// Highlights the rows of EditWindow's list whose cell in the button's
// column matches the condition (the box's text up to its first CR LF) and
// reports them. The category search looks in the column of the ticked
// radio button. An empty box does nothing.
void editSearch(EditContext& ctx, EditSearch which);

// Enter in EditWindow's 编辑框_跳转: shows the MOD of that row in
// MainWindow and highlights the row here.
void editJumpToNumber(EditContext& ctx);

}  // namespace qlx
