/*
 * Checks the page cuts for the workshop's current item layout alongside the classic one. Name and
 * author use today's markers only when the classic marker is absent, and today's cuts may still
 * hold HTML character references that decodeReferences resolves. Preview address forms depend on
 * the image host, several tag groups on one line fill the four tag slots, and image links come
 * from the full-screenshot list unless a classic link appears anywhere. Every case runs through
 * the same page functions the classic layout uses.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "workshop/page.h"
#include "workshop/page_categories.h"
#include "workshop/page_images.h"

namespace qlx {
namespace {

// A value a cut gives: nullopt for none.
using Cut = std::optional<std::string>;
// Found.references marks a cut whose bytes still hold character references; those are decoded and
// others copied as they are, so both layouts compare as final text.
Cut cut(const page::Found& f) {
  if (!f.found) return std::nullopt;
  return f.references ? page::decodeReferences(f.line) : std::string(f.line);
}

// Pieces of today's item page, laid out as the workshop serves it now.
const std::string kTodayName =
    "\t\t\t<div class=\"workshopItemTitle\">Juggernaut &amp; Co&#39;s</div>\r\n";
const std::string kTodayAuthor =
    "\t<div class=\"creatorsBlock\">\r\n"
    "\t\t\t\t<div class=\"friendBlock persona offline\" data-miniprofile=\"1\" >\r\n"
    "\t\t\t<div class=\"friendBlockContent\">\r\n"
    "\t\t\t\tDovic &quot;D&quot;<br>\r\n"
    "\t\t\t\t<span class=\"friendSmallText\">\r\n";
// The classic author's expected value keeps "&amp;", since a classic cut is not flagged for
// decoding.
const std::string kClassicName = "<title>Steam Workshop :: Old Name</title>\r\n";
const std::string kClassicAuthor =
    "<div class=\"linkAuthor\"><a href=\"https://x/?appid=255710\">Tom &amp; Jerry</a>      </div>\r\n";

// The author is looked for only after the creators block, so an earlier friend block is skipped;
// today's name needs its closing div on the same line, so "No end" gives no name.
TEST(TodaysLayout, NameAndAuthorOnlyWhereTheClassicMarkerIsAbsent) {
  struct Case {
    const char* what;
    std::string page;
    Cut name, author;
  } cases[] = {
      {"classic page", kClassicName + kClassicAuthor, "Old Name", "Tom &amp; Jerry"},
      {"today's page", "<title>Steam Workshop::Juggernaut</title>\r\n" + kTodayName + kTodayAuthor,
       "Juggernaut & Co's", "Dovic \"D\""},
      {"Chinese interface",
       "<title>Steam 创意工坊::Juggernaut</title>\r\n" + kTodayName + kTodayAuthor,
       "Juggernaut & Co's", "Dovic \"D\""},
      {"both layouts: the classic one wins",
       kClassicName + kTodayName + kClassicAuthor + kTodayAuthor, "Old Name", "Tom &amp; Jerry"},
      {"today's markers without the value's end",
       "<div class=\"workshopItemTitle\">No end\r\n</div>\r\n<div class=\"creatorsBlock\">\r\n"
       "<div class=\"friendBlockContent\">\r\n\t\tDovic\r\n",
       std::nullopt, std::nullopt},
      {"a friend block before the creators block is not the author",
       "<div class=\"friendBlockContent\">\r\n Wrong<br>\r\n" + kTodayAuthor, std::nullopt,
       "Dovic \"D\""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(cut(page::name(c.page)), c.name) << c.what;
    EXPECT_EQ(cut(page::author(c.page)), c.author) << c.what;
  }
}

// Only the five named references and well-formed decimal or hex numbers are decoded; empty or bad
// digits, a lone surrogate, values past U+10FFFF, zero, unknown names and a missing semicolon stay
// as written, and decoding is one pass, so "&amp;amp;" gives "&amp;".
TEST(TodaysLayout, CharacterReferences) {
  const std::pair<std::string, std::string> cases[] = {
      {"a &amp; b", "a & b"},
      {"&lt;&gt;&quot;&apos;", "<>\"'"},
      {"&#39;&#x41;&#X42;", "'AB"},
      {"&#20013;&#x6587;", "中文"},
      {"&#128512;", "😀"},
      {"&amp", "&amp"},
      {"&#;&#x;&#xZZ;", "&#;&#x;&#xZZ;"},
      {"&#55296;", "&#55296;"},
      {"&#1114112;", "&#1114112;"},
      {"&#0;", "&#0;"},
      {"&nbsp;", "&nbsp;"},
      {"&amp;amp;", "&amp;"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(page::decodeReferences(in), out) << in;
}

TEST(TodaysLayout, PreviewFormsFollowTheImageHost) {
  // The akamai host gets ".resizedimage" size suffixes, while any other host, whatever its case,
  // gets letterboxed query forms; the third form is always the address itself, and an empty
  // address gives the bare suffix.
  const auto classic = page::previewForms("http://images.akamai.steamusercontent.com/ugc/1/A/");
  EXPECT_EQ(classic[0], "http://images.akamai.steamusercontent.com/ugc/1/A/637x358.resizedimage");
  EXPECT_EQ(classic[1], "http://images.akamai.steamusercontent.com/ugc/1/A/512x0.resizedimage");
  EXPECT_EQ(classic[2], "http://images.akamai.steamusercontent.com/ugc/1/A/");
  const auto today = page::previewForms("https://IMAGES.steamusercontent.com/ugc/1/A/");
  EXPECT_EQ(today[0],
            "https://IMAGES.steamusercontent.com/ugc/1/A/"
            "?imw=637&imh=358&ima=fit&impolicy=Letterbox&imcolor=%23000000&letterbox=true");
  EXPECT_EQ(today[1],
            "https://IMAGES.steamusercontent.com/ugc/1/A/"
            "?imw=512&ima=fit&impolicy=Letterbox&imcolor=%23000000&letterbox=false");
  EXPECT_EQ(today[2], "https://IMAGES.steamusercontent.com/ugc/1/A/");
  EXPECT_EQ(page::previewForms("")[0], "637x358.resizedimage");
}

TEST(TodaysLayout, TagGroups) {
  using Values = std::vector<std::optional<std::string>>;
  // Wraps the line in a two-line page and decodes values the way cut() does.
  auto values = [](const std::string& line) {
    const std::string page = "<html>\r\n" + line + "\r\n";
    const page::Tags t = page::tags(page);
    Values v;
    for (const auto& x : t.values) {
      if (x) v.push_back(t.references ? page::decodeReferences(*x) : std::string(*x));
      else v.push_back(std::nullopt);
    }
    return v;
  };
  const std::string group1 =
      "<span class=\"workshopTagsTitle\">Type:&nbsp;</span><a href=\"?t=1\">Mod</a>";
  const std::string group2 =
      "<span class=\"workshopTagsTitle\">Genre:&nbsp;</span><a href=\"?t=2\">Rock &amp; Roll</a>, "
      "<a href=\"?t=3\">Maps</a>, <a href=\"?t=4\">Extra</a>";
  struct Case {
    const char* what;
    std::string line;
    Values want;
  } cases[] = {
      {"other attributes before the class",
       "\t<div data-x=\"1\" class=\"workshopTags\">" + group1 + "</div>",
       {"Type", "Mod", {}, {}}},
      {"several groups on a line",
       "<div class=\"workshopTags\">" + group1 + "</div><div class=\"workshopTags\">" + group2 +
           "</div>",
       {"Type", "Mod", "Rock & Roll", "Maps"}},
      {"one group: the classic cut, bytes as before",
       "<div class=\"workshopTags\">" + group1 + "</div>",
       {"Type", "Mod", {}, {}}},
      {"a link without its end",
       "<div id=\"t\" class=\"workshopTags\">" + group1 + "<a href=\"x\">Broken",
       {"Type", "Mod", {}, {}}},
      {"the class outside a div is no tag line",
       "<span class=\"workshopTags\">" + group1,
       {{}, {}, {}, {}}},
  };
  for (const Case& c : cases) EXPECT_EQ(values(c.line), c.want) << c.what;
}

TEST(TodaysLayout, FullImageLinks) {
  const std::string a = "https://images.steamusercontent.com/ugc/1/A/";
  const std::string b = "https://images.steamusercontent.com/ugc/2/B/";
  // Links come from the rgFullScreenshotURLs entries, each cut before its query, giving a then b;
  // the entry with no address and the last one with no closing quote add nothing.
  const std::string page = "<a onclick=\"ShowEnlargedImagePreview( '" + a +
                           "?imw=5000&imh=5000&ima=fit' );\"><img src=\"" + a +
                           "?imw=637\"></a>\r\n"
                           "var rgFullScreenshotURLs = [\r\n"
                           "\t{ 'url': '" +
                           a +
                           "?imw=5000&imh=5000', 'w': 1 },\r\n"
                           "\t{ 'url': '" +
                           b +
                           "?imw=5000&imh=5000', 'w': 1 },\r\n"
                           "\t{ 'url': 'no link at all' },\r\n"
                           "\t{ 'url': '" +
                           b +
                           "\r\n"
                           "];\r\n";
  const auto links = page::imageLinks(page);
  ASSERT_EQ(links.size(), 2u);
  EXPECT_EQ(links[0], a);
  EXPECT_EQ(links[1], b);
  // A classic link anywhere on the page: the classic cut alone.
  const std::string mixed =
      page + "<a href=\"http://images.akamai.steamusercontent.com/ugc/9/Z/\">\n";
  // One classic link switches imageLinks to the classic cut alone, so a and b are dropped.
  const auto classic = page::imageLinks(mixed);
  ASSERT_EQ(classic.size(), 1u);
  EXPECT_EQ(classic[0], "http://images.akamai.steamusercontent.com/ugc/9/Z/");
}

}  // namespace
}  // namespace qlx
