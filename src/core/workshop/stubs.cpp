/*
 * Defines the four workshop steps with empty bodies, so calling any of them does nothing.
 */
#include "workshop/mod_info.h"
#include "workshop/page_download.h"
#include "workshop/preview.h"

namespace qlx {
void downloadPages(MainContext&) {}
void extractModInfo(MainContext&) {}
void extractPreviewAddresses(MainContext&) {}
void downloadPreviews(MainContext&) {}
}  // namespace qlx
