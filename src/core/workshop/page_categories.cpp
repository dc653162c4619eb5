#include "workshop/page_categories.h"

#include <chrono>
#include <vector>

#include "platform/clock.h"
#include "platform/number_text.h"
#include "workshop/page.h"

namespace qlx::page {

namespace {

constexpr size_t npos = std::string_view::npos;

const Marker& tagsMarker() {
  static const Marker m("<div class=\"workshopTags\">");
  return m;
}
const Marker& linkMarker() {
  static const Marker m("<a href=");
  return m;
}
const Marker& detailsMarker() {
  static const Marker m("<div class=\"detailsStatsContainerRight\">");
  return m;
}

// Offset of the last occurrence of needle in hay, ignoring ASCII case.
size_t findLastNoCase(std::string_view hay, std::string_view needle) {
  size_t last = npos;
  for (size_t at = findNoCase(hay, needle); at != npos; at = findNoCase(hay, needle, at + 1))
    last = at;
  return last;
}

// The text between the last `open` and the last `close` of a piece; nullopt
// when either is missing or the close stands before the end of the open.
std::optional<std::string_view> between(std::string_view piece, std::string_view open,
                                        std::string_view close) {
  const size_t a = findLastNoCase(piece, open);
  const size_t b = findLastNoCase(piece, close);
  if (a == npos || b == npos || b < a + open.size()) return std::nullopt;
  return piece.substr(a + open.size(), b - a - open.size());
}

// Splits at every occurrence of the separator: a piece before each
// separator, even an empty one, and the rest after the last separator only
// when it is not empty.
template <typename Find>
std::vector<std::string_view> split(std::string_view text, size_t sepSize, Find find) {
  std::vector<std::string_view> pieces;
  size_t from = 0;
  for (size_t at = find(text, 0); at != npos; at = find(text, from)) {
    pieces.push_back(text.substr(from, at - from));
    from = at + sepSize;
  }
  if (from < text.size()) pieces.push_back(text.substr(from));
  return pieces;
}

std::string_view upperAscii(std::string_view s, char* buf, size_t cap) {
  if (s.size() > cap) return {};
  for (size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    buf[i] = c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
  }
  return {buf, s.size()};
}

}  // namespace

namespace {

const Marker& tagsClassMarker() {
  static const Marker m("class=\"workshopTags\"");
  return m;
}
const Marker& groupTitleMarker() {
  static const Marker m("workshopTagsTitle\"");
  return m;
}

// Today's tag line: the first group's title, then every link's text in
// order, as long as each has its end.
Tags currentTags(std::string_view line) {
  Tags out;
  out.tagLine = true;
  out.references = true;
  size_t at = groupTitleMarker().findIn(line);
  if (at != npos) {
    const size_t open = line.find('>', at);
    const size_t end = open == npos ? npos : findNoCase(line, ":&nbsp;", open);
    if (end != npos) out.values[0] = line.substr(open + 1, end - open - 1);
  }
  size_t k = 1;
  for (at = findNoCase(line, "<a "); at != npos && k < out.values.size();
       at = findNoCase(line, "<a ", at + 1)) {
    const size_t open = line.find('>', at);
    const size_t end = open == npos ? npos : findNoCase(line, "</a>", open);
    if (end == npos) break;
    out.values[k++] = line.substr(open + 1, end - open - 1);
    at = end;
  }
  return out;
}

size_t countOf(std::string_view text, const Marker& m) {
  size_t n = 0;
  for (size_t at = m.findIn(text); at != npos; at = m.findIn(text, at + 1)) ++n;
  return n;
}

}  // namespace

Tags tags(std::string_view page) {
  Tags out;
  const Found line = firstLineContaining(page, tagsMarker());
  if (!line.found) {
    // Today's pages: the class among other attributes of a div.
    for (size_t at = tagsClassMarker().findIn(page); at != npos;
         at = tagsClassMarker().findIn(page, at + 1)) {
      const std::string_view l = lineAt(page, at);
      const size_t start = at - static_cast<size_t>(l.data() - page.data());
      const size_t tag = l.substr(0, start).rfind('<');
      if (tag != npos && findNoCase(l.substr(tag, 5), "<div ") == 0) return currentTags(l);
    }
    return out;
  }
  if (countOf(line.line, groupTitleMarker()) > 1) return currentTags(line.line);
  out.tagLine = true;
  const auto pieces = split(line.line, linkMarker().size(), [](std::string_view t, size_t from) {
    return linkMarker().findIn(t, from);
  });
  // A line without any link still carries its title.
  if (!pieces.empty()) out.values[0] = between(pieces[0], "Title\">", ":&nbsp;");
  for (size_t k = 1; k < pieces.size() && k < out.values.size(); ++k)
    out.values[k] = between(pieces[k], "\">", "</a>");
  return out;
}

std::string_view fallbackCategory(std::string_view page) {
  static const Marker kMod("Mod\">Mod</a>"), kMap("Map\">Map</a>"),
      kSave("SaveGame\">SaveGame</a>");
  if (kMod.findIn(page) != npos) return "Mod";
  if (kMap.findIn(page) != npos) return "Map";
  if (kSave.findIn(page) != npos) return "SaveGame";
  return {};
}

int monthNumber(std::string_view word) {
  static constexpr std::string_view kMonths[12] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                                   "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
  char buf[3];
  const std::string_view up = upperAscii(word, buf, sizeof buf);
  if (up.size() != 3) return 0;
  for (int m = 0; m < 12; ++m)
    if (up == kMonths[m]) return m + 1;
  return 0;
}

std::optional<TimeOfDay> timeOfDay(std::string_view w) {
  const size_t colon = w.find(':');
  if (colon == npos) return std::nullopt;
  const long long hh = leadingInteger(w.substr(0, colon));
  const long long mm = leadingInteger(w.substr(colon + 1));
  char buf[2];
  const bool am = w.size() >= 2 && upperAscii(w.substr(w.size() - 2), buf, 2) == "AM";
  // The hour is checked before it is used: a page may hold any number.
  if (hh < 0 || hh > 12 || mm < 0 || mm > 59) return std::nullopt;
  // 12 am is midnight, 12 pm noon; a time without am is taken as pm.
  const long long hour = am ? (hh == 12 ? 0 : hh) : (hh == 12 ? 12 : hh + 12);
  if (hour > 23) return std::nullopt;
  return TimeOfDay{static_cast<int>(hour), static_cast<int>(mm)};
}

std::optional<DateTime> updateDate(std::string_view page, const DateTime& pageTime) {
  std::optional<DateTime> result;
  const std::optional<TimePoint> written = fromLocalDateTime(pageTime);
  size_t from = 0;
  for (size_t at = detailsMarker().findIn(page, from); at != npos;
       at = detailsMarker().findIn(page, from)) {
    const std::string_view marker = lineAt(page, at);
    const std::string_view text = nextLine(page, nextLine(page, marker));
    // The scan for further blocks goes on after the date line.
    from = static_cast<size_t>(text.data() + text.size() - page.data());
    if (from <= at) from = at + 1;
    const size_t quote = text.find("\">");
    if (quote == npos) continue;
    const long long len = static_cast<long long>(text.size()) - static_cast<long long>(quote) - 8;
    if (len <= 0) continue;
    const std::string_view d = text.substr(quote + 2, static_cast<size_t>(len));
    const auto words = split(d, 1, [](std::string_view t, size_t f) { return t.find(' ', f); });
    if (words.size() < 4) continue;
    auto isYear = [](std::string_view w) {
      return w.size() == 4 && w.find_first_not_of("0123456789") == std::string_view::npos;
    };
    int month = monthNumber(words[1]);
    int year = pageTime.year;
    bool yearGiven = false;
    std::string_view dayWord = words[0];
    std::string_view timeWord = words[3];
    if (month == 0 && monthNumber(words[0]) != 0) {
      // Pages fetched under other locales put the month first:
      // "Sep 11 @ 10:25am", "Sep 11, 2021 @ 10:25am".
      std::string_view d = words[1];
      if (words.size() >= 5 && d.ends_with(',') && isYear(words[2])) {
        d.remove_suffix(1);
        year = static_cast<int>(leadingInteger(words[2]));
        yearGiven = true;
        timeWord = words[4];
      }
      if (d.empty() || d.find_first_not_of("0123456789") != std::string_view::npos) continue;
      month = monthNumber(words[0]);
      dayWord = d;
    } else if (month == 0 && words.size() >= 5 && words[1].ends_with(',') && isYear(words[2])) {
      // Today's pages: "19 Jul, 2021 @ 9:25am".
      month = monthNumber(words[1].substr(0, words[1].size() - 1));
      year = static_cast<int>(leadingInteger(words[2]));
      yearGiven = true;
      timeWord = words[4];
    }
    const long long day = leadingInteger(dayWord);
    const std::optional<TimeOfDay> time = timeOfDay(timeWord);
    if (month == 0 || day < 1 || day > 31 || !time) continue;
    DateTime dt{year, month, static_cast<int>(day), time->hour, time->minute, 0};
    std::optional<TimePoint> when = fromLocalDateTime(dt);
    // A page that shows no year: a date more than a day after the page was
    // written belongs to the year before (20 Dec on a page of 5 Jan).
    if (!yearGiven && when && written && *when > *written + std::chrono::hours(24)) {
      --dt.year;
      when = fromLocalDateTime(dt);
    }
    if (when) result = dt;
  }
  return result;
}

}  // namespace qlx::page
