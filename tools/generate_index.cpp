// Makes a large sample index for trying the program and for benchmarks.
//   qlx_generate_index PATH COUNT
// PATH must not exist yet.
#include <cstdio>
#include <cstdlib>

#include "index/index_store.h"
#include "platform/files.h"
#include "sample_index.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s PATH/DOZevu.edb COUNT\n", argv[0]);
    return 2;
  }
  const std::string path = qlx::fromNativePath(argv[1]);
  std::string error;
  if (!qlx::IndexStore::create(path, &error)) {
    std::fprintf(stderr, "not created: %s\n", error.c_str());
    return 1;
  }
  if (!qlx::fillSampleIndex(path, std::atoi(argv[2]))) return 1;
  std::printf("wrote %s records into %s\n", argv[2], argv[1]);
  return 0;
}
