#include "workshop/page_images.h"

#include <unordered_set>

#include "workshop/page.h"

namespace qlx::page {

namespace {

// All ShowEnlargedImagePreview links come first, then the 'url' links, so page order holds only
// within each marker.
std::vector<std::string_view> currentLinks(std::string_view page) {
  static const Marker kEnlarge("ShowEnlargedImagePreview( '"), kUrl("'url': '");
  std::vector<std::string_view> links;
  std::unordered_set<std::string_view> seen;
  for (const Marker* m : {&kEnlarge, &kUrl}) {
    for (size_t at = m->findIn(page); at != std::string_view::npos; at = m->findIn(page, at + 1)) {
      const std::string_view rest = lineAt(page, at).substr(0);
      const size_t start = at + m->size();
      const size_t lineEnd = static_cast<size_t>(rest.data() + rest.size() - page.data());
      const std::string_view quoted = page.substr(start, lineEnd > start ? lineEnd - start : 0);
      const size_t close = quoted.find('\'');
      if (close == std::string_view::npos) continue;
      std::string_view link = quoted.substr(0, close);
      const size_t query = link.find('?');
      if (query != std::string_view::npos) {
        const size_t slash = link.substr(0, query).rfind('/');
        if (slash == std::string_view::npos) continue;
        link = link.substr(0, slash + 1);
      }
      if (findNoCase(link, "http") != 0 || link.find("://") == std::string_view::npos) continue;
      if (seen.insert(link).second) links.push_back(link);
    }
  }
  return links;
}

}  // namespace

std::vector<std::string_view> imageLinks(std::string_view page) {
  static const Marker kLink("http://image");
  if (kLink.findIn(page) == std::string_view::npos) return currentLinks(page);
  std::vector<std::string_view> links;
  std::unordered_set<std::string_view> seen;
  size_t from = 0;
  for (size_t at = kLink.findIn(page, from); at != std::string_view::npos;
       at = kLink.findIn(page, from)) {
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
