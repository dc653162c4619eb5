#include <gtest/gtest.h>

#include "platform/ini.h"
#include "program/startup.h"
#include "support/fakes.h"

namespace qlx {
namespace {

TEST(IniFile, SectionsKeysCommentsAndOddLines) {
  const IniFile ini = IniFile::parse(
      "\xEF\xBB\xBF"
      "top = before any section\r\n"
      "; a comment = not a key\r\n"
      "# another = neither\r\n"
      "[Downloads]\r\n"
      "  Transfers =  12  \r\n"
      "transfers=99\r\n"
      "a line without an equals sign\r\n"
      "= no key\r\n"
      "[ webapi ]\n"
      "address=http://127.0.0.1:8080/a=b?c\n"
      "empty=\n"
      "[unclosed\n"
      "late=in the section before\n");
  EXPECT_EQ(ini.value("", "top"), "before any section");
  EXPECT_EQ(ini.value("downloads", "transfers"), "12");  // the first of two counts
  EXPECT_EQ(ini.value("DOWNLOADS", "TRANSFERS"), "12");
  EXPECT_EQ(ini.value("webapi", "address"), "http://127.0.0.1:8080/a=b?c");
  EXPECT_EQ(ini.value("webapi", "empty"), "");
  EXPECT_EQ(ini.value("webapi", "late"), "in the section before");
  EXPECT_EQ(ini.value("", "; a comment"), std::nullopt);
  EXPECT_EQ(ini.value("downloads", "a line without an equals sign"), std::nullopt);
  EXPECT_EQ(ini.value("downloads", ""), std::nullopt);
  EXPECT_EQ(ini.value("webapi", "transfers"), std::nullopt);
}

TEST(ProgramSettings, TransfersFromTheFileOrEight) {
  const struct {
    const char* file;  // nullptr: no file
    int transfers;
  } cases[] = {
      {nullptr, 8},
      {"", 8},
      {"[downloads]\r\ntransfers=1\r\n", 1},
      {"[downloads]\r\ntransfers=32\r\n", 32},
      {"[DOWNLOADS]\ntransfers = 3", 3},
      {"[downloads]\ntransfers=0\n", 8},
      {"[downloads]\ntransfers=33\n", 8},
      {"[downloads]\ntransfers=-4\n", 8},
      {"[downloads]\ntransfers=4x\n", 8},
      {"[downloads]\ntransfers=\n", 8},
      {"[downloads]\ntransfers=99999999999999999999\n", 8},
      {"[other]\ntransfers=3\n", 8},
      {"transfers=3\n", 8},
      {"\xFF\xFE garbage \x81\x40\n[downloads]\ntransfers=\xA3\xB3", 8},
  };
  for (const auto& c : cases) {
    test::TempDir dir;
    if (c.file) dir.write("qinglanxia.ini", c.file);
    EXPECT_EQ(transfersSetting(dir.str()), c.transfers) << (c.file ? c.file : "no file");
  }
  // A folder under the file's name reads as no file.
  test::TempDir dir;
  std::filesystem::create_directories(dir.path() / "qinglanxia.ini");
  EXPECT_EQ(transfersSetting(dir.str()), 8);
}

TEST(ProgramSettings, StartUpGivesTheOperationsTheNumber) {
  test::MainFixture f;
  f.dir.write("ZEZuroz.txt", "C:\\w\r\nhttp://x/?id=\r\n");
  f.dir.write("qinglanxia.ini", "[downloads]\r\ntransfers=5\r\n");
  f.ctx.transfers = 1;
  ASSERT_TRUE(loadMainWindow(f.ctx));
  EXPECT_EQ(f.ctx.transfers, 5);
  EXPECT_EQ(f.state.pagePrefix, "http://x/?id=");
}

}  // namespace
}  // namespace qlx
