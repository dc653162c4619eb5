#include <gtest/gtest.h>

#include "platform/files.h"
#include "support/fakes.h"
#include "windows/picture/pictures.h"

namespace qlx::test {
namespace {

// Keeps the thumbnails each fill asks for; the test brings them in.
class FakePicturePort : public PicturePort {
 public:
  struct Request {
    uint64_t fill;
    std::vector<std::string> files;
  };
  std::vector<Request> requests;
  int focuses = 0;
  void startThumbnails(uint64_t fill, const std::vector<std::string>& files) override {
    requests.push_back({fill, files});
  }
  void focusGrid() override { ++focuses; }
};

struct PictureFixture : MainFixture {
  PictureState pictures;
  FakePicturePort picturePort;
  PictureContext pctx{pictures, picturePort, ctx};
  // The list window the fill comes from: three columns, a log and a status.
  ListWindowState source{CopyWindow::Edit, {field::kSeq, field::kCode, field::kName}};
  FakeEditPort sourcePort;
  ListState& list = source.list;
  std::string& status = source.statusText;
  std::string& log = source.log;

  PictureFixture() {
    state.contentFolder = dir.file("content");
    port.makePictureWindow = [this] { return &pctx; };
  }
  // Marked rows with these ids; a preview file for those given bytes.
  void mark(const std::vector<std::pair<std::string, std::string>>& rows) {
    for (const auto& [id, preview] : rows) {
      const int r = list.appendRow({std::to_string(list.rowCount() + 1), id, ""});
      list.setMarked(r, true);
      if (!preview.empty()) dir.write("content/" + id + "/" + id + ".jpg", preview);
    }
  }
  // The fill returns with the thumbnails still to come.
  void startFill() { fillPictureWindow({source, sourcePort, ctx}); }
  // Thumbnail k of a request arrives: a picture when its file's bytes are
  // "jpeg", none otherwise.
  ThumbnailArrival arrive(size_t k, size_t request) {
    const auto& r = picturePort.requests.at(request);
    std::string bytes;
    const bool made = readFile(r.files.at(k), bytes) && bytes == "jpeg";
    return thumbnailArrived(pictures, r.fill, static_cast<int>(k), made);
  }
  void arriveAll() {
    if (picturePort.requests.empty()) return;
    const size_t last = picturePort.requests.size() - 1;
    for (size_t k = 0; k < picturePort.requests[last].files.size(); ++k) arrive(k, last);
  }
  void fill() {
    startFill();
    arriveAll();
  }
  std::vector<std::string> ids() const {
    std::vector<std::string> out;
    for (const auto& i : pictures.items) out.push_back(i.id);
    return out;
  }
  std::vector<std::pair<std::string, int>> shown() const {
    std::vector<std::pair<std::string, int>> out;
    for (const auto& i : pictures.items) out.push_back({i.id, i.image});
    return out;
  }
};

struct PictureTest : ::testing::Test, PictureFixture {};

TEST_F(PictureTest, MissingOrUnreadablePreviewsDropOutWithoutShiftingTheOthers) {
  const struct {
    const char* name;
    std::vector<std::pair<std::string, std::string>> rows;
    std::vector<std::pair<std::string, int>> expected;
  } cases[] = {
      {"middle missing", {{"1", "jpeg"}, {"2", ""}, {"3", "jpeg"}}, {{"1", 0}, {"3", 1}}},
      {"two missing in a row",
       {{"1", ""}, {"2", ""}, {"3", "jpeg"}, {"4", "jpeg"}},
       {{"3", 0}, {"4", 1}}},
      {"unreadable middle", {{"1", "jpeg"}, {"2", "garbage"}, {"3", "jpeg"}}, {{"1", 0}, {"3", 2}}},
      {"unsafe id", {{"..", ""}, {"5", "jpeg"}}, {{"5", 0}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PictureFixture f;
    f.mark(c.rows);
    f.fill();
    EXPECT_EQ(f.shown(), c.expected);
    EXPECT_EQ(f.picturePort.requests.size(), 1u);
    EXPECT_EQ(f.pictures.thumbnailsPending, 0);
  }
}

TEST_F(PictureTest, AFillReportsInBothWindowsAndReplacesTheGridAndItsMarks) {
  mark({{"11", "jpeg"}, {"12", "jpeg"}});
  fill();
  EXPECT_EQ(status, G("预览图生成完毕..."));
  EXPECT_EQ(log, G("\r\n正在统计数据...\r\n正在生成预览图...\r\n预览图生成完毕..."));
  EXPECT_EQ(pictures.log, G("正在生成预览图，请稍等...\r\n预览图生成完毕..."));
  EXPECT_EQ(port.calls, (std::vector<std::string>{"events", "createPictures"}));
  pictures.items[0].marked = true;

  // A second fill reuses the open window and replaces its items and marks.
  list.setMarked(0, false);
  fill();
  EXPECT_EQ(port.pictureActivations, 1);
  EXPECT_EQ(shown(), (std::vector<std::pair<std::string, int>>{{"12", 0}}));
  EXPECT_FALSE(pictures.items[0].marked);
  EXPECT_EQ(pictures.busy, 0);
}

TEST_F(PictureTest, SeventySixMarkedRowsAreShownAndSeventySevenRefused) {
  for (int n : {76, 77}) {
    SCOPED_TRACE(n);
    PictureFixture f;
    // Missing previews do not bring 77 under the limit.
    for (int k = 1; k <= n; ++k) f.mark({{std::to_string(1000 + k), k <= 70 ? "jpeg" : ""}});
    f.fill();
    if (n == 76) {
      EXPECT_TRUE(f.port.informs.empty());
      EXPECT_EQ(f.pictures.items.size(), 70u);
      EXPECT_EQ(f.pictures.items.back().id, "1070");
    } else {
      EXPECT_EQ(f.port.informs,
                (std::vector<std::string>{
                    G("图片预览方式一次最多显示76张图片，您当前已经选择了77个MOD，请重新选择。")}));
      EXPECT_EQ(f.port.pictureWindow, nullptr);
      EXPECT_EQ(f.log, G("\r\n正在统计数据..."));
    }
  }
  PictureFixture none;
  none.fill();
  EXPECT_EQ(none.status, G("请选择至少一项进行操作。"));
  EXPECT_EQ(none.log, G("\r\n正在统计数据...\r\n请选择至少一项进行操作。"));
  EXPECT_EQ(none.port.pictureWindow, nullptr);
}

TEST_F(PictureTest, SelectionButtonsMarkReportAndDelete) {
  mark({{"1", "jpeg"}, {"2", "jpeg"}, {"3", "jpeg"}});
  fill();
  pictures.log.clear();
  pictures.items[0].marked = true;
  pictures.items[0].highlighted = true;
  pictures.items[2].highlighted = true;
  markHighlightedPictures(pctx);
  EXPECT_EQ(pictures.log, G("\r\n\r\n本次选择MOD个数：2\r\n当前共选择MOD个数：2\r\n编号是：1，3"));
  EXPECT_EQ(picturePort.focuses, 1);
  EXPECT_EQ(markedPictureRows(pictures).size(), 2u);

  // Deleting keeps each remaining item with its own image.
  pictures.current = 1;
  deleteCurrentPicture(pictures);
  EXPECT_EQ(shown(), (std::vector<std::pair<std::string, int>>{{"1", 0}, {"3", 2}}));
  unmarkAllPictures(pictures);
  EXPECT_TRUE(markedPictureRows(pictures).empty());
  markAllPictures(pictures);
  EXPECT_EQ(pictures.log.substr(pictures.log.rfind("\r\n")), G("\r\n已选择MOD个数：2"));

  pictures.current = 1;
  openPictureFolder(pctx);
  EXPECT_EQ(port.opened, (std::vector<std::string>{joinPath(state.contentFolder, "3")}));
  deleteAllPictures(pictures);
  EXPECT_TRUE(pictures.items.empty());
}

TEST_F(PictureTest, TheGridShowsEveryPreviewAtOnceAndItsThumbnailsFillInInAnyOrder) {
  mark({{"1", "jpeg"}, {"2", "garbage"}, {"3", "jpeg"}, {"4", "jpeg"}});
  startFill();
  // Every MOD with a preview file is in the grid before any thumbnail is made.
  EXPECT_EQ(ids(), (std::vector<std::string>{"1", "2", "3", "4"}));
  EXPECT_EQ(pictures.thumbnailsPending, 4);
  EXPECT_EQ(pictures.busy, 0);
  EXPECT_EQ(log, G("\r\n正在统计数据...\r\n正在生成预览图...\r\n预览图生成完毕..."));
  EXPECT_EQ(pictures.log, G("正在生成预览图，请稍等..."));

  // The user made the last item current meanwhile; a preview that gives no
  // picture drops its item and the current one moves up with it.
  pictures.current = 3;
  ThumbnailArrival a = arrive(3, 0);
  EXPECT_EQ(a.row, 3);
  EXPECT_FALSE(a.dropped);
  a = arrive(1, 0);
  EXPECT_EQ(a.row, 1);
  EXPECT_TRUE(a.dropped);
  EXPECT_EQ(pictures.current, 2);
  EXPECT_EQ(pictures.items[2].id, "4");

  // An item deleted before its thumbnail came: the thumbnail changes nothing.
  pictures.current = 0;
  deleteCurrentPicture(pictures);
  EXPECT_EQ(arrive(0, 0).row, -1);
  EXPECT_EQ(pictures.log, G("正在生成预览图，请稍等..."));
  arrive(2, 0);
  EXPECT_EQ(shown(), (std::vector<std::pair<std::string, int>>{{"3", 2}, {"4", 3}}));
  EXPECT_EQ(pictures.log, G("正在生成预览图，请稍等...\r\n预览图生成完毕..."));
  // One more arrival (the window never sends it) would not report twice.
  EXPECT_EQ(arrive(2, 0).row, -1);
  EXPECT_EQ(pictures.log, G("正在生成预览图，请稍等...\r\n预览图生成完毕..."));
}

TEST_F(PictureTest, ARefillMidwayShowsOnlyTheNewPreviews) {
  mark({{"1", "jpeg"}, {"2", "jpeg"}, {"3", "jpeg"}});
  startFill();
  arrive(0, 0);
  list.setMarked(0, false);
  list.setMarked(1, false);
  startFill();
  EXPECT_EQ(ids(), (std::vector<std::string>{"3"}));
  // Late thumbnails of the first fill, a failure among them, touch nothing:
  // image 0 is now 3's image.
  const uint64_t first = picturePort.requests[0].fill;
  EXPECT_EQ(thumbnailArrived(pictures, first, 0, false).row, -1);
  EXPECT_EQ(thumbnailArrived(pictures, first, 2, true).row, -1);
  EXPECT_EQ(ids(), (std::vector<std::string>{"3"}));
  EXPECT_EQ(pictures.thumbnailsPending, 1);
  arrive(0, 1);
  EXPECT_EQ(shown(), (std::vector<std::pair<std::string, int>>{{"3", 0}}));
  EXPECT_EQ(pictures.log,
            G("正在生成预览图，请稍等...正在生成预览图，请稍等...\r\n预览图生成完毕..."));

  // A refill without any preview still tells the window to drop what an
  // earlier fill is making, and is done at once.
  list.setMarked(2, false);
  mark({{"9", ""}});
  startFill();
  ASSERT_EQ(picturePort.requests.size(), 3u);
  EXPECT_TRUE(picturePort.requests[2].files.empty());
  EXPECT_TRUE(pictures.items.empty());
  EXPECT_EQ(pictures.thumbnailsPending, 0);
  EXPECT_TRUE(pictures.log.ends_with(G("请稍等...\r\n预览图生成完毕...")));
}

}  // namespace
}  // namespace qlx::test
