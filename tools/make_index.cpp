// Creates an empty index file with the nineteen fields.
//   qlx_make_index PATH
// Makes the folders above PATH when they are missing; refuses to touch a
// file that already exists.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/codepage.h"
#include "platform/files.h"
#include "program/first_run.h"

namespace {

void usage(std::FILE* to, const char* program) {
  std::fprintf(to,
               "Usage: %s PATH/DOZevu.edb\n"
               "Creates an empty index at PATH/DOZevu.edb, and the folders above it\n"
               "when they are missing. An existing file is never overwritten.\n"
               "The program looks for the index in its data folder, by default\n"
               "~/.local/share/qinglanxia, beside the settings file ZEZuroz.txt.\n",
               program);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    usage(stdout, argv[0]);
    return 0;
  }
  // An option is never taken for a file name: a file that starts with "-"
  // is named as ./-name.
  if (argc != 2 || argv[1][0] == '-' || argv[1][0] == '\0') {
    usage(stderr, argv[0]);
    return 2;
  }
  // The program holds paths in GBK: a path it cannot hold would name some
  // other file.
  if (!qlx::fitsGbk(argv[1])) {
    std::fprintf(stderr, "not created: the path has characters GBK cannot hold: %s\n", argv[1]);
    return 1;
  }
  const std::string path = qlx::fromNativePath(argv[1]);
  const std::filesystem::path parent = qlx::nativePath(path).parent_path();
  // Folders made for an index that then fails go again.
  std::vector<std::string> made;
  auto unmake = [&made] {
    for (auto it = made.rbegin(); it != made.rend(); ++it) qlx::removeFile(*it);
  };
  if (!parent.empty() && !qlx::makeDirectories(qlx::fromNativePath(parent), made)) {
    unmake();
    std::fprintf(stderr, "not created: cannot make the folder %s\n", parent.c_str());
    return 1;
  }
  std::string error;
  if (!qlx::createEmptyIndex(path, &error)) {
    unmake();
    std::fprintf(stderr, "not created: %s\n", error.c_str());
    return 1;
  }
  std::printf("created empty index %s\n", argv[1]);
  return 0;
}
