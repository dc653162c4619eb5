#include "workshop/mod_info.h"

namespace qlx {
void extractModInfo(MainContext&) {}
}  // namespace qlx
