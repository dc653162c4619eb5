// Creates an empty index file with the nineteen fields.
//   qlx_make_index PATH
// Refuses to touch a file that already exists.
#include <cstdio>
#include <string>

#include "index/index_store.h"
#include "platform/files.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s PATH/DOZevu.edb\n", argv[0]);
    return 2;
  }
  std::string error;
  if (!qlx::IndexStore::create(qlx::fromNativePath(argv[1]), &error)) {
    std::fprintf(stderr, "not created: %s\n", error.c_str());
    return 1;
  }
  std::printf("created empty index %s\n", argv[1]);
  return 0;
}
