#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qlx {

// Finding the workshop content folders of the game on this machine, through
// the Steam installations in a home folder.
//
// Paths here are the system's own (UTF-8 on Linux), not GBK texts: Steam
// writes its library paths in UTF-8, and a folder whose path GBK cannot
// hold must still be seen as it is, so that the set-up can refuse it by
// name instead of turning it into question marks.

constexpr const char* kWorkshopAppId = "255710";

// A workshop content folder of the game and what it holds.
struct WorkshopFolder {
  std::string path;     // <library>/steamapps/workshop/content/255710, the library's real path
  int itemFolders = 0;  // its sub-folders, one per item
  // Items appworkshop_255710.acf lists as installed; -1 when the library has
  // no readable such file.
  int installedItems = -1;
};

// Where Steam installations may be, in the order they are tried: the
// ~/.steam links of the native package, $XDG_DATA_HOME/Steam (by default
// ~/.local/share/Steam), the Flatpak's folders and the Snap's. xdgDataHome
// is the environment's value; an empty or relative one is ignored, as the
// base directory rules ask.
std::vector<std::string> steamRootCandidates(const std::string& home,
                                             const std::string& xdgDataHome);

// The library paths a libraryfolders.vdf text names, in file order: the
// blocks of today's format ("0" { "path" "..." }) and the flat entries of
// the older ones ("1" "..."), whichever case the outer key is written in.
std::vector<std::string> libraryPathsIn(std::string_view vdf);

// How many items an appworkshop_<app>.acf text lists as installed; -1 when
// the text is not such a file.
int installedItemsIn(std::string_view acf);

// Every workshop content folder of the game: each Steam root found under
// the home (a root met twice through links counts once), each library its
// lists name (the root itself first), each library that exists and holds
// the game's workshop content, once by its real path. Reads nothing but the
// given home and XDG data folder and the libraries they name.
std::vector<WorkshopFolder> findWorkshopFolders(const std::string& home,
                                                const std::string& xdgDataHome);
// findWorkshopFolders with this process's HOME and XDG_DATA_HOME.
std::vector<WorkshopFolder> findWorkshopFolders();

}  // namespace qlx
