#pragma once

#include <string>

#include "platform/clock.h"
#include "windows/common/main_state.h"

namespace qlx {

// The stamp of a backup name: "2015_03_24_2005_07" for 24 March 2015,
// 20:05:07 (year, month, day, hour and minute together, second).
std::string backupStamp(const DateTime& time);
// run directory + "/DOZevu_" + stamp + "_" + record count + ".edb".
std::string proposedBackupName(const std::string& runDir, const DateTime& time, int records);

// The local time now, read once.
DateTime localNow();

// The click of 按钮_备份: copies the index to a file the user names. The copy
// is written beside the target and renamed over it, so a backup already
// there is replaced whole or not at all.
void backupIndex(MainContext& ctx);

// The click of 按钮_恢复: replaces the index by a chosen backup and rebuilds
// MainWindow's list from the index. The backup is copied beside the index,
// checked to be an index and then renamed over it; a file that is not an
// index, the index itself or a failed copy leave the index as it was, and
// the log says why.
void restoreIndex(MainContext& ctx);

}  // namespace qlx
