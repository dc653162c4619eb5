/*
 * Checks iniValue on INI text, settingsIniValue on qinglanxia.ini in a run folder, and the
 * fallback to webapi::kDefaultAddress in webApiAddress.
 */
#include <gtest/gtest.h>

#include "program/settings_ini.h"
#include "support/fakes.h"
#include "workshop/webapi.h"

namespace qlx {
namespace {

// Lookups match names in any case and trim blanks and tabs. The first of equal keys wins, a key
// outside any section is found in none, and an absent section or key gives "".
TEST(IniValue, FindsTheKeyOnlyInItsSection) {
  const std::string file =
      "\xEF\xBB\xBF; settings\r\n"
      "address = top level, in no section\r\n"
      "[downloads]\r\n"
      "transfers = 8\r\n"
      "address = http://wrong.example/\r\n"
      "[ WebAPI ]\r\n"
      "# a comment = not this\r\n"
      "  Address\t=  http://127.0.0.1:9000/api/  \r\n"
      "address = http://second.example/\r\n"
      "[other]\n"
      "key=v\n";
  struct Case {
    const char* section;
    const char* key;
    const char* value;
  } cases[] = {
      {"webapi", "address",
       "http://127.0.0.1:9000/api/"},  // names in any case, blanks trimmed, first wins
      {"downloads", "transfers", "8"},
      {"downloads", "address", "http://wrong.example/"},
      {"other", "key", "v"},  // LF line ends and no blanks
      {"webapi", "transfers", ""},
      {"missing", "address", ""},
      {"webapi", "# a comment", ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(iniValue(file, c.section, c.key), c.value) << c.section << "/" << c.key;
}

// "[webapi" without ']' opens no section, so the first address it precedes is not in webapi. The
// first address inside the real section is empty, and it wins. The value starts after the first
// '=' only.
TEST(IniValue, BrokenLinesAreSkipped) {
  EXPECT_EQ(
      iniValue("[webapi\naddress = a\n[webapi]\nno equals sign\naddress=\n", "webapi", "address"),
      "");
  EXPECT_EQ(iniValue("[webapi]\nkey = a = b", "webapi", "key"), "a = b");
  EXPECT_EQ(iniValue("", "webapi", "address"), "");
}

TEST(SettingsIniValue, ReadsTheFileInTheRunDirectory) {
  test::TempDir dir;
  // With no qinglanxia.ini in the folder, the lookup gives "".
  EXPECT_EQ(settingsIniValue(dir.str(), "webapi", "address"), "");
  dir.write("qinglanxia.ini", "[webapi]\r\naddress=http://localhost:1/\r\n");
  EXPECT_EQ(settingsIniValue(dir.str(), "webapi", "address"), "http://localhost:1/");
}

// The default is used both when the file is missing and when it lacks [webapi] address; a value
// there is returned with its blanks trimmed.
TEST(WebApiAddress, SettingsFileOrTheWorkshopsOwn) {
  test::TempDir dir;
  EXPECT_EQ(webApiAddress(dir.str()), webapi::kDefaultAddress);
  dir.write("qinglanxia.ini", "[downloads]\r\ntransfers=4\r\n");
  EXPECT_EQ(webApiAddress(dir.str()), webapi::kDefaultAddress);
  dir.write("qinglanxia.ini",
            "[downloads]\r\ntransfers=4\r\n[webapi]\r\naddress = http://127.0.0.1:8765/x/\r\n");
  EXPECT_EQ(webApiAddress(dir.str()), "http://127.0.0.1:8765/x/");
}

}  // namespace
}  // namespace qlx
