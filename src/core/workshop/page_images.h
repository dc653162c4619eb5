#pragma once

#include <string_view>
#include <vector>

namespace qlx::page {

// The full-size image links of a stored page, in page order, each once.
// A line gives at most one link, from its first "http://image" (any letter
// case): the text from there up to and including its sixth "/", taken from
// the line without its last byte. A line whose text holds fewer than six
// "/" gives none. Every link points into the page.
//
// Pages without any such link are read in today's layout: every link in
// ShowEnlargedImagePreview( '...' ) and in the screenshot list's 'url': '...',
// up to and including the "/" before its query.
std::vector<std::string_view> imageLinks(std::string_view page);

}  // namespace qlx::page
