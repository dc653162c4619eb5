#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>

#include "index/index_store.h"
#include "support/fakes.h"
#include "support/index_faults.h"
#include "support/workshop_fixture.h"
#include "windows/edit/categories.h"
#include "windows/edit/edit_list.h"
#include "windows/main/main_loading.h"
#include "windows/common/webapi_update.h"
#include "windows/main/mod_info.h"
#include "windows/main/previews.h"

namespace qlx {
namespace {

using namespace std::chrono_literals;
using test::G;

// The details interface answering every request with one canned reply.
class CannedInterface : public HttpClient {
 public:
  std::string reply;
  bool get(const std::string&, std::string& body, const std::function<void()>&) override {
    body.clear();
    return false;
  }
  bool post(const std::string&, const std::string&, std::string& body,
            const std::function<bool()>&) override {
    body = reply;
    return true;
  }
};

const std::vector<std::string> kCodes = {"5000", "5001", "5002", "5003", "5004"};

// Pages and interface answers with long values, so that every record grows
// by pages' worth.
std::string longPage() {
  test::PageParts parts;
  parts.author = "Author " + std::string(200, 'a');
  parts.description = std::string(2000, 'd');
  parts.image = "https://images.example/ugc/" + std::string(1500, 'i') + "/";
  const std::string tag = "<a href=\"?t=1\">" + std::string(400, 't') + "</a>";
  return test::makePage(parts) +
         "\t<div class=\"workshopTags\"><span class=\"workshopTagsTitle\">Type:&nbsp;</span>" +
         tag + ", " + tag + "</div>\r\n";
}

std::string interfaceReply() {
  std::string items;
  for (const auto& code : kCodes) {
    if (!items.empty()) items += ",";
    items += R"({"publishedfileid":")" + code + R"(","result":1,"title":")" +
             std::string(300, 'n') + R"(","description":")" + std::string(2000, 'd') +
             R"(","time_updated":1600000000,"tags":[{"tag":"Mod"}]})";
  }
  return R"({"response":{"result":1,"resultcount":5,"publishedfiledetails":[)" + items + "]}}";
}

std::vector<IndexRecord> records(const std::string& path) {
  std::vector<IndexRecord> all;
  IndexStore store;
  EXPECT_TRUE(store.open(path)) << store.error();
  store.forEachRecord([&](const IndexRecord& r) { all.push_back(r); });
  return all;
}

// Writes that cannot be saved (a full disk, another program's reader that
// keeps every commit waiting) are taken back whole: the index keeps what it
// had, every row shows what the index holds, and the log says how many
// records were not saved after the completion text.
TEST(IndexWriteFailure, TheListIsBroughtBackToTheIndexAndTheLogSaysWhatWasLost) {
  struct Op {
    const char* what;
    bool editList;  // the operation shows its values in EditWindow's list
    std::function<void(test::EditFixture&)> run;
    const char* done;
  };
  const Op ops[] = {
      {"MOD information", false, [](test::EditFixture& f) { extractModInfo(f.ctx); },
       "获取MOD信息完成"},
      {"preview addresses", false, [](test::EditFixture& f) { extractPreviewAddresses(f.ctx); },
       "获取预览图地址完成"},
      {"web interface", false, [](test::EditFixture& f) { updateFromWebApi(f.ctx.listWindow()); },
       "从创意工坊接口更新信息完成"},
      {"categories", true, [](test::EditFixture& f) { extractCategories(f.edit); },
       "MOD分类及更新时间提取完毕。"},
  };
  enum class Fault { FullDisk, Reader };
  for (const Op& op : ops) {
    for (const Fault fault : {Fault::FullDisk, Fault::Reader}) {
      SCOPED_TRACE(std::string(op.what) + (fault == Fault::FullDisk ? ", full disk" : ", reader"));
      test::EditFixture f;
      f.port.state = &f.state;
      CannedInterface api;
      api.reply = interfaceReply();
      f.ctx.http = &api;
      f.addRecords(kCodes);
      for (const auto& code : kCodes) f.dir.write(code + "/" + code + ".info.txt", longPage());
      f.state.list.clear();
      ASSERT_TRUE(loadMainWindow(f.ctx));
      f.state.contentFolder = f.dir.str();
      // One batch for the whole run: no commit comes between the items.
      f.state.progress = false;
      const auto before = records(f.ctx.storePath());

      std::unique_ptr<test::OtherProgram> reader;
      if (fault == Fault::FullDisk) {
        f.ctx.storeOpened = [](IndexStore& s) { s.capPages(s.pageCount()); };
      } else {
        f.ctx.indexLockWait = 20ms;
        reader = std::make_unique<test::OtherProgram>(f.ctx.storePath(),
                                                      test::OtherProgram::Hold::Reading);
        ASSERT_TRUE(reader->holds());
      }
      op.run(f);
      reader.reset();

      const auto after = records(f.ctx.storePath());
      ASSERT_EQ(after.size(), before.size());
      for (size_t k = 0; k < after.size(); ++k)
        for (int fno = 1; fno <= field::kCount; ++fno)
          EXPECT_EQ(after[k].text(fno), before[k].text(fno))
              << "record " << k + 1 << " field " << fno;

      const ListState& list = op.editList ? f.editState.list : f.state.list;
      ASSERT_EQ(list.rowCount(), static_cast<int>(after.size()));
      for (int r = 0; r < list.rowCount(); ++r) {
        const IndexRecord& rec = after[static_cast<size_t>(r)];
        for (int c = 0; c < list.columnCount(); ++c) {
          const int fno = op.editList ? editColumnField(c) : c + 1;
          EXPECT_EQ(list.cell(r, c), rec.text(fno)) << "row " << r << " column " << c;
        }
      }

      const std::string& log = op.editList ? f.editState.log : f.state.log;
      const size_t done = log.find(G(op.done));
      const size_t note = log.find(G("个项目的改动未能写入索引，列表已恢复为索引中的内容。"));
      ASSERT_NE(done, std::string::npos) << log;
      ASSERT_NE(note, std::string::npos) << log;
      EXPECT_LT(done, note);
      // A reader holds every commit back: all five records are unsaved.
      if (fault == Fault::Reader) {
        EXPECT_NE(log.find(G("\r\n其中5个项目的改动未能写入索引")), std::string::npos) << log;
      }
    }
  }
}

}  // namespace
}  // namespace qlx
