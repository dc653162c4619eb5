#pragma once

#include <string>

namespace qlx {

// Setting up the data folder: on a first start that finds neither data
// file, and later on request to change the content folder.

// Whether the program should offer the set-up before it starts: it would
// use the per-user data folder (no folder given, none of its own holding an
// index), and that folder holds neither the index nor the settings file.
// GBK paths, as chooseRunDir gives them.
bool setupWanted(const std::string& dirOption, const std::string& ownDir,
                 const std::string& runDir);

struct SetupResult {
  bool ok = false;
  bool indexCreated = false;  // false when an index was there already and kept
  std::string message;        // for the user (GBK) when nothing was set up
};

// Makes dataFolder (and the folders above it) when missing, an empty index
// in it when there is none, and the settings file naming contentFolder and
// the page address prefix: an existing settings file's prefix when it has
// one, else the workshop's own. Each file appears whole or not at all; on
// any failure whatever this call made is taken away again, and an index or
// settings file that was there is left as it was. A folder whose path GBK
// cannot hold (the index keeps paths in GBK) is refused before anything is
// made. Paths are the system's own (UTF-8).
SetupResult setUpDataFolder(const std::string& dataFolder, const std::string& contentFolder);

// Creates an empty index at path (GBK), refusing an existing file. It is
// made under a scratch name and copied into place whole, so the real name
// never holds a half-made index.
bool createEmptyIndex(const std::string& path, std::string* error = nullptr);

}  // namespace qlx
