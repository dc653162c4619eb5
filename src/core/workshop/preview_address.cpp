#include "workshop/preview.h"

namespace qlx {
void extractPreviewAddresses(MainContext&) {}
}  // namespace qlx
