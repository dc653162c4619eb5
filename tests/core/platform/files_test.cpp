#include <gtest/gtest.h>

#include <filesystem>

#include "platform/files.h"
#include "support/fakes.h"

namespace qlx {
namespace {

using test::G;

// Sub-folders come in the order the Windows file system lists them: letters
// compare upper-cased, so "_" (after "Z") sorts after every letter.
TEST(ListSubfolders, ListsFoldersOnlyInTheWindowsOrder) {
  test::TempDir dir;
  for (const char* n : {"b", "A_", "Aa", "a1", "AB", "10", "9", "中文"})
    std::filesystem::create_directory(dir.path() / n);  // names are UTF-8 here
  dir.write("file.txt", "not a folder");
  EXPECT_EQ(listSubfolders(dir.str()),
            (std::vector<std::string>{"10", "9", "a1", "Aa", "AB", "A_", "b", G("中文")}));
  EXPECT_TRUE(listSubfolders(dir.file("missing")).empty());
}

}  // namespace
}  // namespace qlx
