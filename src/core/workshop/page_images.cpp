#include "workshop/page_images.h"

#include <unordered_set>

#include "workshop/page.h"

namespace qlx::page {

std::vector<std::string_view> imageLinks(std::string_view page) {
  static const Marker kLink("http://image");
  std::vector<std::string_view> links;
  std::unordered_set<std::string_view> seen;
  size_t from = 0;
  for (size_t at = kLink.findIn(page, from); at != std::string_view::npos; at = kLink.findIn(page, from)) {
    const std::string_view line = lineAt(page, at);
    const size_t lineEnd = static_cast<size_t>(line.data() + line.size() - page.data());
    // Only the first marker of a line counts.
    from = lineEnd + 1;
    const std::string_view text = page.substr(at, lineEnd - at - 1);
    size_t slash = std::string_view::npos;
    size_t pos = 0;
    int found = 0;
    while (found < 6 && (slash = text.find('/', pos)) != std::string_view::npos) {
      ++found;
      pos = slash + 1;
    }
    if (found < 6) continue;
    const std::string_view link = text.substr(0, pos);
    if (seen.insert(link).second) links.push_back(link);
  }
  return links;
}

}  // namespace qlx::page
