/*
 * These tests cover the first-run set-up. They check when setupWanted offers it and what
 * setUpDataFolder creates or keeps on a repeat run. They also check that each refusal leaves the
 * file tree exactly as before and names its reason. createEmptyIndex and the qlx_make_index tool
 * are driven directly. Refusal checks snapshot every path with tree() before and after, so any
 * stray folder or scratch file shows up as a difference.
 */
#include "program/first_run.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "index/index_store.h"
#include "platform/codepage.h"
#include "platform/files.h"
#include "program/settings_file.h"
#include "support/fakes.h"

namespace qlx {
namespace {

using test::G;
namespace fs = std::filesystem;

// Binary mode, so the CR LF and LF line ends written by the set-up are compared byte for byte.
std::string readAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Every path under a folder, to see that a refused set-up made nothing.
std::set<std::string> tree(const fs::path& root) {
  std::set<std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(root)) out.insert(e.path().string());
  return out;
}

// Only the case with no --dir, no index in the program's own folder and a data folder that is
// empty or missing wants set-up. An index or a settings file in the data folder is enough to skip
// it.
TEST(FirstRun, SetupIsOfferedOnlyForAnEmptyPerUserFolder) {
  test::TempDir dir;
  fs::create_directories(dir.path() / "own");
  fs::create_directories(dir.path() / "portable");
  fs::create_directories(dir.path() / "data-index");
  fs::create_directories(dir.path() / "data-settings");
  dir.write("portable/DOZevu.edb", "x");
  dir.write("data-index/DOZevu.edb", "x");
  dir.write("data-settings/ZEZuroz.txt", "x");
  const struct {
    const char* why;
    std::string dirOption, own, run;
    bool wanted;
  } cases[] = {
      {"first start", "", "own", "data-empty", true},
      {"the data folder is not there yet", "", "own", "no/such/folder", true},
      {"--dir given", "chosen", "own", "data-empty", false},
      {"the program's own folder holds an index", "", "portable", "portable", false},
      {"the data folder holds an index", "", "own", "data-index", false},
      {"the data folder holds the settings file", "", "own", "data-settings", false},
  };
  for (const auto& c : cases) {
    // An empty option stands for "no --dir given"; others become a path under the temporary
    // folder.
    const std::string option = c.dirOption.empty() ? "" : dir.file(c.dirOption);
    EXPECT_EQ(setupWanted(option, dir.file(c.own), dir.file(c.run)), c.wanted) << c.why;
  }
}

// content mimics a Steam library's workshop folder for app 255710 and includes a non-ASCII name.
// data is a per-user folder under a fake home that is left uncreated, so the set-up must make it.
struct SetupFixture : ::testing::Test {
  test::TempDir dir;
  fs::path content = dir.path() / "Steam库/steamapps/workshop/content/255710";
  fs::path data = dir.path() / "home/.local/share/qinglanxia";
  void SetUp() override { fs::create_directories(content); }
  SetupResult setUp(const fs::path& dataFolder, const fs::path& contentFolder) {
    return setUpDataFolder(dataFolder.string(), contentFolder.string());
  }
};

// A fresh set-up makes exactly two files: an index that checks Ok with no records, and a two-line
// settings file. Its first line is the content folder and its second is the workshop page prefix,
// each ended by LF.
TEST_F(SetupFixture, MakesTheFolderAnEmptyIndexAndTheSettingsInGbk) {
  const SetupResult r = setUp(data, content);
  ASSERT_TRUE(r.ok) << gbkToUtf8(r.message);
  EXPECT_TRUE(r.indexCreated);
  EXPECT_TRUE(r.message.empty());
  const std::string index = fromNativePath(data / "DOZevu.edb");
  EXPECT_EQ(IndexStore::check(index), IndexFileState::Ok);
  IndexStore store;
  ASSERT_TRUE(store.open(index));
  EXPECT_EQ(store.recordCount(), 0);
  EXPECT_EQ(
      readAll(data / "ZEZuroz.txt"),
      G(content.string()) + "\n" + "https://steamcommunity.com/sharedfiles/filedetails/?id=\n");
  // Nothing else is left in the folder: no scratch index, no temporary file.
  EXPECT_EQ(tree(data), (std::set<std::string>{(data / "DOZevu.edb").string(),
                                               (data / "ZEZuroz.txt").string()}));
}

// Run again to change the folder: the index and its records stay, and so
// does a page address prefix the user set.
TEST_F(SetupFixture, ARepeatedSetupKeepsTheIndexAndThePrefix) {
  ASSERT_TRUE(setUp(data, content).ok);
  {
    IndexStore store;
    ASSERT_TRUE(store.open(fromNativePath(data / "DOZevu.edb")));
    store.addRecord(1, "1000");
  }
  std::ofstream(data / "ZEZuroz.txt", std::ios::binary)
      << "/old\r\nhttp://127.0.0.1:8765/p?id=\r\n";
  const fs::path other = dir.path() / "other/255710";
  fs::create_directories(other);
  const SetupResult r = setUp(data, other);
  ASSERT_TRUE(r.ok) << gbkToUtf8(r.message);
  // indexCreated is false because the existing index, with its one record, is kept.
  EXPECT_FALSE(r.indexCreated);
  IndexStore store;
  ASSERT_TRUE(store.open(fromNativePath(data / "DOZevu.edb")));
  EXPECT_EQ(store.recordCount(), 1);
  EXPECT_EQ(readAll(data / "ZEZuroz.txt"), other.string() + "\nhttp://127.0.0.1:8765/p?id=\n");
}

// Each way the set-up can be refused: a clear message, and everything as it
// was before.
TEST_F(SetupFixture, ARefusedSetupMakesNothing) {
  const fs::path outsideGbk = dir.path() / "\xF0\x9F\x8E\xAE/255710";  // a game controller emoji
  fs::create_directories(outsideGbk);
  dir.write("afile", "a file where a folder should be");
  fs::create_directories(data);
  // A folder under the settings file's name makes writing it fail while everything else about the
  // data folder is valid.
  fs::create_directory(data / "ZEZuroz.txt");  // the settings file cannot be put in place
  const fs::path blocked = data;

  const struct {
    const char* why;
    fs::path data, content;
    std::string says;  // part of the message
  } cases[] = {
      {"a content folder outside GBK", dir.path() / "fresh", outsideGbk, "GBK"},
      {"a data folder outside GBK", dir.path() / "\xF0\x9F\x8E\xAE/data", content, "GBK"},
      {"a content folder that is not there", dir.path() / "fresh", dir.path() / "gone/255710",
       "不存在"},
      {"a data folder under a file", dir.path() / "afile/qinglanxia", content,
       "无法创建数据文件夹"},
      {"a data folder that is a file", dir.path() / "afile", content, "无法创建数据文件夹"},
      {"a settings file that cannot be written", blocked, content, "ZEZuroz.txt"},
  };
  // Each case snapshots the whole temporary tree first. It then expects failure, a message holding
  // both the case's word and the common "nothing changed" phrase, and an unchanged tree.
  for (const auto& c : cases) {
    const std::set<std::string> before = tree(dir.path());
    const SetupResult r = setUp(c.data, c.content);
    EXPECT_FALSE(r.ok) << c.why;
    EXPECT_FALSE(r.indexCreated && r.ok) << c.why;
    EXPECT_NE(gbkToUtf8(r.message).find(c.says), std::string::npos)
        << c.why << ": " << gbkToUtf8(r.message);
    EXPECT_NE(gbkToUtf8(r.message).find("没有创建或改动任何文件"), std::string::npos) << c.why;
    EXPECT_EQ(tree(dir.path()), before) << c.why;
  }
}

// A folder without write permission (only for a user the permission binds).
TEST_F(SetupFixture, AReadOnlyParentFolder) {
  if (::geteuid() == 0) GTEST_SKIP() << "permissions do not bind the superuser";
  const fs::path parent = dir.path() / "locked";
  fs::create_directories(parent);
  // Read and execute only: the folder can be listed but nothing can be created inside it.
  fs::permissions(parent, fs::perms::owner_read | fs::perms::owner_exec);
  const SetupResult r = setUp(parent / "a/qinglanxia", content);
  // Write access is restored before any expectation, so the temporary folder can still be removed
  // whatever the result.
  fs::permissions(parent, fs::perms::owner_all);
  EXPECT_FALSE(r.ok);
  // The set-up must not leave the intermediate folder "a" behind.
  EXPECT_TRUE(fs::is_empty(parent));
}

// createEmptyIndex writes a valid index, and it replaces and removes a leftover "<name>.new-index"
// scratch file. It refuses to overwrite an existing file, leaving its bytes as they were, and it
// does not create missing parent folders.
TEST(EmptyIndex, MadeWholeAndNeverOverAFile) {
  test::TempDir dir;
  const std::string index = dir.file("DOZevu.edb");
  std::string error;
  ASSERT_TRUE(createEmptyIndex(index, &error)) << error;
  EXPECT_EQ(IndexStore::check(index), IndexFileState::Ok);
  // A scratch index left by an earlier attempt cut short does no harm.
  dir.write("x.edb.new-index", "half an index");
  EXPECT_TRUE(createEmptyIndex(dir.file("x.edb")));
  EXPECT_EQ(IndexStore::check(dir.file("x.edb")), IndexFileState::Ok);
  EXPECT_FALSE(fs::exists(dir.path() / "x.edb.new-index"));

  dir.write("taken.edb", "someone's file");
  EXPECT_FALSE(createEmptyIndex(dir.file("taken.edb"), &error));
  EXPECT_EQ(readAll(dir.path() / "taken.edb"), "someone's file");
  EXPECT_FALSE(createEmptyIndex(dir.file("no/folder/DOZevu.edb")));
  // Three entries: the two indexes made and the untouched file; no scratch file and no "no"
  // folder.
  EXPECT_EQ(tree(dir.path()).size(), 3u);  // DOZevu.edb, x.edb, taken.edb
}

// The command-line tool: it makes the folders a new index needs, answers
// --help, and never takes an option for a file name.
TEST(MakeIndexTool, FoldersHelpAndOptions) {
  // The tool runs through the shell inside the temporary folder, with its output sent to out.txt
  // and err.txt there. Relative targets and the added-files check both resolve against that
  // folder.
  test::TempDir dir;
  const std::string tool = std::string(QLX_TOOLS_DIR) + "/qlx_make_index";
  auto run = [&](const std::string& args) {
    const std::string cmd =
        "cd '" + dir.path().string() + "' && '" + tool + "' " + args + " >out.txt 2>err.txt";
    const int status = std::system(cmd.c_str());
    // A run that did not exit normally maps to -1, so a crash never matches an expected status.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  };
  const struct {
    std::string args;
    int status;
    // Exit codes in the table: 0 for help or an index made, 2 for a usage error (unknown option,
    // none, or two names), and 1 when the target already exists. Missing parent folders are
    // created.
    std::string made;  // the index made, relative to the folder; empty for none
  } steps[] = {
      {"--help", 0, ""},
      {"-h", 0, ""},
      {"--bogus", 2, ""},
      {"", 2, ""},
      {"a b", 2, ""},
      {"new/data/folder/DOZevu.edb", 0, "new/data/folder/DOZevu.edb"},
      {"new/data/folder/DOZevu.edb", 1, ""},
      {"plain.edb", 0, "plain.edb"},
  };
  for (const auto& s : steps) {
    const std::set<std::string> before = tree(dir.path());
    EXPECT_EQ(run(s.args), s.status) << s.args;
    std::set<std::string> added;
    // out.txt and err.txt come from the redirection and are made on every run, so they are left
    // out of what the tool added.
    for (const std::string& p : tree(dir.path()))
      if (!before.count(p) && p.find("/out.txt") == std::string::npos &&
          p.find("/err.txt") == std::string::npos)
        added.insert(p);
    if (s.made.empty()) {
      EXPECT_TRUE(added.empty()) << s.args;
    } else {
      EXPECT_TRUE(added.count((dir.path() / s.made).string())) << s.args;
      EXPECT_EQ(IndexStore::check(fromNativePath(dir.path() / s.made)), IndexFileState::Ok);
    }
    if (s.args == "--help") {
      EXPECT_NE(readAll(dir.path() / "out.txt").find("Usage:"), std::string::npos);
    }
  }
}

}  // namespace
}  // namespace qlx
