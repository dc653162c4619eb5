#pragma once

#include <string>
#include <string_view>

namespace qlx {

// The optional settings file qinglanxia.ini in the program's folder: lines
// of "[section]" and "key = value", "; " and "# " lines are comments. Names
// are matched without regard to ASCII case; values are trimmed of blanks.
// Bytes are taken as they are (GBK like every other text of the program).
inline constexpr std::string_view kSettingsIniName = "qinglanxia.ini";

// The value of key in section; empty when the file, the section or the key
// is missing. When a key appears twice in its section the first one counts.
std::string iniValue(const std::string& fileBytes, std::string_view section, std::string_view key);

// The same read from qinglanxia.ini in runDir; empty when there is no file.
std::string settingsIniValue(const std::string& runDir, std::string_view section,
                             std::string_view key);

// The address of the workshop's interface for item details: "address" in
// the [webapi] section of qinglanxia.ini in the program's folder, or the
// workshop's own.
std::string webApiAddress(const std::string& runDir);

}  // namespace qlx
