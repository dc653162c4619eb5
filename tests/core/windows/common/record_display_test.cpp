/*
 * Tests how one index record is shown: descriptionBoxText turns stored description text into box
 * lines, showCurrentRecord fills the preview caption, picture and description and copies the code,
 * openModFolder asks to open a MOD folder, and goToShownRow scrolls the list to the row named by
 * the preview caption.
 */
#include <gtest/gtest.h>

#include "index/index_store.h"
#include "support/fakes.h"
#include "windows/common/record_display.h"

namespace qlx {
namespace {

using test::G;

// Only lowercase "<br>" ends a line; "<BR>" and a cut-off "<br" stay as text, every non-empty
// result ends in CRLF, and empty input stays empty.
TEST(RecordDisplay, DescriptionLinesSplitAtLowerCaseBr) {
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {"A", "A\r\n"},
      {"A<br>B<br>", "A\r\nB\r\n"},
      {"A<br><br>B", "A\r\n\r\nB\r\n"},
      {"A<BR>B", "A<BR>B\r\n"},
      {"<br>", "\r\n"},
      {"<br><br>", "\r\n\r\n"},
      {"A<br", "A<br\r\n"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(descriptionBoxText(in), out) << in;
}

class ShowRecordTest : public ::testing::Test {
 protected:
  // Twelve records with codes 123456781 to 123456792; record 12's description spans kDesc1 and the
  // next field, which are joined before splitting, so "Hello<br>Wor" plus "ld" gives
  // "Hello\r\nWorld\r\n".
  void SetUp() override {
    std::vector<std::string> codes;
    for (int k = 1; k <= 12; ++k) codes.push_back(std::to_string(123456780 + k));
    fx.addRecords(codes);
    IndexStore store;
    store.open(fx.ctx.storePath());
    store.goTo(12);
    store.writeField(field::kDesc1, std::string("Hello<br>Wor"));
    store.writeField(field::kDesc1 + 1, std::string("ld"));
  }
  test::MainFixture fx;
};

TEST_F(ShowRecordTest, ShowsCaptionPictureDescriptionAndCopiesTheCode) {
  fx.dir.write("123456792/123456792.jpg", "JPEGBYTES");
  // Row index 11 shows record 12, hence the caption "预览图:12/123456792".
  showCurrentRecord(fx.ctx, 11);
  EXPECT_EQ(fx.port.clipboard, "123456792");
  EXPECT_EQ(fx.state.previewCaption, G("预览图:12/123456792"));
  EXPECT_FALSE(fx.state.noPreviewVisible);
  EXPECT_EQ(fx.state.pictureBytes, "JPEGBYTES");
  EXPECT_EQ(fx.state.modInfo, "Hello\r\nWorld\r\n");

  // Clearing the picture must still raise pictureVersion, not just empty the bytes.
  const auto version = fx.state.pictureVersion;
  showCurrentRecord(fx.ctx, 0);  // no picture, no description
  EXPECT_TRUE(fx.state.noPreviewVisible);
  EXPECT_EQ(fx.state.pictureBytes, "");
  EXPECT_GT(fx.state.pictureVersion, version);
  EXPECT_EQ(fx.state.modInfo, "");
  EXPECT_EQ(fx.state.previewCaption, G("预览图:1/123456781"));
}

TEST_F(ShowRecordTest, OpenModFolderAsksEvenForAMissingFolder) {
  openModFolder(fx.ctx, 2);
  ASSERT_EQ(fx.port.opened.size(), 1u);
  EXPECT_EQ(fx.port.opened[0], fx.ctx.modFolder("123456783"));
}

// With caption number 10, 100 rows and k 47, row 9+47=56 is made visible first and then row 9,
// leaving row 9 at the top.
TEST(GoToShownRow, ScrollsTheShownRecordsRowToTheTop) {
  const struct {
    std::string caption;
    int rows, k;
    std::vector<int> visible;
  } cases[] = {
      {"预览图:10/abc", 100, 47, {56, 9}},
      {"预览图:10/abc", 100, 24, {33, 9}},
      {"预览图:10/abc", 30, 47, {29, 9}},
      {"预览图:10/abc", 30, 24, {29, 9}},
      {"预览图:77/abc", 100, 47, {99, 76}},   // C - number = 23: the end of the list
      {"预览图:76/abc", 100, 47, {122, 75}},  // row 122 is past the end and ignored
      {"预览图", 100, 47, {46}},              // no "/" reads as 0: row -1 is ignored
      {"预览图:500/x", 100, 47, {99}},        // beyond the list: only the end
  };
  for (const auto& c : cases) {
    test::MainFixture fx;
    for (int r = 0; r < c.rows; ++r) fx.state.list.appendRow({std::to_string(r + 1), "x"});
    fx.state.previewCaption = G(c.caption);
    goToShownRow(fx.ctx, c.k);
    std::vector<int> expected;
    // Requests outside 0..rows-1 are dropped from the expectation, as in the 122 and -1 cases.
    for (int v : c.visible)
      if (v >= 0 && v < c.rows) expected.push_back(v);
    EXPECT_EQ(fx.port.visibleCalls, expected) << c.caption << " " << c.rows << " " << c.k;
    // Focus goes to the list before any scrolling.
    EXPECT_EQ(fx.port.calls.front(), "focus:List");
  }
}

}  // namespace
}  // namespace qlx
