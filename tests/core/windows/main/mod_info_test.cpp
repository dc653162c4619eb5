#include <gtest/gtest.h>

#include <filesystem>

#include "support/workshop_fixture.h"
#include "windows/main/mod_info.h"

namespace qlx {
namespace {

using test::G;
using test::makePage;
using test::PageParts;

class ExtractModInfoTest : public ::testing::Test, protected test::WorkshopFixture {};

TEST_F(ExtractModInfoTest, FillsFieldsAndCellsFromThePage) {
  index({"111", "222", "333"});
  PageParts p;
  p.name = "新手村 ～ テスト";
  p.author = "作者名";
  p.description = "第一行<br>second line";
  page("111", makePage(p));
  page("333", makePage(PageParts{}));
  extractModInfo(fx.ctx);

  const IndexRecord r = record(1);
  EXPECT_FALSE(r.gone);
  EXPECT_EQ(r.name, G("新手村 ～ テスト"));
  EXPECT_EQ(r.author, G("作者名"));
  EXPECT_EQ(r.description(), G("第一行<br>second line"));
  EXPECT_EQ(cell(0, 2), r.name);
  EXPECT_EQ(cell(0, 3), r.author);
  EXPECT_EQ(cell(0, 5), G("假"));
  EXPECT_EQ(cell(0, 6), r.desc[0]);
  EXPECT_EQ(cell(0, 7), "");
  // 222 has no page: untouched and not counted.
  EXPECT_EQ(record(2).author, "");
  EXPECT_EQ(cell(1, 5), "");

  EXPECT_EQ(record(3).author, "Tom");
  EXPECT_EQ(fx.state.log, G("\r\n\r\n获取MOD信息完成，共获取文档信息2个"));
  // One pump per page read, each before its status text, then the pause.
  EXPECT_EQ(fx.port.statusSeen,
            (std::vector<std::string>{"", G("正在获取MOD信息，序号：1，目录名：111"),
                                      G("获取MOD信息完成，共获取文档信息2个")}));
  EXPECT_EQ(fx.port.calls.front(), "lock");
  EXPECT_EQ(fx.port.calls.back(), "unlock");
  EXPECT_FALSE(fx.state.statusVisible);
}

TEST_F(ExtractModInfoTest, ChoosesRecordsAndKeepsWhatIsThere) {
  index({"1", "2", "3", "4", "5", "6"});
  PageParts p;
  for (const char* c : {"1", "2", "3", "4", "5", "6"}) page(c, makePage(p));
  set(1, field::kAuthor, std::string("Kept"));                  // has an author: skipped
  set(2, field::kGone, true);                                   // gone: skipped
  std::filesystem::remove(fx.dir.path() / "3" / "3.info.txt");  // not fetched
  std::filesystem::remove(fx.dir.path() / "4" / "4.info.txt");  // a folder where the page should be
  std::filesystem::create_directories(fx.dir.path() / "4" / "4.info.txt");
  set(5, field::kName, std::string("Old name"));
  set(5, field::kDesc1, std::string("Old description"));
  // Record 6 has a description that began with its second piece: the first
  // is empty, so all eight are written again and the stale pieces go.
  set(6, field::kDesc1 + 4, std::string("stale"));

  extractModInfo(fx.ctx);
  EXPECT_EQ(record(1).name, "");
  EXPECT_EQ(record(1).author, "Kept");
  EXPECT_TRUE(record(2).gone);
  EXPECT_EQ(record(2).author, "");
  EXPECT_EQ(record(3).author, "");
  EXPECT_EQ(record(4).author, "");
  EXPECT_EQ(record(5).author, "Tom");
  EXPECT_EQ(record(5).name, "Old name");
  EXPECT_EQ(record(5).description(), "Old description");
  EXPECT_EQ(cell(4, 2), "");  // no name written to the list either
  EXPECT_EQ(record(6).description(), "Hello<br>World");
  EXPECT_EQ(record(6).desc[4], "");
  EXPECT_EQ(cell(5, 10), "");
  EXPECT_EQ(fx.state.log, G("\r\n\r\n获取MOD信息完成，共获取文档信息2个"));
  EXPECT_EQ(fx.port.statusSeen.size(), 3u);  // pages 5 and 6, then the pause
}

TEST_F(ExtractModInfoTest, PagesWithoutMarkers) {
  index({"empty", "noauthor", "nothing"});
  page("empty", "");
  PageParts p;
  std::string noAuthor = makePage(p);
  noAuthor.replace(noAuthor.find("linkAuthor"), 4, "xxxx");
  page("noauthor", noAuthor);
  page("nothing", "<html>\n<title>Steam Workshop:: x</title>\nvar session_id\n");

  extractModInfo(fx.ctx);
  // An empty page: gone, and an empty author.
  EXPECT_TRUE(record(1).gone);
  EXPECT_EQ(cell(0, 5), G("真"));
  EXPECT_EQ(cell(0, 3), "");
  // A live page without an author line: empty author, name and description
  // taken; the record stays to be handled again.
  EXPECT_FALSE(record(2).gone);
  EXPECT_EQ(record(2).author, "");
  EXPECT_EQ(record(2).name, "Foo");
  EXPECT_EQ(record(2).description(), "Hello<br>World");
  EXPECT_EQ(record(3).name, "");
  EXPECT_FALSE(record(3).gone);

  // A second run reads the two live pages again (and not the gone one) and
  // leaves their names alone.
  set(2, field::kName, std::string("Renamed"));
  fx.port.statusSeen.clear();
  extractModInfo(fx.ctx);
  EXPECT_EQ(record(2).name, "Renamed");
  EXPECT_EQ(fx.port.statusSeen.size(), 3u);
  EXPECT_NE(fx.state.log.find(G("共获取文档信息2个")), std::string::npos);
}

TEST_F(ExtractModInfoTest, DescriptionIsSplitIntoPiecesOf256Bytes) {
  struct Case {
    size_t chars;  // Chinese characters: three bytes of UTF-8, two of GBK
    std::vector<size_t> pieceSizes;
  } cases[] = {
      {300, {256, 256, 88, 0, 0, 0, 0, 0}},
      {1100, {256, 256, 256, 256, 256, 256, 256, 256}},  // 2200 bytes: the rest is lost
  };
  for (const auto& c : cases) {
    test::WorkshopFixture w;
    w.index({"9"});
    std::string text;
    for (size_t i = 0; i < c.chars; ++i) text += "汉";
    PageParts p;
    p.description = text;
    w.page("9", makePage(p));
    extractModInfo(w.fx.ctx);
    const IndexRecord r = w.record(1);
    for (size_t i = 0; i < 8; ++i) {
      EXPECT_EQ(r.desc[i].size(), c.pieceSizes[i]) << c.chars << " piece " << i;
      EXPECT_EQ(w.cell(0, 6 + static_cast<int>(i)), r.desc[i]);
    }
    EXPECT_EQ(r.description(), G(text).substr(0, 2048));
  }
}

TEST_F(ExtractModInfoTest, CharactersGbkLacksAndCutCharactersBecomeQuestionMarks) {
  index({"7"});
  PageParts p;
  p.name = "Emoji \xF0\x9F\x98\x80 名";
  // The description line loses its last six bytes: the closing tag is five
  // bytes here, so the cut ends inside the last character.
  std::string page7 = makePage(p);
  const std::string line =
      "\t\t<div class=\"workshopItemDescription\" id=\"highlightContent\">Hello<br>World</div>";
  page7.replace(page7.find(line), line.size(), "<div id=\"d\">AB名</i>\t");
  page("7", page7);
  extractModInfo(fx.ctx);
  EXPECT_EQ(record(1).name, G("Emoji ? 名"));
  EXPECT_EQ(record(1).description(), "AB?");
}

TEST_F(ExtractModInfoTest, HostilePagesGiveDefinedResults) {
  index({"big", "binary", "tail"});
  // 50 MB without a single line feed, the markers far in.
  std::string big(50u << 20, 'x');
  big += "var session_id <title>Steam Workshop :: name</title>";
  page("big", big);
  // Garbage with NUL bytes and invalid UTF-8 around the markers.
  std::string binary = std::string("\0\xFF\xFE\x00\x80\n", 6) +
                       "<div class=\"linkAuthor\">appid=255710\">" + std::string("A\0B", 3) +
                       std::string(16, '\xC0') + "\nvar session_id\0";
  page("binary", binary);
  // Marker lines at the very end of the page, nothing after them.
  page("tail", "var session_id\n<div class=\"detailBox altFooter\">");

  extractModInfo(fx.ctx);
  const IndexRecord big1 = record(1);
  EXPECT_FALSE(big1.gone);
  // The one line is the title line: bytes 26 to L-8 of it.
  EXPECT_EQ(big1.name.size(), big.size() - 33);
  EXPECT_EQ(big1.name.front(), 'x');
  EXPECT_EQ(big1.name.substr(big1.name.size() - 7), ":: name");
  const IndexRecord bin = record(2);
  EXPECT_FALSE(bin.gone);
  EXPECT_EQ(bin.author, std::string("A\0B", 3));
  EXPECT_EQ(record(3).description(), "");
  EXPECT_FALSE(record(3).gone);
  EXPECT_EQ(fx.state.log, G("\r\n\r\n获取MOD信息完成，共获取文档信息3个"));
}

TEST_F(ExtractModInfoTest, WithoutProgressDisplayNoEventsAndNoStatusLine) {
  index({"1"});
  page("1", makePage(PageParts{}));
  fx.state.progress = false;
  bool seenVisible = false;
  fx.port.onEvents = [&] { seenVisible = seenVisible || fx.state.statusVisible; };
  extractModInfo(fx.ctx);
  EXPECT_EQ(fx.port.statusSeen.size(), 1u);  // only the final pause
  EXPECT_FALSE(seenVisible);
  EXPECT_EQ(record(1).author, "Tom");
}

}  // namespace
}  // namespace qlx
