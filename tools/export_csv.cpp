// Writes every record of an index to a CSV file (UTF-8, RFC 4180) that
// spreadsheet programs and scripts read.
//   qlx_export_csv [--force] INDEX OUT.csv
// Refuses a file that is not an index, and an existing OUT.csv unless
// --force is given. Exit status: 0 written, 1 refused or failed, 2 usage.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "export/csv_export.h"
#include "platform/files.h"

namespace {

void usage(std::FILE* to, const char* self) {
  std::fprintf(to,
               "usage: %s [--force] INDEX OUT.csv\n"
               "Writes every record of INDEX (a DOZevu.edb) to OUT.csv as UTF-8 CSV.\n"
               "  --force   replace OUT.csv when it exists\n",
               self);
}

}  // namespace

int main(int argc, char** argv) {
  bool force = false;
  std::vector<const char*> paths;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--force") == 0) {
      force = true;
    } else if (std::strcmp(argv[i], "--help") == 0) {
      usage(stdout, argv[0]);
      return 0;
    } else if (argv[i][0] == '-' && argv[i][1] != '\0' && std::strcmp(argv[i], "--") != 0) {
      std::fprintf(stderr, "%s: unknown option %s\n", argv[0], argv[i]);
      usage(stderr, argv[0]);
      return 2;
    } else if (std::strcmp(argv[i], "--") != 0) {
      paths.push_back(argv[i]);
    }
  }
  if (paths.size() != 2) {
    usage(stderr, argv[0]);
    return 2;
  }
  std::string error;
  const auto result = qlx::exportIndexCsv(qlx::fromNativePath(paths[0]),
                                          qlx::fromNativePath(paths[1]), force, &error);
  switch (result) {
    case qlx::CsvExportResult::Ok: return 0;
    case qlx::CsvExportResult::TargetExists:
      std::fprintf(stderr, "%s: %s exists; not overwritten (use --force)\n", argv[0], paths[1]);
      return 1;
    case qlx::CsvExportResult::NotAnIndex:
      std::fprintf(stderr, "%s: %s is not an index file\n", argv[0], paths[0]);
      return 1;
    case qlx::CsvExportResult::Failed: break;
  }
  std::fprintf(stderr, "%s: export failed: %s\n", argv[0], error.c_str());
  return 1;
}
