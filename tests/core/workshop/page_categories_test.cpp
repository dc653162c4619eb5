/*
 * Checks the category and date cuts of an item page. page::tags reads the first line holding a div
 * of class workshopTags: a title and up to three link texts. fallbackCategory picks Mod, Map or
 * SaveGame from tag links anywhere on the page. monthNumber and timeOfDay read single date words,
 * and updateDate reads the last details block into a DateTime, taking the year from the date
 * itself or else from the page file's time. Markers and month names match in any ASCII letter
 * case.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "workshop/page_categories.h"

namespace qlx {
namespace {

using Values = std::vector<std::optional<std::string>>;

// page::Tags holds four optional views, the group title in slot 0 and link texts in slots 1 to 3;
// copying them into strings lets cases compare against plain values.
Values valuesOf(const page::Tags& t) {
  Values v(4);
  for (size_t i = 0; i < 4; ++i)
    if (t.values[i]) v[i] = std::string(*t.values[i]);
  return v;
}

// A title is taken only when ":&nbsp;" follows it, as the case without it shows.
const std::string kTitle =
    "<div class=\"workshopTags\"><span class=\"workshopTagsTitle\">Type:&nbsp;</span>";
std::string link(const std::string& text) {
  return "<a href=\"https://example.test/?tag=" + text + "\">" + text + "</a>";
}

TEST(PageTags, TitleAndUpToThreeLinkTexts) {
  struct Case {
    const char* what;
    std::string line;
    Values want;
  } cases[] = {
      {"two links",
       kTitle + link("Mod") + ", " + link("Weapons") + "</div>",
       {"Type", "Mod", "Weapons", {}}},
      {"five links: the fourth and fifth are dropped",
       kTitle + link("A") + link("B") + link("C") + link("D") + link("E"),
       {"Type", "A", "B", "C"}},
      {"no :&nbsp; after the title",
       "<div class=\"workshopTags\"><span class=\"workshopTagsTitle\">Type</span>" + link("A"),
       {{}, "A", {}, {}}},
      {"no link: the title alone", kTitle + "</div>", {"Type", {}, {}, {}}},
      {"markers in other letter cases",
       "<DIV CLASS=\"WORKSHOPTAGS\"><span class=\"workshopTagsTITLE\">Type:&NBSP;</span><A HREF=\"x\">Mod</A>",
       {"Type", "Mod", {}, {}}},
      {"a link piece without its closing tag",
       kTitle + "<a href=\"x\">broken" + link("B"),
       {"Type", {}, "B", {}}},
      {"an empty link text is a value", kTitle + "<a href=\"x\"></a>", {"Type", "", {}, {}}},
      {"Chinese tag texts stay raw UTF-8",
       kTitle + link("武器") + link("地图"),
       {"Type", "武器", "地图", {}}},
  };
  for (const Case& c : cases) {
    // Each line is wrapped with a tab and CR LF lines around it, so the tag line is found in the
    // middle of a page.
    const std::string page = "<html>\r\n<body>\r\n\t" + c.line + "\r\n</body>\r\n";
    const page::Tags t = page::tags(page);
    EXPECT_TRUE(t.tagLine) << c.what;
    EXPECT_EQ(valuesOf(t), c.want) << c.what;
  }
}

TEST(PageTags, OnlyTheFirstTagLineCountsAndNoLineMeansNoTagLine) {
  // Two tag lines: only the first line's link fills the values.
  const std::string page = kTitle + link("First") + "\n" + kTitle + link("Second") + "\n";
  EXPECT_EQ(valuesOf(page::tags(page))[1], "First");
  EXPECT_FALSE(page::tags("<html>\n<a href=\"x\">Mod</a>\n").tagLine);
  EXPECT_FALSE(page::tags("").tagLine);
}

TEST(PageTags, FallbackCategoryTakesModThenMapThenSaveGame) {
  // Mod beats Map even when Map comes first, and "Mods" matches nothing, so a tag must be the
  // whole word.
  const std::pair<std::string, std::string> cases[] = {
      {"x\n<a href=\"?tags=Map\">Map</a>\n", "Map"},
      {"<a href=\"?tags=Map\">Map</a>\n<a href=\"?tags=Mod\">Mod</a>\n", "Mod"},
      {"<a href=\"?tags=SaveGame\">SaveGame</a>\n", "SaveGame"},
      {"<a href=\"?tags=mod\">mod</a>\n", "Mod"},  // any letter case
      {"<a href=\"?tags=Mods\">Mods</a>\n", ""},
      {"", ""},
  };
  for (const auto& [page, want] : cases) EXPECT_EQ(page::fallbackCategory(page), want) << page;
}

TEST(PageDate, MonthIsAWholeThreeLetterWord) {
  // Only an exact three-letter name counts; a longer word, trailing punctuation or a short word
  // gives 0, like an unknown one.
  const std::pair<std::string, int> cases[] = {
      {"Mar", 3},   {"MAR", 3},  {"mar", 3}, {"Jan", 1}, {"dec", 12},
      {"March", 0}, {"Mar,", 0}, {"Ma", 0},  {"", 0},    {"Foo", 0},
  };
  for (const auto& [word, want] : cases) EXPECT_EQ(page::monthNumber(word), want) << word;
}

TEST(PageDate, TwelveHourTimes) {
  struct Case {
    const char* word;
    // 12am maps to hour 0 and 12pm stays 12, a single-digit minute is accepted and a word without
    // am or pm reads as pm; hours over 12, minutes over 59 and a missing colon give no time.
    int hour, minute;  // -1: no time
  } cases[] = {
      {"3:45pm", 15, 45},
      {"3:45PM", 15, 45},
      {"11:05am", 11, 5},
      {"12:30am", 0, 30},
      {"12:30pm", 12, 30},
      {"3:5pm", 15, 5},
      {"12:00AM", 0, 0},
      {"3:45", 15, 45},
      {"345pm", -1, -1},
      {"13:00pm", -1, -1},
      {"3:75pm", -1, -1},
      {"", -1, -1},
      {"99999999999999999999:00pm", -1, -1},  // no overflow on an absurd hour
  };
  for (const Case& c : cases) {
    const auto t = page::timeOfDay(c.word);
    if (c.hour < 0) {
      EXPECT_FALSE(t) << c.word;
    } else {
      ASSERT_TRUE(t) << c.word;
      EXPECT_EQ(t->hour, c.hour) << c.word;
      EXPECT_EQ(t->minute, c.minute) << c.word;
    }
  }
}

// The date sits on the second detailsStatRight line after the block's opening line; the first
// holds a file size.
std::string detailsBlock(const std::string& date) {
  return "\t<div class=\"detailsStatsContainerRight\">\r\n"
         "\t\t<div class=\"detailsStatRight\">96.607 KB</div>\r\n"
         "\t\t<div class=\"detailsStatRight\">" +
         date + "</div>\r\n";
}

TEST(PageDate, DateFromTheDetailsBlockInTheYearOfThePageFile) {
  // Without a year in the date, the page time's year is used, and a later date falls back a year:
  // with the page at 5 Jan 2016 09:00, 20 Dec gives 2015-12-20, while 5 Jan 23:00 stays 2016, so
  // only the day is compared.
  const DateTime june2015{2015, 6, 1, 12, 0, 0};
  struct Case {
    const char* what;
    std::string page;
    DateTime pageTime;
    std::optional<DateTime> want;
  } cases[] = {
      {"10 Mar @ 3:45pm", detailsBlock("10 Mar @ 3:45pm"), june2015,
       DateTime{2015, 3, 10, 15, 45, 0}},
      {"lower-case month, upper-case PM", detailsBlock("10 mar x 3:45PM"), june2015,
       DateTime{2015, 3, 10, 15, 45, 0}},
      {"the last block wins", detailsBlock("1 Jan @ 1:00am") + detailsBlock("2 Feb @ 2:00pm"),
       june2015, DateTime{2015, 2, 2, 14, 0, 0}},
      {"a later block that gives no date leaves the earlier one",
       detailsBlock("1 Jan @ 1:00am") + detailsBlock("2 Foo @ 2:00pm"), june2015,
       DateTime{2015, 1, 1, 1, 0, 0}},
      {"a date after the page was written is last year's", detailsBlock("20 Dec @ 8:00pm"),
       DateTime{2016, 1, 5, 9, 0, 0}, DateTime{2015, 12, 20, 20, 0, 0}},
      {"the same day is this year's", detailsBlock("5 Jan @ 11:00pm"),
       DateTime{2016, 1, 5, 9, 0, 0}, DateTime{2016, 1, 5, 23, 0, 0}},
      {"an unknown month", detailsBlock("10 Mrz @ 3:45pm"), june2015, std::nullopt},
      {"a day the month does not have", detailsBlock("30 Feb @ 3:45pm"), june2015, std::nullopt},
      {"a time without a colon", detailsBlock("10 Mar @ 345pm"), june2015, std::nullopt},
      {"today's layout gives the year", detailsBlock("19 Jul, 2021 @ 9:25am"), june2015,
       DateTime{2021, 7, 19, 9, 25, 0}},
      {"a given year is never moved back", detailsBlock("20 Dec, 2015 @ 8:00pm"),
       DateTime{2015, 6, 1, 0, 0, 0}, DateTime{2015, 12, 20, 20, 0, 0}},
      {"a year past what the clock holds", detailsBlock("10 Mar, 9999 @ 3:45pm"), june2015,
       std::nullopt},
      {"a year that is no year", detailsBlock("10 Mar, 20x4 @ 3:45pm"), june2015, std::nullopt},
      {"month first", detailsBlock("Mar 10 @ 3:45pm"), june2015, DateTime{2015, 3, 10, 15, 45, 0}},
      {"month first in any letter case", detailsBlock("sep 11 @ 10:25AM"),
       DateTime{2015, 10, 1, 0, 0, 0}, DateTime{2015, 9, 11, 10, 25, 0}},
      {"month first, after the page was written: last year's", detailsBlock("Sep 11 @ 10:25am"),
       june2015, DateTime{2014, 9, 11, 10, 25, 0}},
      {"month first, the same day: this year's", detailsBlock("Jan 5 @ 11:00pm"),
       DateTime{2016, 1, 5, 9, 0, 0}, DateTime{2016, 1, 5, 23, 0, 0}},
      {"month first with the year", detailsBlock("Sep 11, 2021 @ 10:25am"), june2015,
       DateTime{2021, 9, 11, 10, 25, 0}},
      {"month first, a given year is never moved back", detailsBlock("Dec 20, 2015 @ 8:00pm"),
       DateTime{2015, 6, 1, 0, 0, 0}, DateTime{2015, 12, 20, 20, 0, 0}},
      {"month first, a day the month does not have", detailsBlock("Sep 31 @ 10:25am"), june2015,
       std::nullopt},
      {"month first, a day that is no number", detailsBlock("Sep 1x @ 10:25am"), june2015,
       std::nullopt},
      {"month first, a comma without a year", detailsBlock("Sep 11, @ 10:25am"), june2015,
       std::nullopt},
      {"month first, a year past what the clock holds", detailsBlock("Sep 11, 9999 @ 10:25am"),
       june2015, std::nullopt},
      {"fewer than four words", detailsBlock("10 Mar"), june2015, std::nullopt},
      {"no \"> on the date line",
       "<div class=\"detailsStatsContainerRight\">\n x\n 10 Mar @ 3:45pm</div>\n", june2015,
       std::nullopt},
      {"the block at the end of the page", "<div class=\"detailsStatsContainerRight\">\n", june2015,
       std::nullopt},
      {"no block", "<html></html>", june2015, std::nullopt},
  };
  // A given year is kept even when past the page time, but 9999 is rejected, and fewer than four
  // words, no "\">" or no block at all gives nullopt.
  for (const Case& c : cases) EXPECT_EQ(page::updateDate(c.page, c.pageTime), c.want) << c.what;
}

}  // namespace
}  // namespace qlx
