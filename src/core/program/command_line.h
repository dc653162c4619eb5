#pragma once

#include <string>
#include <vector>

namespace qlx {

// What the program was asked to do on its command line.
struct CommandLine {
  enum class Action { Run, Help, Version, Usage };
  Action action = Action::Run;
  std::string dir;          // --dir, as given (GBK); empty when not given
  bool setup = false;       // --setup: the set-up dialog before the main window
  std::string error;        // why the command line was refused (Usage)
  std::vector<char*> rest;  // arguments left to the window toolkit, argv[0] first
};

// Reads --help (-h), --version, --setup, --dir DIR and --dir=DIR. Other arguments
// that start with a single "-" are the window toolkit's (-platform, -style)
// and are left in rest; an unknown "--" option or a stray word is refused.
CommandLine parseCommandLine(int argc, char** argv);

// The text --help prints (UTF-8).
std::string helpText(const std::string& programName);

// The folder where the index and the settings file are looked for: DIR of
// --dir when given; else the program's own folder when it holds the index
// (a copy unpacked and run in place); else the per-user data folder,
// $XDG_DATA_HOME/qinglanxia, or ~/.local/share/qinglanxia when that variable
// is unset, empty or not absolute. Paths are GBK; xdgDataHome and home are
// the environment's values (empty when unset).
std::string chooseRunDir(const std::string& dirOption, const std::string& ownDir,
                         const std::string& xdgDataHome, const std::string& home);

// chooseRunDir with the values of this process's environment.
std::string chooseRunDir(const std::string& dirOption, const std::string& ownDir);

}  // namespace qlx
