/*
 * Turns argv into a CommandLine and chooses the folder the data files are read from. Arguments are
 * read left to right until one changes the action from Run. Toolkit options are passed on in rest
 * as the original argv pointers, so rest is only usable while argv is. chooseRunDir takes the
 * environment's values as parameters, and a two-argument wrapper fills them in from the process
 * environment.
 */
#include "program/command_line.h"

#include <cstdlib>
#include <cstring>

#include "platform/files.h"

namespace qlx {

namespace {
constexpr const char* kProgramFolder = "qinglanxia";
}  // namespace

CommandLine parseCommandLine(int argc, char** argv) {
  CommandLine cl;
  // The toolkit expects the program name first, so rest starts with it.
  if (argc > 0) cl.rest.push_back(argv[0]);
  auto refuse = [&](std::string why) {
    cl.action = CommandLine::Action::Usage;
    cl.error = std::move(why);
  };
  // The loop stops at the first argument that sets Help, Version or Usage.
  for (int i = 1; i < argc && cl.action == CommandLine::Action::Run; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      cl.action = CommandLine::Action::Help;
    } else if (arg == "--version") {
      cl.action = CommandLine::Action::Version;
    } else if (arg == "--setup") {
      cl.setup = true;
    } else if (arg == "--dir") {
      // Only a missing or empty next argument is refused; "--dir -x" takes "-x" as the folder.
      if (i + 1 >= argc || argv[i + 1][0] == '\0') refuse("--dir needs a folder");
      else cl.dir = fromNativePath(argv[++i]);
    } else if (arg.rfind("--dir=", 0) == 0) {
      // "--dir=" is exactly six characters, so this is the form with no value.
      if (arg.size() == 6) refuse("--dir needs a folder");
      else cl.dir = fromNativePath(arg.substr(6));
    } else if (arg.rfind("--", 0) == 0 || arg.empty() || arg[0] != '-') {
      refuse("unknown argument " + arg);
    } else {
      // A toolkit option; its value, if it has one, follows it unchanged.
      cl.rest.push_back(argv[i]);
      // The next argument is taken as the value when it does not start with "-". "-style fusion"
      // keeps both words, while in "-reverse -style" "-reverse" stands alone.
      if (i + 1 < argc && argv[i + 1][0] != '-') cl.rest.push_back(argv[++i]);
    }
  }
  // The first decision stands: nothing after --help or a refusal is read.
  return cl;
}

std::string helpText(const std::string& programName) {
  return "Usage: " + programName +
         " [--dir DIR] [--setup]\n"
         "A desktop tool for a collection of Steam Workshop items.\n"
         "\n"
         "  --dir DIR   look for the index (DOZevu.edb) and the settings file\n"
         "              (ZEZuroz.txt) in DIR\n"
         "  --setup     choose the workshop content folder again before the main\n"
         "              window opens (creates the index when there is none)\n"
         "  --help      show this text and quit\n"
         "  --version   show the version and quit\n"
         "\n"
         "Without --dir the files are looked for in the program's own folder when\n"
         "it holds DOZevu.edb, otherwise in $XDG_DATA_HOME/qinglanxia (by default\n"
         "~/.local/share/qinglanxia).\n"
         "\n"
         "DOZevu.edb is the index, one record per item folder. ZEZuroz.txt holds\n"
         "two lines: the workshop content folder (with one folder per item, named\n"
         "by its id, e.g. ~/.local/share/Steam/steamapps/workshop/content/255710)\n"
         "and the page address prefix to which an item id is appended\n"
         "(https://steamcommunity.com/sharedfiles/filedetails/?id=). It is read\n"
         "as GBK; a file in UTF-8 is read as UTF-8 when it starts with a byte order\n"
         "mark, or when only its UTF-8 reading names an existing folder.\n"
         "\n"
         "When the data folder holds neither file, a first start offers a set-up:\n"
         "it lists the workshop folders of the Steam installations it finds, and\n"
         "creates the folder, an empty index and ZEZuroz.txt (in GBK) for the one\n"
         "chosen; a folder whose path GBK cannot hold is refused. qlx_make_index\n"
         "DIR/DOZevu.edb makes an empty index by hand.\n";
}

std::string chooseRunDir(const std::string& dirOption, const std::string& ownDir,
                         const std::string& xdgDataHome, const std::string& home) {
  // Precedence: --dir, then the program's own folder, then the XDG folder, then HOME.
  if (!dirOption.empty()) return dirOption;
  // The program's own folder counts only when it already holds the index.
  if (!ownDir.empty() && fileExists(joinPath(ownDir, "DOZevu.edb"))) return ownDir;
  // A relative XDG_DATA_HOME is invalid and ignored, as the base directory
  // rules ask.
  if (!xdgDataHome.empty() && xdgDataHome[0] == '/') return joinPath(xdgDataHome, kProgramFolder);
  return joinPath(joinPath(home, ".local/share"), kProgramFolder);
}

std::string chooseRunDir(const std::string& dirOption, const std::string& ownDir) {
  auto env = [](const char* name) {
    const char* v = std::getenv(name);
    // An unset variable becomes an empty string, which the four-argument version treats as unset.
    return v ? fromNativePath(v) : std::string();
  };
  return chooseRunDir(dirOption, ownDir, env("XDG_DATA_HOME"), env("HOME"));
}

}  // namespace qlx
