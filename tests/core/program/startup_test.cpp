/*
 * Checks three start-up helpers. parseSettings splits a two-line location file into a content
 * folder and a page prefix. checkDataFiles reports which data file is missing, and
 * startProblemMessage gives the GBK text for that problem. transfersSetting reads a transfer count
 * from qinglanxia.ini and falls back to 8.
 */
#include <gtest/gtest.h>

#include "index/index_store.h"
#include "program/startup.h"
#include "support/fakes.h"

namespace qlx {
namespace {

using test::G;

// Only one carriage return before each line feed is dropped, so "a\r\r\nb" keeps "a\r". Lines
// after the second are ignored, and empty or blank input leaves both fields empty.
TEST(Settings, LinesEndAtLineFeedsWithOneCarriageReturnDropped) {
  const struct {
    std::string file, folder, prefix;
  } cases[] = {
      {"C:\\w\\255710\nhttp://x/?id=\n", "C:\\w\\255710", "http://x/?id="},
      {"C:\\w\\255710\r\nhttp://x/?id=\r\n", "C:\\w\\255710", "http://x/?id="},
      {"C:\\w\\255710\r\nhttp://x/?id=", "C:\\w\\255710", "http://x/?id="},
      {"only one line", "only one line", ""},
      {"only one line\r\n", "only one line", ""},
      {"a\nb\nthird\nfourth\n", "a", "b"},
      {"a\r\r\nb", "a\r", "b"},
      {"", "", ""},
      {"\n\n", "", ""},
  };
  for (const auto& c : cases) {
    const LocationSettings s = parseSettings(c.file);
    EXPECT_EQ(s.contentFolder, c.folder) << c.file;
    EXPECT_EQ(s.pagePrefix, c.prefix) << c.file;
  }
}

TEST(StartUp, MissingFilesAreReportedIndexFirst) {
  test::TempDir dir;
  // In an empty folder both files are missing, yet the index is reported, so it is checked before
  // the settings.
  EXPECT_EQ(checkDataFiles(dir.str()), StartProblem::IndexMissing);
  dir.write("ZEZuroz.txt", "x\n");
  EXPECT_EQ(checkDataFiles(dir.str()), StartProblem::IndexMissing);
  std::filesystem::remove(dir.path() / "ZEZuroz.txt");
  // Once the index exists, only the absent settings file is left to report.
  IndexStore::create(dir.file("DOZevu.edb"));
  EXPECT_EQ(checkDataFiles(dir.str()), StartProblem::SettingsMissing);
  dir.write("ZEZuroz.txt", "x\n");
  EXPECT_EQ(checkDataFiles(dir.str()), StartProblem::None);
  EXPECT_EQ(startProblemMessage(StartProblem::IndexMissing),
            G("DOZevu.edb文件不存在，现在将退出！"));
  EXPECT_EQ(startProblemMessage(StartProblem::SettingsMissing),
            G("ZEZuroz.txt文件不存在，现在将退出！"));
}

// In these cases a value is taken only from a [downloads] section (matched without regard to case)
// and only within 1..32. Zero, 33, negative, trailing letters, empty, overflowing, wrong-section
// and sectionless values all give 8.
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
  // A folder named like the settings file cannot be read as one, so the default holds.
  std::filesystem::create_directories(dir.path() / "qinglanxia.ini");
  EXPECT_EQ(transfersSetting(dir.str()), 8);
}

}  // namespace
}  // namespace qlx
