#pragma once

#include <string>

#include "app/main_state.h"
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

// Steps 7 and 8 of start-up: the settings into the state, then one row per
// record whose cells are the FieldText of the nineteen fields. False when the
// index cannot be read (the list stays empty); problem then says why. The
// number of downloads in flight comes from the program settings file.
bool loadMainWindow(MainContext& ctx, StartProblem* problem = nullptr);

// Said once after start-up when the index can be read but not written from
// this run (a read-only file or folder); "" when it can be written.
std::string indexWriteNotice(const MainContext& ctx);

// Fills a list with one row per record of an open store; false when the
// walk was cut short.
bool fillListFromStore(ListState& list, IndexStore& store);

// After the set-up: offers to index the content folder at once. An index
// that already holds records is rebuilt only after 新建索引's own warning.
void offerNewIndex(MainContext& ctx);

// The click of 按钮_浏览创意工坊位置.
void browseContentFolder(MainContext& ctx);

}  // namespace qlx
