#include "workshop/page_download.h"

namespace qlx {
void downloadPages(MainContext&) {}
}  // namespace qlx
