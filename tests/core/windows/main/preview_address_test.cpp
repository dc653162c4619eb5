#include <gtest/gtest.h>

#include "support/workshop_fixture.h"
#include "windows/main/previews.h"

namespace qlx {
namespace {

using test::G;
using test::makePage;
using test::PageParts;

class ExtractPreviewAddressesTest : public ::testing::Test, protected test::WorkshopFixture {};

TEST_F(ExtractPreviewAddressesTest, StoresTheAddressAsThePageHasIt) {
  index({"1", "2", "3", "4", "5", "6"});
  PageParts p;
  p.image = "https://img.example/ugc/\xE5\x9B\xBE/AbC/";  // raw UTF-8 bytes stay raw
  page("1", makePage(p));
  // Today's layout: the line is indented and the address ends before its query.
  page("2",
       "<html>\n\t\t\t<link rel=\"image_src\" href=\"https://images.steamusercontent.com/ugc/77/H/"
       "?imw=512&amp;&amp;ima=fit\">\n");
  // 3: no page file.
  page("4", makePage(PageParts{}));
  set(4, field::kImageUrl, std::string("kept"));
  page("5", makePage(PageParts{}));
  set(5, field::kGone, true);
  page("6", "");

  extractPreviewAddresses(fx.ctx);
  EXPECT_EQ(record(1).imageUrl, p.image);
  EXPECT_EQ(cell(0, 4), p.image);
  EXPECT_EQ(record(2).imageUrl, "https://images.steamusercontent.com/ugc/77/H/");
  EXPECT_EQ(record(4).imageUrl, "kept");
  EXPECT_EQ(record(5).imageUrl, "");
  EXPECT_EQ(cell(4, 4), "");
  // Pages 1, 2 and 6 are read and counted; 3's status text is shown though
  // its page is missing; 4 and 5 are passed over silently.
  EXPECT_EQ(fx.state.log, G("\r\n\r\n获取预览图地址完成，共获取预览图地址3个"));
  EXPECT_EQ(fx.port.statusSeen,
            (std::vector<std::string>{"", G("正在获取预览图地址，序号：1，目录名：1"),
                                      G("正在获取预览图地址，序号：2，目录名：2"),
                                      G("正在获取预览图地址，序号：3，目录名：3"),
                                      G("获取预览图地址完成，共获取预览图地址3个")}));
  EXPECT_EQ(fx.port.calls.front(), "lock");
  EXPECT_EQ(fx.port.calls.back(), "unlock");
  EXPECT_FALSE(fx.state.statusVisible);

  // A second run reads only the pages of records still without an address.
  page("1", "");
  page("6", makePage(PageParts{}));
  extractPreviewAddresses(fx.ctx);
  EXPECT_EQ(record(1).imageUrl, p.image);
  EXPECT_EQ(record(6).imageUrl, PageParts{}.image);
  EXPECT_NE(fx.state.log.rfind(G("共获取预览图地址1个")), std::string::npos);
}

}  // namespace
}  // namespace qlx
