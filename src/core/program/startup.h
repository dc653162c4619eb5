#pragma once

#include <string>

#include "windows/common/main_state.h"

namespace qlx {

struct LocationSettings {
  std::string contentFolder;  // line 1
  std::string pagePrefix;     // line 2
};

// Lines end at a line feed with one carriage return before it dropped;
// anything after line 2 is ignored, a missing line is empty.
LocationSettings parseSettings(std::string_view fileBytes);

enum class StartProblem { None, IndexMissing, SettingsMissing, IndexInvalid };

// Checks the two data files in the run directory, the index first.
StartProblem checkDataFiles(const std::string& runDir);
// The message that ends the program for a problem.
std::string startProblemMessage(StartProblem problem);

// The optional program settings file beside the data files, and the number
// of downloads in flight at once it sets: [downloads] transfers, 1 to 32;
// 8 when the file, the key or a sound value is missing.
constexpr const char* kProgramSettingsFile = "qinglanxia.ini";
int transfersSetting(const std::string& runDir);

// Steps 7 and 8 of start-up: the settings into the state, then one row per
// record whose cells are the FieldText of the nineteen fields. False when the
// index cannot be read (the list stays empty). The number of downloads in
// flight comes from the program settings file.
bool loadMainWindow(MainContext& ctx);

// Fills a list with one row per record of an open store.
void fillListFromStore(ListState& list, IndexStore& store);

// The click of 按钮_浏览创意工坊位置.
void browseContentFolder(MainContext& ctx);

}  // namespace qlx
