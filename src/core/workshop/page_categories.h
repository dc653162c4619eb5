#pragma once

#include <array>
#include <optional>
#include <string_view>

#include "platform/clock.h"

namespace qlx::page {

// The type, tags and update date of an item, cut from its stored page the
// way the other cuts work (raw bytes, markers in any letter case, see
// page.h). Every piece points into the page.

// The tag line: the first line holding <div class="workshopTags">. Its
// title (the text between the last "Title\">" and the last ":&nbsp;" before
// the first link) is the main type; the texts of its first three links are
// the tags. A piece whose delimiters are missing or out of order yields no
// value, so no stray HTML is ever taken for a tag.
//
// Today's pages may give the div other attributes before its class, and
// one line may hold several groups, each with its title: the first group's
// title is the main type, and the link texts in order across the groups
// are the tags. Their texts carry character references.
struct Tags {
  bool tagLine = false;
  // 主分类, 明细分类1, 明细分类2, 明细分类3.
  std::array<std::optional<std::string_view>, 4> values;
  bool references = false;  // decode before converting (today's layout)
};
Tags tags(std::string_view page);

// Pages without a tag line: "Mod", "Map" or "SaveGame", the first of the
// three whose link occurs in the page, in that order; empty when none does.
std::string_view fallbackCategory(std::string_view page);

// The update date from the page's details blocks. Each block's date stands
// on the second line after <div class="detailsStatsContainerRight">, after
// its first "\">" and before the line's last 6 bytes, as four words: day,
// month name (a whole word, any letter case), one word, and a 12-hour time
// such as 3:45pm. The page carries no year: it is the year of pageTime (the
// time the page file was written, local), or the year before when the date
// would lie more than a day after pageTime. The last block that gives a real
// date wins; nullopt when none does (an unknown month, a day the month does
// not have, a time without ":" or outside the day). Today's pages may give
// the year: "19 Jul, 2021 @ 9:25am" is that day of that year. Pages fetched
// under other locales put the month first, with or without the year:
// "Sep 11 @ 10:25am", "Sep 11, 2021 @ 10:25am"; the same year rules hold.
std::optional<DateTime> updateDate(std::string_view page, const DateTime& pageTime);

// The month number of a three-letter English month name, 0 when it is none.
int monthNumber(std::string_view word);
// A time word such as 3:45pm or 12:05AM as hour and minute of the day;
// nullopt when it has no ":" or names no time of day.
struct TimeOfDay {
  int hour = 0, minute = 0;
};
std::optional<TimeOfDay> timeOfDay(std::string_view word);

}  // namespace qlx::page
