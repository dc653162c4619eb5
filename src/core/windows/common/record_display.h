#pragma once

#include <string>
#include <vector>

#include "windows/common/main_state.h"

namespace qlx {

// The description's lines: split at every "<br>" (lower case only); every
// piece before a marker counts, the piece after the last one only when it is
// not empty. Each line ends with "\r\n"; an empty description gives "".
std::string descriptionBoxText(std::string_view description);

// Shows one MOD at the top of MainWindow: caption "预览图:" + number + "/" +
// code, the preview picture or the no-picture link, the description of
// record recordNo (clamped by the store), and the code on the clipboard.
void showRecord(MainContext& ctx, const std::string& numberText, const std::string& code,
                int recordNo);

// The top of that display without the description: caption, picture or
// no-picture link, and the code on the clipboard.
void showPreview(MainContext& ctx, const std::string& numberText, const std::string& code);

// The list's current row changed.
void showCurrentRecord(MainContext& ctx, int row);
// Double-click on the list: open the current row's MOD folder.
void openModFolder(MainContext& ctx, int row);
// Double-click on the picture (k = 47) or on the no-picture link (k = 24):
// scroll the list back to the shown MOD's row.
void goToShownRow(MainContext& ctx, int k);

}  // namespace qlx
