/*
 * Reads single values from INI text or from qinglanxia.ini in a run folder, with an empty string
 * for anything absent, and falls back to the workshop's default address for the web interface.
 */
#include "program/settings_ini.h"

#include "platform/files.h"
#include "platform/ini.h"
#include "workshop/webapi.h"

namespace qlx {

// One reader for the whole file: the transfers setting and this share it.
std::string iniValue(const std::string& fileBytes, std::string_view section, std::string_view key) {
  return IniFile::parse(fileBytes).value(section, key).value_or(std::string());
}

std::string settingsIniValue(const std::string& runDir, std::string_view section,
                             std::string_view key) {
  return IniFile::read(joinPath(runDir, kSettingsIniName))
      .value(section, key)
      .value_or(std::string());
}

std::string webApiAddress(const std::string& runDir) {
  std::string a = settingsIniValue(runDir, "webapi", "address");
  // An empty result falls back to the default, so "address =" with nothing after it counts the
  // same as a missing key or file.
  return a.empty() ? std::string(webapi::kDefaultAddress) : a;
}

}  // namespace qlx
