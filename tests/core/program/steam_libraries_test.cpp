/*
 * Tests Steam workshop discovery in a fake home and XDG data folder built in temporary
 * directories, so nothing from the real machine is read. The Home helper lays out libraries with a
 * chosen number of item folders and writes the library lists Steam keeps. Each found folder is
 * compared in its canonical form, with its item-folder count and its installed count. The parsers
 * for library lists and the workshop item list are also run on sample files.
 */
#include "program/steam_libraries.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/fakes.h"

namespace qlx {
namespace {

namespace fs = std::filesystem;

// Reads a sample file as raw bytes from the QLX_STEAM_SAMPLES folder.
std::string sample(const std::string& name) {
  std::ifstream in(fs::path(QLX_STEAM_SAMPLES) / name, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A home folder for discovery; nothing is ever read from the real one.
struct Home {
  // dir must be declared before home, because home is initialised from dir's path.
  test::TempDir dir;
  fs::path home = dir.path() / "home";
  Home() { fs::create_directories(home); }

  // A library folder holding the game's workshop content with these items.
  fs::path library(const std::string& where, int items) const {
    const fs::path lib = dir.path() / where;
    fs::create_directories(lib / "steamapps");
    // A negative count makes a library with only steamapps and no content folder, standing for a
    // library without the game. Zero gives an empty content folder.
    if (items >= 0) {
      fs::create_directories(content(lib));
      for (int i = 0; i < items; ++i)
        fs::create_directories(content(lib) / std::to_string(1000 + i));
    }
    return lib;
  }
  static fs::path content(const fs::path& lib) { return lib / "steamapps/workshop/content/255710"; }
  void write(const fs::path& file, const std::string& bytes) const {
    fs::create_directories(file.parent_path());
    // The stream is a temporary, so the bytes are written and the file closed before write
    // returns.
    std::ofstream(file, std::ios::binary) << bytes;
  }
  // An empty xdg passes no XDG data folder.
  std::vector<WorkshopFolder> find(const std::string& xdg = "") const {
    return findWorkshopFolders(home.string(), xdg);
  }
};

std::vector<std::string> paths(const std::vector<WorkshopFolder>& found) {
  std::vector<std::string> out;
  for (const auto& f : found) out.push_back(f.path);
  return out;
}

// canonical resolves links and needs the path to exist. The expected paths are therefore
// link-free, and discovery's results must match them in that form.
std::string real(const fs::path& p) { return fs::canonical(p).string(); }

// Each place a Steam installation can be, found on its own.
TEST(SteamDiscovery, EachRootKind) {
  const struct {
    std::string root;  // under the home, or under the XDG data folder
    bool inXdg;
  } cases[] = {
      {".steam/steam", false},
      {".steam/root", false},
      {".steam/debian-installation", false},
      {".local/share/Steam", false},
      {"Steam", true},
      {".var/app/com.valvesoftware.Steam/.local/share/Steam", false},
      {".var/app/com.valvesoftware.Steam/data/Steam", false},
      {".var/app/com.valvesoftware.Steam/.steam/steam", false},
      {"snap/steam/common/.local/share/Steam", false},
  };
  // Each case builds exactly one library, holding 2 items, so exactly one folder must be found.
  // With no acf file the installed count is -1.
  for (const auto& c : cases) {
    Home h;
    const fs::path xdg = h.dir.path() / "xdg";
    const fs::path root =
        h.library(((c.inXdg ? fs::path("xdg") : fs::path("home")) / c.root).string(), 2);
    const auto found = h.find(c.inXdg ? xdg.string() : "");
    ASSERT_EQ(found.size(), 1u) << c.root;
    EXPECT_EQ(found[0].path, real(Home::content(root))) << c.root;
    EXPECT_EQ(found[0].itemFolders, 2) << c.root;
    EXPECT_EQ(found[0].installedItems, -1) << c.root;
  }
}

TEST(SteamDiscovery, XdgDataHomeReplacesTheDefaultUnlessRelative) {
  Home h;
  h.library("home/.local/share/Steam", 1);
  h.library("xdg/Steam", 1);
  const std::string xdg = (h.dir.path() / "xdg").string();
  // An absolute XDG folder replaces the home's .local/share/Steam, so the library placed there is
  // not found.
  EXPECT_EQ(paths(h.find(xdg)),
            std::vector<std::string>{real(Home::content(h.dir.path() / "xdg/Steam"))});
  // A relative XDG folder is ignored, and the default under the home is used.
  EXPECT_EQ(paths(h.find("relative/xdg")),
            std::vector<std::string>{real(Home::content(h.home / ".local/share/Steam"))});
  // With neither a home nor an XDG folder, nothing is searched.
  EXPECT_TRUE(findWorkshopFolders("", "").empty());
}

// The native package's links name one installation three ways.
TEST(SteamDiscovery, ARootReachedThroughLinksCountsOnce) {
  Home h;
  const fs::path root = h.library("home/.local/share/Steam", 3);
  fs::create_directories(h.home / ".steam");
  // Together with the real path, these two links give three names for one root, which must be
  // reported once.
  fs::create_directory_symlink(root, h.home / ".steam/steam");
  fs::create_directory_symlink(root, h.home / ".steam/root");
  // A library list naming the root itself through a link is no second library.
  h.write(root / "steamapps/libraryfolders.vdf", "\"libraryfolders\" { \"0\" { \"path\" \"" +
                                                     (h.home / ".steam/steam").string() + "\" } }");
  const auto found = h.find();
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].path, real(Home::content(root)));
  EXPECT_EQ(found[0].itemFolders, 3);
}

// Each form the library list has had, in each place Steam kept it.
TEST(SteamDiscovery, EachLibraryListFormat) {
  // In the first case ROOT also stands for the root's own path.
  const struct {
    const char* format;
    const char* file;
    std::string text;  // LIB stands for the second library's path
  } cases[] = {
      {"today's blocks", "steamapps/libraryfolders.vdf",
       "\"libraryfolders\"\n{\n\t\"0\"\n\t{\n\t\t\"path\"\t\tROOT\n\t\t\"apps\"\n\t\t{\n\t\t\t\"255710\"\t\t\"1\"\n\t\t}\n\t}\n"
       "\t\"1\"\n\t{\n\t\t\"path\"\t\tLIB\n\t\t\"label\"\t\t\"\"\n\t\t\"apps\"\n\t\t{\n\t\t}\n\t}\n}\n"},
      {"old flat list", "steamapps/libraryfolders.vdf",
       "\"LibraryFolders\"\n{\n\t\"TimeNextStatsReport\"\t\t\"123456\"\n\t\"ContentStatsID\"\t\t\"123456\"\n"
       "\t\"1\"\t\tLIB\n}\n"},
      {"mid-2021 mixed, in config/", "config/libraryfolders.vdf",
       "\"libraryfolders\"\n{\n\t\"contentstatsid\"\t\t\"-4930843302284593488\"\n\t\"1\"\t\tLIB\n}\n"},
      {"mixed, with a block among flat entries", "steamapps/libraryfolders.vdf",
       "\"libraryfolders\"\n{\n\t\"contentstatsid\"\t\t\"1\"\n\t\"1\"\t\t\"/gone\"\n"
       "\t\"2\"\n\t{\n\t\t\"path\"\t\tLIB\n\t}\n}\n"},
  };
  for (const auto& c : cases) {
    Home h;
    const fs::path root = h.library("home/.local/share/Steam", 1);
    const fs::path lib = h.library("disk/SteamLibrary", 4);
    std::string text = c.text;
    // Each placeholder is replaced with the path in double quotes, because these texts leave the
    // placeholders unquoted.
    auto put = [&text](const std::string& word, const fs::path& p) {
      for (size_t at; (at = text.find(word)) != std::string::npos;)
        text.replace(at, word.size(), "\"" + p.string() + "\"");
    };
    put("ROOT", root);
    put("LIB", lib);
    // The list goes under the root, in the file location this case names.
    h.write(root / c.file, text);
    const auto found = h.find();
    // The root's own folder comes first, then the listed library.
    EXPECT_EQ(paths(found),
              (std::vector<std::string>{real(Home::content(root)), real(Home::content(lib))}))
        << c.format;
    // The guard keeps index 1 from being read when fewer than two folders were found.
    if (found.size() == 2) {
      EXPECT_EQ(found[1].itemFolders, 4) << c.format;
    }
  }
}

// What a library list may name that is no workshop folder of the game, and
// lists that name nothing: the root's own folder is still found.
TEST(SteamDiscovery, LibrariesWithoutTheGameOrGoneAndListsThatSayNothing) {
  const struct {
    const char* why;
    std::string list;
    std::vector<std::string> extra;  // libraries found besides the root
  } cases[] = {
      {"a library without the game", "\"libraryfolders\" { \"1\" { \"path\" \"NOGAME\" } }", {}},
      {"a library that no longer exists",
       "\"libraryfolders\" { \"1\" { \"path\" \"GONE\" } \"2\" { \"path\" \"LIB\" } }",
       {"LIB"}},
      {"a path of another system", "\"LibraryFolders\" { \"1\" \"G:\\\\SteamLibrary\" }", {}},
      {"an empty list", "", {}},
      {"a garbled list", "\x7F\xFF{{\"libraryfolders\" \"1\" }}} \"path", {}},
      {"a list of the wrong kind", "\"libraryfolder\" { \"contentid\" \"1\" \"label\" \"\" }", {}},
  };
  // Every case also has a library without the game and a path that was never created, and each
  // expects the root's own folder first.
  for (const auto& c : cases) {
    Home h;
    const fs::path root = h.library("home/.local/share/Steam", 1);
    const fs::path lib = h.library("disk/SteamLibrary", 2);
    const fs::path noGame = h.library("disk/Other", -1);
    std::string text = c.list;
    // No quotes are added here, because these lists already quote their placeholders.
    auto put = [&text](const std::string& word, const std::string& p) {
      for (size_t at; (at = text.find(word)) != std::string::npos;)
        text.replace(at, word.size(), p);
    };
    put("NOGAME", noGame.string());
    // GONE names a folder under the temporary directory that is never created.
    put("GONE", (h.dir.path() / "unplugged/SteamLibrary").string());
    put("LIB", lib.string());
    h.write(root / "steamapps/libraryfolders.vdf", text);
    std::vector<std::string> expected{real(Home::content(root))};
    // LIB maps to the second library; any other extra entry maps to the root.
    for (const auto& e : c.extra) expected.push_back(real(Home::content(e == "LIB" ? lib : root)));
    EXPECT_EQ(paths(h.find()), expected) << c.why;
  }
}

// The item folders are counted (files beside them are not), and the acf's
// installed items are reported beside them.
TEST(SteamDiscovery, ItemCountsAndTheInstalledCount) {
  Home h;
  const fs::path root = h.library("home/.local/share/Steam", 3);
  // A plain file in the content folder is not an item, so the count stays at 3.
  h.write(Home::content(root) / "stray.txt", "not an item");
  // Two ids, 1000 and 1001, sit under WorkshopItemsInstalled, so the installed count is 2. The
  // entry under WorkshopItemDetails is not counted.
  h.write(root / "steamapps/workshop/appworkshop_255710.acf",
          "\"AppWorkshop\"\n{\n\t\"appid\"\t\t\"255710\"\n\t\"WorkshopItemsInstalled\"\n\t{\n"
          "\t\t\"1000\"\n\t\t{\n\t\t\t\"size\"\t\t\"1\"\n\t\t}\n\t\t\"1001\"\n\t\t{\n\t\t}\n\t}\n"
          "\t\"WorkshopItemDetails\"\n\t{\n\t\t\"1000\"\n\t\t{\n\t\t}\n\t}\n}\n");
  const auto found = h.find();
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].itemFolders, 3);
  EXPECT_EQ(found[0].installedItems, 2);
}

