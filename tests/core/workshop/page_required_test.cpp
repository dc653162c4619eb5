/*
 * Checks page::requirements, which cuts required workshop items and DLCs from the
 * requiredItemsContainer divs of an item page, built with the required fixture's helpers. Each
 * entry is an id and a decoded, trimmed name. Items keep page order with repeats dropped, and
 * store links go to the DLC list whatever their div says. A container that never closes yields
 * only its complete entries, and one closed late ends at its last link.
 */
#include <gtest/gtest.h>

#include <string>

#include "support/required_fixture.h"
#include "workshop/page_required.h"

namespace qlx {
namespace {

using page::Requirements;
using test::containerOf;
using test::dlcLink;
using test::itemLink;
using test::pageWith;

// An id comes from the id parameter even among other parameters, as "&amp;id=31" shows; lettered,
// empty, signed or path-like ids drop their entry, and "0042" loses its leading zeros.
TEST(RequiredItems, CutFromTheContainerOfThePage) {
  struct Case {
    const char* what;
    std::string page;
    // Requirements compares as two lists, items then DLCs, each of id and name pairs; {} means
    // both are empty.
    Requirements want;
  } cases[] = {
      {"no container", pageWith(""), {}},
      {"an empty page", "", {}},
      {"one item",
       pageWith(containerOf(itemLink("3171167894", "Harmony"))),
       {{{"3171167894", "Harmony"}}, {}}},
      {"several items in page order, a repeated one once",
       pageWith(containerOf(itemLink("2", "B") + itemLink("1", "A") + itemLink("3", "C") +
                            itemLink("1", "A again"))),
       {{{"2", "B"}, {"1", "A"}, {"3", "C"}}, {}}},
      {"a DLC is listed apart, never as an item",
       pageWith(containerOf(itemLink("5", "Mod") + dlcLink("1149640", "Royalty"))),
       {{{"5", "Mod"}}, {{"1149640", "Royalty"}}}},
      {"a store link is a DLC whatever its div says",
       pageWith(containerOf("<a href=\"https://store.steampowered.com/app/1392840/\">\r\n"
                            "<div class=\"requiredItem\">Ideology</div>\r\n</a>\r\n")),
       {{}, {{"1392840", "Ideology"}}}},
      {"names decoded and trimmed",
       pageWith(containerOf(itemLink("7", "  Tom &amp; Jerry&#39;s &#x4E2D;&lt;1&gt; \r\n") +
                            dlcLink("8", "\t&quot;Biotech&quot;\t"))),
       {{{"7", "Tom & Jerry's 中<1>"}}, {{"8", "\"Biotech\""}}}},
      {"a container never closed: the complete entries before the end of the page",
       pageWith("") + "\t<div class=\"requiredItemsContainer\" id=\"RequiredItems\">\r\n" +
           itemLink("11", "Whole") +
           "\t\t<a href=\"https://steamcommunity.com/workshop/filedetails/?id=12\">\r\n"
           "\t\t\t<div class=\"requiredItem\">\r\n\t\t\t\tCut sh",
       {{{"11", "Whole"}}, {}}},
      {"a container closed late: entries after its last link are not its",
       pageWith("\t<div class=\"requiredItemsContainer\">\r\n" + itemLink("21", "In") +
                "\t<div class=\"other\">\r\n\t\t<a href=\"x?id=22\"><span>Out</span></a>\r\n"
                "\t</div>\r\n"),
       {{{"21", "In"}}, {}}},
      {"an id that is not a number names no folder",
       pageWith(containerOf(itemLink("12ab", "Letters") + itemLink("", "Empty") +
                            itemLink("-5", "Sign") + itemLink("../7", "Path") +
                            itemLink("0042", "Zeros") +
                            "<a href=\"https://steamcommunity.com/sharedfiles/filedetails/"
                            "?searchtext=&amp;id=31&amp;x=1\">\r\n"
                            "<div class=\"requiredItem\">Query</div>\r\n</a>\r\n")),
       {{{"42", "Zeros"}, {"31", "Query"}}, {}}},
      {"markers in any letter case",
       pageWith("<DIV CLASS=\"RequiredItemsContainer\">\r\n"
                "<A HREF=\"https://steamcommunity.com/workshop/filedetails/?ID=9\">\r\n"
                "<DIV CLASS=\"REQUIREDITEM\">Caps</DIV>\r\n</A>\r\n</DIV>\r\n"),
       {{{"9", "Caps"}}, {}}},
      {"the class name outside a div's class is no container",
       pageWith("<script>var c = \"requiredItemsContainer\";</script>\r\n"
                "<span class=\"requiredItemsContainer\">\r\n" +
                itemLink("1", "A") + "</span>\r\n"),
       {}},
      {"two containers, items and DLCs",
       pageWith(containerOf(itemLink("1", "A")) +
                "<div class=\"requiredItemsContainer\" id=\"RequiredAppItems\">\r\n" +
                dlcLink("2", "B") + "</div>\r\n"),
       {{{"1", "A"}}, {{"2", "B"}}}},
  };
  // A span holding the class name, or the name inside script text, is no container, so its item
  // link is ignored.
  for (const Case& c : cases) EXPECT_EQ(page::requirements(c.page), c.want) << c.what;
}

}  // namespace
}  // namespace qlx
