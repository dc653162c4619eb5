#pragma once

#include <string>
#include <string_view>

namespace qlx {

// The MD5 digest of bytes as 32 lower-case hex digits. Pictures are told
// apart by it; it is no protection against anyone.
std::string md5Hex(std::string_view bytes);

}  // namespace qlx
