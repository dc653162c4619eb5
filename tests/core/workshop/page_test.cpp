#include <gtest/gtest.h>

#include <random>
#include <vector>
#include <string>

#include "platform/codepage.h"
#include "support/workshop_fixture.h"
#include "workshop/page.h"

namespace qlx {
namespace {

using namespace std::string_literals;

// The obvious search, to hold the fast one against.
size_t naiveFind(std::string_view hay, std::string_view needle, size_t from) {
  auto low = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; };
  if (from > hay.size()) return std::string_view::npos;
  for (size_t i = from; i + needle.size() <= hay.size(); ++i) {
    size_t j = 0;
    while (j < needle.size() && low(hay[i + j]) == low(needle[j])) ++j;
    if (j == needle.size()) return i;
  }
  return std::string_view::npos;
}

TEST(PageSearch, IgnoresAsciiCaseOnly) {
  struct Case {
    std::string hay, needle;
    size_t want;
  } cases[] = {
      {"xx VAR Session_ID = 1", "var session_id", 3},
      {"var session_id", "var session_id", 0},
      {"var session_i", "var session_id", std::string::npos},
      {"aaab", "aab", 1},  // a partial match right before the real one
      {"abcabd", "ABD", 3},
      {"\xC3\xA9", "\xC3\x89", std::string::npos},  // é and É are not folded
      {"[\x7B]", "{", 1},                           // '{' is not a folded '['
      {"@`", "`", 1},                               // nor '`' a folded '@'
      {"x\0y"s, "\0Y"s, 1},                         // NUL bytes are ordinary bytes
      {"", "a", std::string::npos},
      {"abc", "", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(page::findNoCase(c.hay, c.needle), c.want) << c.hay;
  EXPECT_EQ(page::findNoCase("abab", "ab", 1), 2u);
  EXPECT_EQ(page::findNoCase("ab", "b", 3), std::string::npos);
}

TEST(PageSearch, AgreesWithTheObviousSearchOnRandomText) {
  // A small alphabet makes near-misses and overlaps common; needles go past
  // the 255-byte shift limit too.
  const std::string alphabet = "aAbB\n\r\x80\xC3 ";
  std::mt19937 rng(7);
  auto text = [&](size_t n) {
    std::string s(n, ' ');
    for (auto& ch : s) ch = alphabet[rng() % alphabet.size()];
    return s;
  };
  for (int round = 0; round < 3000; ++round) {
    const std::string hay = text(rng() % 400);
    std::string needle;
    if (!hay.empty() && rng() % 2) {
      const size_t at = rng() % hay.size();
      needle = hay.substr(at, 1 + rng() % 300);
      for (auto& ch : needle)
        if (rng() % 2 && ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 32);
    } else {
      needle = text(1 + rng() % 4);
    }
    const size_t from = rng() % (hay.size() + 2);
    ASSERT_EQ(page::findNoCase(hay, needle, from), naiveFind(hay, needle, from))
        << "hay size " << hay.size() << " needle size " << needle.size() << " from " << from;
  }
}

TEST(PageCut, BytesAToBClampAsDocumented) {
  struct Case {
    long long a, b;
    std::string want;
  } cases[] = {
      {1, 5, "hello"}, {2, 3, "el"}, {5, 5, "o"}, {4, 99, "lo"}, {0, 3, ""},
      {-12, 3, ""},    {6, 9, ""},   {3, 2, ""},  {1, -7, ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(page::bytes("hello", c.a, c.b), c.want) << c.a << " to " << c.b;
}

TEST(PageLines, LineFeedEndsALineAndOneCarriageReturnBeforeItIsDropped) {
  const std::string p = "one\r\ntwo\r\r\n\nlast\r";
  const std::string_view page = p;
  EXPECT_EQ(page::lineAt(page, 0), "one");
  EXPECT_EQ(page::lineAt(page, 3), "one");  // the CR belongs to line one's ending
  EXPECT_EQ(page::lineAt(page, 6), "two\r");
  const std::string_view two = page::nextLine(page, page::lineAt(page, 0));
  EXPECT_EQ(two, "two\r");
  const std::string_view empty = page::nextLine(page, two);
  EXPECT_EQ(empty, "");
  // No line feed after it: the last line keeps its carriage return.
  EXPECT_EQ(page::nextLine(page, empty), "last\r");
  EXPECT_EQ(page::nextLine(page, page::nextLine(page, empty)), "");

  // A high byte right before a line feed does not swallow it.
  const std::string q = "\xE4\xB8\xAD\xE4\nnext";
  EXPECT_EQ(page::nextLine(q, page::lineAt(q, 0)), "next");
}

// One row of the cut table: a page and the piece it must give.
struct CutCase {
  const char* what;
  std::string page;
  bool found;
  std::string piece;
};

void checkCuts(page::Found (*cut)(std::string_view), const std::vector<CutCase>& cases) {
  for (const auto& c : cases) {
    const page::Found f = cut(c.page);
    EXPECT_EQ(f.found, c.found) << c.what;
    EXPECT_EQ(std::string(f.line), c.piece) << c.what;
  }
}

const std::string kTitle = "<title>Steam Workshop :: ";
const std::string kAuthorLine = "<div class=\"linkAuthor\">";
const std::string kApp = "appid=255710\">";
const std::string kDetail = "<div class=\"detailBox altFooter\">";
const std::string kImage = "<link rel=\"image_src\" href=\"";
const std::string k16 = "</a></div>......";  // sixteen bytes

TEST(PageCut, Name) {
  checkCuts(
      page::name,
      {
          {"plain", "x\n" + kTitle + "Foo</title>\ny", true, "Foo"},
          {"starts at byte 26 of the line", "\t" + kTitle + "Foo</title>", true, " Foo"},
          {"any letter case", "<TITLE>steam workshop :: Foo</TITLE>", true, "Foo"},
          {"CR LF page", kTitle + "Foo</title>\r\nnext", true, "Foo"},
          {"33 bytes: empty", kTitle + "</title>", true, ""},
          {"34 bytes: one byte", kTitle + "F</title>", true, "F"},
          {"first title line only", kTitle + "One</title>\n" + kTitle + "Two</title>", true, "One"},
          {"no title line", "<title>Steam Workshop:: Foo</title>", false, ""},
          {"empty page", "", false, ""},
          // A marker right after a high byte and a line feed right after one are
          // read as they are.
          {"after high bytes", "\xE4\xB8\n\xC3" + kTitle + "\xE5\x90\x8D</title>", true,
           " \xE5\x90\x8D"},
          {"NUL bytes", "\0\0\n"s + kTitle + "A\0B</title>"s, true, "A\0B"s},
      });
}

TEST(PageCut, Author) {
  const std::string line = kAuthorLine + "<a href=\"x?" + kApp + "Tom" + k16;
  checkCuts(
      page::author,
      {
          {"after the app id up to the last 16 bytes", "a\n" + line + "\nb", true, "Tom"},
          {"any letter case", "<DIV CLASS=\"LINKAUTHOR\">APPID=255710\">Tom" + k16, true, "Tom"},
          // Without the app id the piece starts at byte 13 of the line.
          {"no app id", kAuthorLine + "Tom" + k16, true, (kAuthorLine + "Tom").substr(12)},
          {"line too short", kAuthorLine + kApp, true, ""},
          {"no author line", "<div class=\"linkauthor\" >", false, ""},
      });
}

TEST(PageCut, Description) {
  const std::string tail = "</div>";  // six bytes
  checkCuts(
      page::description,
      {
          {"second line after the marker",
           kDetail + "\nskip\n<div id=\"d\">Hello<br>World" + tail + "\nz", true, "Hello<br>World"},
          {"CR LF page", kDetail + "\r\nskip\r\n<div id=\"d\">Hi" + tail + "\r\n", true, "Hi"},
          {"no quote and bracket: from byte 1", kDetail + "\n\nHello" + tail, true, "Hello"},
          {"one line follows", kDetail + "\n<div id=\"d\">Hello" + tail, true, ""},
          {"marker on the last line", "x\n" + kDetail, true, ""},
          {"marker on the last line, line feed after it", kDetail + "\n", true, ""},
          {"empty second line", kDetail + "\nskip\n\nnot this", true, ""},
          {"no marker", "<div class=\"detailBox\">\n\n\">x" + tail, false, ""},
      });
}

TEST(PageCut, PreviewAddress) {
  const std::string addr(50, 'u');
  const std::string tail20 = "/\" />               ";  // twenty bytes
  ASSERT_EQ(tail20.size(), 20u);
  checkCuts(
      page::previewAddress,
      {
          {"28 + 50 + 20 bytes", "<html>\n" + kImage + addr + tail20 + "\n", true, addr},
          {"capital letters", "<LINK REL=\"IMAGE_SRC\" HREF=\"" + addr + tail20, true, addr},
          {"indented: today's layout, up to the closing quote", "\t" + kImage + addr + tail20, true,
           addr + "/"},
          {"indented with a query: up to the / before it",
           "\t\t" + kImage + "https://images.steamusercontent.com/ugc/1/AB/?imw=512&amp;x=1\">",
           true, "https://images.steamusercontent.com/ugc/1/AB/"},
          {"indented, no closing quote", "\t" + kImage + "https://x/ugc/1/", false, ""},
          {"a later line that starts with it",
           "\t" + kImage + "a" + tail20 + "\r\n" + kImage + addr + tail20, true, addr},
          {"line shorter than 49 bytes", kImage + tail20, true, ""},
          {"raw bytes kept", kImage + "\xE5\x9B\xBE" + tail20, true, "\xE5\x9B\xBE"},
          {"empty page", "", false, ""},
      });
}

TEST(PageCut, ValidityNeedsTheSessionMarkerAnywhere) {
  EXPECT_TRUE(page::isLive("<script>\n\tVAR SESSION_ID = \"x\";"));
  EXPECT_TRUE(page::isLive("\xE4\xB8var session_id"));
  EXPECT_FALSE(page::isLive("var session id"));
  EXPECT_FALSE(page::isLive(""));
}

// The same piece of the same page: found alike and, when found, the very
// same bytes of it.
void expectSameCut(const page::Found& oneByOne, const page::Found& onePass,
                   const std::string& what) {
  EXPECT_EQ(oneByOne.found, onePass.found) << what;
  EXPECT_EQ(oneByOne.references, onePass.references) << what;
  EXPECT_EQ(oneByOne.line, onePass.line) << what;
  if (oneByOne.found && onePass.found && !oneByOne.line.empty()) {
    EXPECT_EQ(oneByOne.line.data(), onePass.line.data()) << what;
  }
}

// With the widest pass the processor has and with the baseline one.
void expectOnePassAsEachCut(const std::string& page, const std::string& what) {
  for (const bool widest : {true, false}) {
    page::useWidestScan(widest);
    const page::ModInfo info = page::modInfo(page);
    page::useWidestScan(true);
    const std::string pass = what + (widest ? ", widest pass" : ", baseline pass");
    EXPECT_EQ(info.live, page::isLive(page)) << pass;
    expectSameCut(page::author(page), info.author, pass + ": author");
    expectSameCut(page::name(page), info.name, pass + ": name");
    expectSameCut(page::description(page), info.description, pass + ": description");
  }
}

// Getting MOD information searches the page once for every marker; that
// must cut exactly what each cut finds on its own. Pages are made of the
// markers in any letter case, their near misses, and what surrounds them,
// in random order and cut off anywhere (near the end the search goes byte
// by byte).
TEST(PageCut, OnePassCutsAsEachCutAlone) {
  const std::vector<std::string> pieces = {"var session_id",
                                           "VAR SESSION_ID",
                                           "var session_i",
                                           "var  session_id",
                                           "v",
                                           kTitle,
                                           "<TITLE>steam workshop :: ",
                                           "<title>Steam Workshop::",
                                           "<title>",
                                           kAuthorLine,
                                           "<DIV class=\"LinkAuthor\">",
                                           "<div class=\"linkAuthor\"",
                                           kApp,
                                           kDetail,
                                           "<div class=\"detailbox altfooter\">",
                                           "<div class=\"detailBox\">",
                                           "<div class=\"workshopItemTitle\">",
                                           "<div class=\"WORKSHOPITEMTITLE\">",
                                           "</div>",
                                           "<div class=\"creatorsBlock\">",
                                           "<div class=\"friendBlockContent\">",
                                           "<div class=\"friendBlock\">",
                                           "<br>",
                                           "<BR>",
                                           "\">",
                                           "<div class=\"",
                                           "<",
                                           "\"",
                                           "\n",
                                           "\r\n",
                                           "\r",
                                           "\t",
                                           " ",
                                           "x",
                                           "Tom",
                                           "\xE5\x90\x8D",
                                           "\xC3",
                                           std::string(1, '\0'),
                                           std::string(40, 'a'),
                                           k16};
  std::mt19937 rng(11);
  for (int round = 0; round < 20000; ++round) {
    std::string page;
    for (int k = static_cast<int>(rng() % 40); k > 0; --k) page += pieces[rng() % pieces.size()];
    if (rng() % 4 == 0 && !page.empty()) page.resize(rng() % page.size());
    expectOnePassAsEachCut(page, "round " + std::to_string(round));
    if (::testing::Test::HasFailure()) return;
  }
}

// Whole pages of both layouts, their markers shifted over every place
// within a block of the search.
TEST(PageCut, OnePassCutsWholePagesAsEachCutAlone) {
  test::PageParts parts;
  parts.name = "名称 & Name";
  const std::string classic = test::makePage(parts);
  parts.live = false;
  const std::string gone = test::makePage(parts);
  const std::string today =
      "<html>\n\t\t<title>Steam Workshop::A &amp; B</title>\n\t\tvar SESSION_ID = 'x';\n"
      "\t\t\t<div class=\"workshopItemTitle\">A &amp; B</div>\n"
      "\t<div class=\"friendBlockContent\">\n\t\tNot him<br>\n"
      "\t<div class=\"creatorsBlock\">\n\t\t\t<div class=\"friendBlockContent\">\n\t\t\t\tDovic<br>\n"
      "\t\t\t<div class=\"detailBox altFooter\">\n\t\t\t\t<div>Description</div>\n"
      "\t\t\t\t<div class=\"workshopItemDescription\">Hello<br>World</div>\n</html>\n";
  for (const auto& [what, page] :
       {std::pair{"classic", classic}, {"gone", gone}, {"today", today}}) {
    for (size_t shift = 0; shift < 40; ++shift) {
      const std::string shifted = std::string(shift, ' ') + page;
      expectOnePassAsEachCut(shifted, std::string(what) + " shifted by " + std::to_string(shift));
    }
  }
  const page::ModInfo info = page::modInfo(today);
  EXPECT_TRUE(info.live);
  EXPECT_EQ(page::decodeReferences(info.name.line), "A & B");
  EXPECT_EQ(info.author.line, "Dovic");
  EXPECT_EQ(info.description.line, "Hello<br>World");
  EXPECT_FALSE(page::modInfo(gone).live);
}

// Pieces are cut on UTF-8 bytes and may end or start inside a character, or
// hold characters GBK cannot; the conversion gives a defined text for each.
TEST(PageCut, ConvertingCutPiecesGivesDefinedText) {
  struct Case {
    std::string utf8, gbkWanted;
  } cases[] = {
      {"名称", "\xC3\xFB\xB3\xC6"},
      {"\xE5\x90\x8D\xE7\xA7", "\xC3\xFB?"},  // cut inside the last character
      {"\xA7\xB0"
       "abc",
       "??abc"},  // starts inside a character
      {"A\xF0\x9F\x98\x80"
       "B",
       "A?B"},             // an emoji GBK cannot hold
      {"\xFF\xFE", "??"},  // not UTF-8 at all
      {"\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88", "\xA5\xC6\xA5\xB9\xA5\xC8"},  // kana are in GBK
  };
  for (const auto& c : cases) EXPECT_EQ(utf8ToGbk(c.utf8), c.gbkWanted) << c.utf8;
}

}  // namespace
}  // namespace qlx
