// Every page cut on arbitrary bytes, in both page layouts (name, author,
// description, preview, type, tags, date, full images, needed items and
// DLCs), and the conversion of every piece.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/codepage.h"
#include "workshop/page.h"
#include "workshop/page_categories.h"
#include "workshop/page_images.h"
#include "workshop/page_required.h"

namespace {

// A piece must lie inside the page it was cut from.
void checkInside(std::string_view page, std::string_view piece) {
  if (piece.empty()) return;
  if (piece.data() < page.data() || piece.data() + piece.size() > page.data() + page.size())
    std::abort();
  if (piece.find('\n') != std::string_view::npos) std::abort();
}

// The plain search the skip-table search must agree with.
size_t naiveFind(std::string_view hay, std::string_view needle) {
  auto fold = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; };
  if (needle.size() > hay.size()) return std::string_view::npos;
  for (size_t i = 0; i + needle.size() <= hay.size(); ++i) {
    size_t k = 0;
    while (k < needle.size() && fold(hay[i + k]) == fold(needle[k])) ++k;
    if (k == needle.size()) return i;
  }
  return std::string_view::npos;
}

bool digitsOnly(std::string_view s) {
  return s.find_first_not_of("0123456789") == std::string_view::npos;
}

bool trimmed(std::string_view s) {
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f'; };
  return s.empty() || (!blank(s.front()) && !blank(s.back()));
}

// Needed items name folders: an id is a number without leading zeros,
// never empty, never twice; names carry no blanks at their ends.
void checkRequirements(std::string_view page) {
  const qlx::page::Requirements r = qlx::page::requirements(page);
  for (size_t i = 0; i < r.items.size(); ++i) {
    const auto& item = r.items[i];
    if (item.id.empty() || item.id.size() > 20 || item.id[0] == '0' || !digitsOnly(item.id) ||
        !trimmed(item.name))
      std::abort();
    for (size_t j = 0; j < i; ++j)
      if (r.items[j].id == item.id) std::abort();
    (void)qlx::utf8ToGbk(item.name);
  }
  for (const auto& dlc : r.dlcs) {
    if (!digitsOnly(dlc.appId) || !trimmed(dlc.name)) std::abort();
    (void)qlx::utf8ToGbk(dlc.name);
  }
}

// The same piece: found alike, and then the same bytes of the page.
bool sameCut(const qlx::page::Found& a, const qlx::page::Found& b) {
  if (a.found != b.found || a.references != b.references || a.line != b.line) return false;
  return !a.found || a.line.empty() || a.line.data() == b.line.data();
}

void cut(std::string_view page) {
  using namespace qlx::page;
  // Getting MOD information searches once for all four cuts: it must cut
  // what each cut finds on its own, with the widest pass and the baseline.
  for (const bool widest : {true, false}) {
    useWidestScan(widest);
    const ModInfo info = modInfo(page);
    if (info.live != isLive(page) || !sameCut(info.author, author(page)) ||
        !sameCut(info.name, name(page)) || !sameCut(info.description, description(page)))
      std::abort();
  }
  useWidestScan(true);
  for (Found (*f)(std::string_view) : {author, name, description, previewAddress}) {
    const Found r = f(page);
    checkInside(page, r.line);
    if (!r.found && !r.line.empty()) std::abort();
    (void)qlx::utf8ToGbk(r.line);
  }
  const Tags tags = qlx::page::tags(page);
  for (const auto& v : tags.values) {
    if (!v) continue;
    if (!tags.tagLine) std::abort();
    checkInside(page, *v);
    (void)qlx::utf8ToGbk(*v);
  }
  (void)fallbackCategory(page);
  checkRequirements(page);
  for (const std::string_view link : imageLinks(page)) checkInside(page, link);
  // Today's layout decodes character references; any bytes give some text.
  (void)qlx::utf8ToGbk(decodeReferences(page.substr(0, 4096)));
  if (const Found a = previewAddress(page); a.found) (void)previewForms(a.line);
  // A stored date is always a real one, whatever the page says.
  if (const auto d = updateDate(page, qlx::DateTime{2016, 1, 5, 9, 0, 0})) {
    if (d->month < 1 || d->month > 12 || d->day < 1 || d->day > 31 || d->hour > 23 ||
        d->minute > 59 || d->year < 1900 || d->year > 9999)
      std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view page(reinterpret_cast<const char*>(data), size);
  cut(page);
  // The first bytes as a needle against the rest, and line walking from
  // every line start the search finds.
  if (size > 1) {
    const size_t n = data[0] % 40;
    const std::string_view needle = page.substr(1, n);
    const std::string_view hay = page.substr(1 + needle.size());
    const size_t at = qlx::page::findNoCase(hay, needle);
    if (at != naiveFind(hay, needle)) std::abort();
    if (at != std::string_view::npos) {
      std::string_view line = qlx::page::lineAt(hay, at);
      for (int i = 0; i < 4; ++i) {
        checkInside(hay, line);
        line = qlx::page::nextLine(hay, line);
      }
    }
  }
  return 0;
}
