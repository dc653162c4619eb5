#pragma once

#include <string>

#include "index/index_store.h"
#include "program/settings_file.h"

namespace qlx {

class FolderLock;

// IndexInUse: another program keeps the index locked longer than start-up
// waits for it. FolderInUse: another copy of this program runs on the folder.
enum class StartProblem {
  None,
  IndexMissing,
  SettingsMissing,
  IndexInvalid,
  IndexInUse,
  FolderInUse
};

// Takes the run folder for this program for as long as `lock` lives; done
// first, before any file in it is read. FolderInUse when another running
// copy holds it (lock.holder() names it). A folder where no lock can be
// taken (missing, read-only) is no reason to stop here.
StartProblem claimRunFolder(const std::string& runDir, FolderLock& lock);
// The settings of ZEZuroz.txt in the run directory, in GBK as the index
// whether the file was written in GBK or UTF-8; both empty when it cannot
// be read.
LocationSettings readLocationSettings(const std::string& runDir);
// Checks the two data files in the run directory, the index first.
StartProblem checkDataFiles(const std::string& runDir,
                            std::chrono::milliseconds lockWait = IndexStore::kDefaultLockWait);
// The message that ends the program for a problem; FolderInUse names the
// folder and the process that holds it (0: not known).
std::string startProblemMessage(StartProblem problem, const std::string& runDir = {},
                                long holder = 0);

// The optional program settings file beside the data files, and the number
// of downloads in flight at once it sets: [downloads] transfers, 1 to 32;
// 8 when the file, the key or a sound value is missing.
constexpr const char* kProgramSettingsFile = "qinglanxia.ini";
int transfersSetting(const std::string& runDir);

}  // namespace qlx
