#include "program/steam_libraries.h"

#include <cstdlib>
#include <filesystem>
#include <set>

#include "platform/files.h"
#include "platform/keyvalues.h"

namespace fs = std::filesystem;

namespace qlx {

namespace {

// Steam's lists are small; an item list of a large collection is a few
// megabytes. Anything beyond these is not a file Steam wrote.
constexpr size_t kMaxLibraryList = 1 << 20;
constexpr size_t kMaxItemList = 64 << 20;

bool allDigits(std::string_view s) {
  if (s.empty()) return false;
  for (const char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

}  // namespace

std::vector<std::string> steamRootCandidates(const std::string& home,
                                             const std::string& xdgDataHome) {
  std::vector<std::string> roots;
  const fs::path h(home);
  if (!home.empty() && h.is_absolute()) {
    for (const char* link : {".steam/steam", ".steam/root", ".steam/debian-installation"})
      roots.push_back((h / link).string());
  }
  if (!xdgDataHome.empty() && fs::path(xdgDataHome).is_absolute())
    roots.push_back((fs::path(xdgDataHome) / "Steam").string());
  else if (!home.empty() && h.is_absolute()) roots.push_back((h / ".local/share/Steam").string());
  if (!home.empty() && h.is_absolute()) {
    const fs::path flatpak = h / ".var/app/com.valvesoftware.Steam";
    for (const char* inside : {".local/share/Steam", "data/Steam", ".steam/steam"})
      roots.push_back((flatpak / inside).string());
    roots.push_back((h / "snap/steam/common/.local/share/Steam").string());
  }
  return roots;
}

std::vector<std::string> libraryPathsIn(std::string_view vdf) {
  std::vector<std::string> paths;
  const KeyValue file = parseKeyValues(vdf);
  // "libraryfolders" today and in mid-2021, "LibraryFolders" before.
  const KeyValue* list = file.find("libraryfolders");
  if (!list || !list->block) return paths;
  for (const KeyValue& entry : list->children) {
    // Numbered entries only: the old formats keep counters such as
    // "TimeNextStatsReport" and "ContentStatsID" beside them.
    if (!allDigits(entry.key)) continue;
    std::string path = entry.block ? entry.text("path") : entry.value;
    if (!path.empty()) paths.push_back(std::move(path));
  }
  return paths;
}

int installedItemsIn(std::string_view acf) {
  const KeyValue file = parseKeyValues(acf);
  const KeyValue* app = file.find("AppWorkshop");
  if (!app || !app->block) return -1;
  const KeyValue* installed = app->find("WorkshopItemsInstalled");
  if (!installed || !installed->block) return 0;
  int n = 0;
  for (const KeyValue& item : installed->children)
    if (item.block && allDigits(item.key)) ++n;
  return n;
}

std::vector<WorkshopFolder> findWorkshopFolders(const std::string& home,
                                                const std::string& xdgDataHome) {
  std::vector<WorkshopFolder> found;
  std::set<fs::path> rootsSeen, librariesSeen;
  for (const std::string& candidate : steamRootCandidates(home, xdgDataHome)) {
    const fs::path root = realPath(candidate);
    std::error_code ec;
    if (root.empty() || !fs::is_directory(root, ec) || !rootsSeen.insert(root).second) continue;
    // The root is a library itself; its lists name the others. Steam has
    // kept the list in steamapps/ and, for a while, a copy in config/.
    std::vector<std::string> libraries{root.string()};
    for (const char* list : {"steamapps/libraryfolders.vdf", "config/libraryfolders.vdf"}) {
      std::string bytes;
      if (!readRegularFile(root / list, bytes, kMaxLibraryList)) continue;
      for (std::string& path : libraryPathsIn(bytes)) libraries.push_back(std::move(path));
    }
    for (const std::string& library : libraries) {
      // Paths of other systems ("G:\SteamLibrary") and relative ones name
      // nothing here.
      if (!fs::path(library).is_absolute()) continue;
      const fs::path real = realPath(library);
      if (real.empty() || !librariesSeen.insert(real).second) continue;
      const fs::path content = real / "steamapps/workshop/content" / kWorkshopAppId;
      if (!fs::is_directory(content, ec)) continue;
      WorkshopFolder folder;
      folder.path = content.string();
      folder.itemFolders = countSubfolders(content);
      std::string acf;
      if (readRegularFile(
              real / "steamapps/workshop" / (std::string("appworkshop_") + kWorkshopAppId + ".acf"),
              acf, kMaxItemList))
        folder.installedItems = installedItemsIn(acf);
      found.push_back(std::move(folder));
    }
  }
  return found;
}

std::vector<WorkshopFolder> findWorkshopFolders() {
  auto env = [](const char* name) {
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
  };
  return findWorkshopFolders(env("HOME"), env("XDG_DATA_HOME"));
}

}  // namespace qlx
