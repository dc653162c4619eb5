#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/http.h"

namespace qlx {

// The addresses a preview picture is fetched from, in the order they are
// tried until one gives the picture: two sizes of it, then the stored
// address alone; each made fit to request.
std::vector<std::string> previewForms(std::string_view storedAddress);

}  // namespace qlx
