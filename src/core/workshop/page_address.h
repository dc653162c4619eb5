#pragma once

#include <string>
#include <string_view>

namespace qlx {

// The address of a MOD's workshop page: the page address prefix followed by
// the WorkshopId, nothing between them. Both are GBK texts. The id comes from
// a folder name, so any byte of it that could change where the request goes
// (space, "#", "?", "&", "/", a "%" that does not start an escape, non-ASCII
// letters as UTF-8, ...) is percent-encoded; digits, ASCII letters, "-._~"
// and existing "%XX" escapes stay as they are. The prefix is the user's
// address and keeps its structure; only what cannot stand in an address at
// all is encoded in it (see requestAddress).
std::string pageAddress(std::string_view prefix, std::string_view code);

// An address taken as given (UTF-8 bytes, as cut from a page), made fit to
// request: control bytes, space, non-ASCII bytes, the characters
// "\"<>\\^`{|}" and a "%" not followed by two hex digits are percent-encoded;
// everything else, "?", "#", "&" and "/" included, is kept.
std::string requestAddress(std::string_view address);

}  // namespace qlx
