/*
 * Checks how IniFile::parse reads a file with a byte order mark, mixed CR LF and LF line ends,
 * comment lines and malformed lines, through one parse and a set of lookups.
 */
#include <gtest/gtest.h>

#include "platform/ini.h"

namespace qlx {
namespace {

// Rules shown: keys before any header sit in section "", and section and key names match in any
// case. Blanks around names and values are trimmed, and of two equal keys the first is kept. The
// value runs from the first '=', and comment lines, lines without '=' and lines with an empty key
// are dropped.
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
  // "[unclosed" lacks its ']', so it starts no section and "late" stays in webapi.
  EXPECT_EQ(ini.value("webapi", "late"), "in the section before");
  EXPECT_EQ(ini.value("", "; a comment"), std::nullopt);
  EXPECT_EQ(ini.value("downloads", "a line without an equals sign"), std::nullopt);
  EXPECT_EQ(ini.value("downloads", ""), std::nullopt);
  EXPECT_EQ(ini.value("webapi", "transfers"), std::nullopt);
}

}  // namespace
}  // namespace qlx