TEST(SteamFiles, LibraryPathsOfTheRealLists) {
  EXPECT_EQ(libraryPathsIn(sample("libraryfolders-current.vdf")),
            std::vector<std::string>{"/home/leberton/.local/share/Steam"});
  // The old flat list yields its Windows-style paths as written, with escaped backslashes undone.
  EXPECT_EQ(libraryPathsIn(sample("libraryfolders-old.vdf")),
            (std::vector<std::string>{"G:\\SteamLibrary", "A:\\SteamLibrary"}));
  EXPECT_EQ(libraryPathsIn(sample("libraryfolders-mixed.vdf")),
            (std::vector<std::string>{"/mnt/games/SteamLibrary", "/home/u/游戏库"}));
  // A file that is not a library list yields no paths.
  EXPECT_TRUE(libraryPathsIn(sample("libraryfolder-marker.vdf")).empty());
}

TEST(SteamFiles, InstalledItemsOfAnItemList) {
  const struct {
    const char* why;
    std::string text;
    int installed;
  } cases[] = {
      {"a real installation's list", sample("appworkshop-75-items.acf"), 75},
      {"no installed block", "\"AppWorkshop\" { \"appid\" \"255710\" }", 0},
      {"an empty installed block", "\"AppWorkshop\" { \"WorkshopItemsInstalled\" { } }", 0},
      {"another file", sample("libraryfolders-current.vdf"), -1},
      {"nothing", "", -1},
  };
  for (const auto& c : cases) EXPECT_EQ(installedItemsIn(c.text), c.installed) << c.why;
}

}  // namespace
}  // namespace qlx
