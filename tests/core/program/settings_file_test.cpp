/*
 * Checks how settingsEncoding decides whether a settings file's bytes are UTF-8 or GBK, and that
 * settingsTextAsGbk and parseSettings then yield the content folder and page prefix in the form
 * the program holds. It also checks that encodeSettingsFile writes bytes that read back to the
 * folder and prefix it was given.
 */
#include "program/settings_file.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/codepage.h"
#include "platform/files.h"
#include "support/fakes.h"

namespace qlx {
namespace {

using test::G;
namespace fs = std::filesystem;

// A UTF-8 byte order mark; when present it alone decides UTF-8.
const std::string kBom = "\xEF\xBB\xBF";

// Which code page a hand-written settings file is read in, against a
// content folder with a Chinese name that exists.
TEST(SettingsEncoding, BomOrTheFolderThatExistsDecides) {
  test::TempDir dir;
  const std::string folder = (dir.path() / "游戏库/255710").string();  // UTF-8
  fs::create_directories(folder);
  const std::string missing = (dir.path() / "没有的库/255710").string();
  const std::string prefix = "http://h/?id=";
  // Well-formed UTF-8 that is also a path when read as GBK: both exist.
  const std::string both = (dir.path() / "联通").string();
  fs::create_directories(nativePath(both));

  const struct {
    const char* why;
    std::string bytes;
    SettingsEncoding encoding;
    std::string folderRead;  // line 1 as the program holds it (GBK)
  } cases[] = {
      {"GBK, as the program has always read it", G(folder) + "\r\n" + prefix + "\r\n",
       SettingsEncoding::Gbk, G(folder)},
      {"UTF-8 naming a folder that exists", folder + "\n" + prefix + "\n", SettingsEncoding::Utf8,
       G(folder)},
      {"UTF-8 with CR LF line ends", folder + "\r\n" + prefix + "\r\n", SettingsEncoding::Utf8,
       G(folder)},
      {"UTF-8 with a byte order mark, folder missing", kBom + missing + "\n" + prefix,
       SettingsEncoding::Utf8, G(missing)},
      {"UTF-8 with a byte order mark, ASCII only", kBom + "/w/255710\n" + prefix,
       SettingsEncoding::Utf8, "/w/255710"},
      {"UTF-8 naming a folder that does not exist", missing + "\n" + prefix, SettingsEncoding::Gbk,
       missing},
      {"ASCII only", "/w/255710\n" + prefix, SettingsEncoding::Gbk, "/w/255710"},
      {"both readings name a folder: GBK, the file's own code page", both + "\n" + prefix,
       SettingsEncoding::Gbk, both},
      {"GBK bytes that are no UTF-8", G("D:\\创意工坊\\255710") + "\n" + prefix,
       SettingsEncoding::Gbk, G("D:\\创意工坊\\255710")},
      {"lines past the second are not looked at", folder + "\n" + prefix + "\n\xFF\xFE\n",
       SettingsEncoding::Utf8, G(folder)},
      {"empty", "", SettingsEncoding::Gbk, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(settingsEncoding(c.bytes), c.encoding) << c.why;
    const LocationSettings s = parseSettings(settingsTextAsGbk(c.bytes));
    EXPECT_EQ(s.contentFolder, c.folderRead) << c.why;
    // Empty input has no second line, so there is no prefix to compare.
    if (!c.bytes.empty()) {
      EXPECT_EQ(s.pagePrefix, prefix) << c.why;
    }
  }
}

// What the set-up writes reads back as written.
TEST(SettingsEncoding, WrittenInGbkWhenItCanBeElseUtf8WithAMark) {
  // Writing rules from the table: ASCII is written as it is, and text GBK can hold is written in
  // GBK. Anything else gets a mark and UTF-8. Lines end in LF, and each result reads back through
  // the same path as a hand-written file.
  const std::string prefix = kWorkshopPagePrefix;
  const struct {
    std::string folder;  // UTF-8
    std::string bytes;
  } cases[] = {
      {"/home/u/.local/share/Steam/steamapps/workshop/content/255710",
       "/home/u/.local/share/Steam/steamapps/workshop/content/255710\n" + prefix + "\n"},
      {"/home/u/游戏库/255710", G("/home/u/游戏库/255710") + "\n" + prefix + "\n"},
      {"/home/u/\xF0\x9F\x8E\xAE/255710",
       kBom + "/home/u/\xF0\x9F\x8E\xAE/255710\n" + prefix + "\n"},
  };
  for (const auto& c : cases) {
    const std::string bytes = encodeSettingsFile(c.folder, prefix);
    EXPECT_EQ(bytes, c.bytes) << c.folder;
    const LocationSettings s = parseSettings(settingsTextAsGbk(bytes));
    EXPECT_EQ(s.contentFolder, utf8ToGbk(c.folder)) << c.folder;
    EXPECT_EQ(s.pagePrefix, prefix) << c.folder;
  }
}

}  // namespace
}  // namespace qlx
