#include "workshop/preview.h"

namespace qlx {
void downloadPreviews(MainContext&) {}
}  // namespace qlx
