#pragma once

#include <memory>

#include "platform/http.h"

namespace qlx {

// The program's HTTP client; defined with the page downloads.
std::unique_ptr<HttpClient> makeCurlHttpClient();

}  // namespace qlx
