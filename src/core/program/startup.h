#pragma once

#include <string>
#include <string_view>

namespace qlx {

struct LocationSettings {
  std::string contentFolder;  // line 1
  std::string pagePrefix;     // line 2
};

// Lines end at a line feed with one carriage return before it dropped;
// anything after line 2 is ignored, a missing line is empty.
LocationSettings parseSettings(std::string_view fileBytes);
// The settings of ZEZuroz.txt in the run directory; both empty when it
// cannot be read.
LocationSettings readLocationSettings(const std::string& runDir);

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

}  // namespace qlx
