#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "index/index_store.h"
#include "support/fakes.h"
#include "support/pipes.h"
#include "support/scripted_http.h"
#include "support/workshop_fixture.h"
#include "windows/common/record_display.h"
#include "windows/edit/categories.h"
#include "windows/edit/edit_list.h"
#include "windows/edit/edit_search.h"
#include "windows/edit/refresh.h"
#include "windows/main/main_search.h"
#include "windows/main/mod_info.h"
#include "windows/main/previews.h"

namespace qlx {
namespace {

namespace fs = std::filesystem;
using test::G;

// MODs 1 and 2 in both windows, both rows of EditWindow marked. MOD 1 has a
// stored page; MOD 2's page, or its preview, is a named pipe.
struct PipeFixture : test::EditFixture {
  test::ScriptedHttp http;
  explicit PipeFixture(const char* pipeSuffix) {
    ctx.http = &http;
    state.pagePrefix = "http://w/?id=";
    addRecords({"1", "2"});
    for (const char* k : {"1", "2"}) {
      editState.list.appendRow({k, k});
      editState.list.setMarked(editState.list.rowCount() - 1, true);
      fs::create_directories(dir.path() / k);
    }
    dir.write("1/1.info.txt", test::makePage({}));
    http.replies["http://w/?id=1"] = test::makePage({});
    EXPECT_TRUE(test::makePipe(pipe = dir.path() / "2" / (std::string("2") + pipeSuffix)));
  }
  IndexRecord record(int k) {
    IndexStore store;
    store.open(ctx.storePath());
    store.goTo(k);
    return store.currentRecord();
  }
  fs::path pipe;
};

// A stored page that is a pipe (or any special file) is never read: it is
// not waited on, it is not taken for an empty page (which would mark a live
// item gone), and the log lists it. MOD 1 is handled as usual.
TEST(UnreadablePage, APipeIsListedAndItsModLeftAsItWas) {
  const std::string listed =
      G("\r\n\r\n另有网页文档无法读取1个，序号是：\r\n2\r\n\r\n编码是：\r\n2");
  const struct {
    const char* what;
    std::function<void(PipeFixture&)> run;
    bool editLog;
    std::string tail;
  } cases[] = {
      {"获取MOD信息", [](PipeFixture& f) { extractModInfo(f.ctx); }, false,
       G("\r\n\r\n获取MOD信息完成，共获取文档信息1个") + listed},
      {"获取预览图地址", [](PipeFixture& f) { extractPreviewAddresses(f.ctx); }, false,
       G("\r\n\r\n获取预览图地址完成，共获取预览图地址1个") + listed},
      {"提取分类及时间", [](PipeFixture& f) { extractCategories(f.edit); }, true,
       G("\r\nMOD分类及更新时间提取完毕。") + listed},
      {"更新网页文档", [](PipeFixture& f) { updatePages(f.edit); }, true,
       G("\r\n\r\n更新网页文档完成，共下载文档1个") + listed +
           G("\r\n请关闭此编辑窗口并在主窗口中重新获取MOD信息，否则更新的文档信息无法生效。")},
      {"下载网页全图", [](PipeFixture& f) { downloadFullImages(f.edit); }, true,
       G("\r\n下载完成，共下载图片0个。") + listed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    PipeFixture f(".info.txt");
    {
      // Lets a read that waits on the pipe go with an empty page.
      test::PipeWriter writer({f.pipe});
      c.run(f);
    }
    const std::string& log = c.editLog ? f.editState.log : f.state.log;
    EXPECT_TRUE(log.ends_with(c.tail)) << log;
    const IndexRecord two = f.record(2);
    EXPECT_FALSE(two.gone);
    EXPECT_TRUE(two.author.empty() && two.name.empty() && two.imageUrl.empty());
    EXPECT_TRUE(fs::is_fifo(f.pipe));
    EXPECT_EQ(f.http.requested, c.what == std::string("更新网页文档")
                                    ? std::vector<std::string>{"http://w/?id=1"}
                                    : std::vector<std::string>{});
  }
}

// A preview that is a pipe is never shown as a picture, whichever way the
// MOD comes to be shown.
TEST(UnreadablePage, APreviewThatIsAPipeShowsNoPicture) {
  const struct {
    const char* what;
    std::function<void(PipeFixture&)> run;
  } cases[] = {
      {"choosing the row", [](PipeFixture& f) { showCurrentRecord(f.ctx, 1); }},
      {"MainWindow's jump",
       [](PipeFixture& f) {
         f.state.jumpText = "2";
         jumpToNumber(f.ctx, false);
       }},
      {"EditWindow's row", [](PipeFixture& f) { showRowInMainWindow(f.edit, 1); }},
      {"EditWindow's jump",
       [](PipeFixture& f) {
         f.editState.jumpText = "2";
         editJumpToNumber(f.edit);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    PipeFixture f(".jpg");
    {
      // A read that waits on the pipe gets the start of a JPEG.
      test::PipeWriter writer({f.pipe},
                              "\xFF\xD8\xFF\xE0"
                              "0123456789");
      c.run(f);
    }
    EXPECT_EQ(f.state.previewCaption, G("预览图:2/2"));
    EXPECT_TRUE(f.state.pictureBytes.empty());
    EXPECT_EQ(f.port.clipboard, "2");
  }
}

}  // namespace
}  // namespace qlx
