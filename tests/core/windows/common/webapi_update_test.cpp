/*
 * Tests updateFromWebApi, which sends the workshop ids of marked rows to a web interface in
 * batches and writes the answers into the index and into the window's list. WebApiFixture starts a
 * local workshop server, writes its address into the settings file, and puts one matching item on
 * the server for each record it adds. After each run the tests reopen the index through IndexStore
 * and check the records, the list cells, the log's counts and failure list, the batch sizes the
 * server saw, and the port calls. CannedHttp gives replies the server cannot give, and a fixture
 * with no client covers the case where nothing can be posted.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <memory>

#include "index/index_store.h"
#include "platform/clock.h"
#include "platform/curl_http.h"
#include "support/fakes.h"
#include "windows/edit/edit_list.h"
#include "windows/common/webapi_update.h"
#include "workshop/webapi.h"
#include "workshop_server_lib.h"

namespace qlx {
namespace {

using test::G;

// MainWindow and EditWindow over one index, and a local workshop answering
// the interface, named in the settings file.
struct WebApiFixture : test::EditFixture {
  test::TempDir root;
  tools::WorkshopServer server{tools::WorkshopServerOptions{root.str(), "127.0.0.1", 0, 30000}};
  std::unique_ptr<HttpClient> http = makeCurlHttpClient();

  WebApiFixture() {
    // The server is started first because the address written into qinglanxia.ini is read from the
    // running server through webApiAddress().
    server.start();
    ctx.http = http.get();
    port.state = &state;
    dir.write("qinglanxia.ini", "[webapi]\r\naddress = " + server.webApiAddress() + "\r\n");
  }
  // Codes 5000, 5001, ... with an item on the server for each: found, named
  // "Item <code>", updated at 1600000000 + i.
  std::vector<std::string> items(int n) {
    std::vector<std::string> codes;
    for (int i = 0; i < n; ++i) {
      const std::string code = std::to_string(5000 + i);
      codes.push_back(code);
      // Each item goes onto the server before its record is added, and the codes come back in
      // record order, so codes[i] belongs to record i + 1.
      found(code, i);
    }
    addRecords(codes);
    return codes;
  }
  void found(const std::string& code, int i) {
    // The JSON "\n" in the description is expected to be stored as "one<br>two", and the
    // "?imw=637" query is expected to be cut from imageUrl. The first tag becomes the main type
    // and the second becomes tags[0].
    server.setApiItem(
        R"({"publishedfileid":")" + code + R"(","result":1,"title":"Item )" + code +
        R"(","description":"one\ntwo","preview_url":"http://pictures.localhost/ugc/)" + code +
        R"(/0/?imw=637","time_updated":)" + std::to_string(1600000000 + i) +
        R"(,"tags":[{"tag":"Mod"},{"tag":"Road"}],"creator":"76561198000000000"})");
  }
  // Each call opens the store again, so it sees what updateFromWebApi wrote. k is 1-based.
  IndexRecord record(int k) {
    IndexStore store;
    store.open(ctx.storePath());
    store.goTo(k);
    IndexRecord r = store.currentRecord();
    store.close();
    return r;
  }
  std::vector<IndexRecord> records() {
    std::vector<IndexRecord> all;
    IndexStore store;
    store.open(ctx.storePath());
    // Records arrive in store order, so all[i] is record i + 1.
    store.forEachRecord([&](const IndexRecord& r) { all.push_back(r); });
    store.close();
    return all;
  }
  // Every record marked gone and named, so that a change shows.
  void markAllGone() {
    IndexStore store;
    store.open(ctx.storePath());
    for (int k = 1; k <= store.recordCount(); ++k) {
      store.goTo(k);
      store.writeField(field::kGone, true);
      store.writeField(field::kName, std::string("old"));
    }
    store.close();
  }
  void markRows(int from, int to) {
    for (int r = from; r < to; ++r) state.list.setMarked(r, true);
  }
};

// Builds the expected failure text for sequences fromSeq..toSeq inclusive, pairing each with
// codes[k - 1]. For example, (codes, 4, 4) after items(6) pairs "4" with 5003.
std::string failures(const std::vector<std::string>& codes, int fromSeq, int toSeq) {
  std::vector<std::string> seqs, cs;
  for (int k = fromSeq; k <= toSeq; ++k) {
    seqs.push_back(std::to_string(k));
    cs.push_back(codes[static_cast<size_t>(k - 1)]);
  }
  return op::failureList(seqs, cs);
}

// A batch holds at most 100 ids: 101 marked rows give requests of 100 and then 1. Every record
// then carries the server's fields in both the index and the main list.
TEST(UpdateFromWebApi, BatchesOfAtMostAHundredIds) {
  struct Case {
    int items;
    std::vector<int> batches;
  } cases[] = {{1, {1}}, {100, {100}}, {101, {100, 1}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.items);
    WebApiFixture f;
    const auto codes = f.items(c.items);
    f.markRows(0, c.items);
    updateFromWebApi(f.ctx.listWindow());
    EXPECT_EQ(f.server.apiBatchSizes(), c.batches);
    EXPECT_TRUE(f.port.confirms.empty());  // marked rows: no question
    const auto all = f.records();
    for (int i = 0; i < c.items; ++i) {
      const IndexRecord& r = all[static_cast<size_t>(i)];
      EXPECT_EQ(r.name, "Item " + codes[static_cast<size_t>(i)]);
      EXPECT_EQ(r.description(), "one<br>two");
      EXPECT_EQ(r.imageUrl,
                "http://pictures.localhost/ugc/" + codes[static_cast<size_t>(i)] + "/0/");
      EXPECT_EQ(r.mainType, "Mod");
      EXPECT_EQ(r.tags[0], "Road");
      EXPECT_EQ(r.updated, localDateTime(std::chrono::system_clock::time_point(
                               std::chrono::seconds(1600000000 + i))));
      // The main list's cells show the same values.
      for (const int fno : {field::kName, field::kImageUrl, field::kGone, field::kDesc1,
                            field::kMainType, field::kTag1, field::kUpdated})
        EXPECT_EQ(f.state.list.cell(i, fno - 1), r.text(fno)) << fno;
    }
    const std::string n = std::to_string(c.items);
    // Both counts equal n, and no failure section appears in the log.
    EXPECT_NE(f.state.log.find(G("从创意工坊接口更新信息完成，共请求") + n + G("个，更新") + n),
              std::string::npos);
    EXPECT_EQ(f.state.log.find(G("其中下载失败")), std::string::npos);
    // The run is bracketed by lock and unlock on the port, and the status display is hidden again
    // at the end.
    EXPECT_FALSE(f.state.statusVisible);
    EXPECT_EQ(f.port.calls.front(), "lock");
    EXPECT_EQ(f.port.calls.back(), "unlock");
  }
}

TEST(UpdateFromWebApi, FoundGoneBannedAndOddCodesCountedAndListed) {
  WebApiFixture f;
  const auto codes = f.items(6);
  f.markAllGone();
  // 5001 gone, 5002 banned (still found), 5003 code 2, 5004 unknown to the server (gone).
  f.server.setApiItem(R"({"publishedfileid":"5001","result":9})");
  f.server.setApiItem(R"({"publishedfileid":"5002","result":1,"title":"Banned","banned":true})");
  f.server.setApiItem(R"({"publishedfileid":"5003","result":2})");
  f.server.setApiItem(R"({"publishedfileid":"5004x","result":1})");  // not an id the index has
  f.markRows(0, 6);
  updateFromWebApi(f.ctx.listWindow());
  const auto all = f.records();
  // 5000 is found, so gone is cleared. 5001 (result 9) becomes gone. 5002 is banned but still
  // counts as found.
  EXPECT_FALSE(all[0].gone);
  EXPECT_TRUE(all[1].gone);
  EXPECT_FALSE(all[2].gone);
  EXPECT_TRUE(all[3].gone);  // code 2: no change
  EXPECT_EQ(all[3].name, "old");
  EXPECT_EQ(all[0].name, "old");  // a name already there stays
  // The gone column shows G("真") for a gone record and G("假") otherwise.
  EXPECT_EQ(f.state.list.cell(1, field::kGone - 1), G("真"));
  EXPECT_EQ(f.state.list.cell(2, field::kGone - 1), G("假"));
  // Six are asked and five updated: the result-2 item is not counted, and it appears in the
  // failure list as sequence 4 with code 5003.
  EXPECT_NE(f.state.log.find(G("共请求6个，更新5个，其中已失效1个")), std::string::npos)
      << f.state.log;
  EXPECT_NE(f.state.log.find(failures(codes, 4, 4)), std::string::npos);
}

// A fault on codes[120] (record 121, in the second batch of 50) spoils the whole batch. Records
// 1–100 are updated, records 101–150 keep every field, and sequences 101..150 are listed as
// failures.
TEST(UpdateFromWebApi, AFaultyReplyLeavesItsBatchAsItWas) {
  for (const char* fault : {"toomany", "busy", "truncated", "empty", "404", "reset", "three"}) {
    SCOPED_TRACE(fault);
    WebApiFixture f;
    const auto codes = f.items(150);
    f.markAllGone();
    tools::Behaviour b;
    ASSERT_TRUE(tools::parseBehaviour(fault, b));
    f.server.setBehaviour("api/" + codes[120], b);
    const auto before = f.records();
    // Read before the run because the list cell must stay unchanged as well as the record.
    const std::string cellBefore(f.state.list.cell(120, field::kGone - 1));
    f.markRows(0, 150);
    updateFromWebApi(f.ctx.listWindow());
    // The faulty batch is still asked once, at its full size of 50.
    EXPECT_EQ(f.server.apiBatchSizes(), (std::vector<int>{100, 50}));
    const auto after = f.records();
    for (size_t i = 0; i < 100; ++i) EXPECT_FALSE(after[i].gone) << i;
    for (size_t i = 100; i < 150; ++i)
      for (int fno = 1; fno <= field::kCount; ++fno)
        ASSERT_EQ(after[i].get(fno), before[i].get(fno)) << i;
    EXPECT_EQ(f.state.list.cell(120, field::kGone - 1), cellBefore);
    EXPECT_NE(f.state.log.find(G("共请求150个，更新100个")), std::string::npos);
    EXPECT_NE(f.state.log.find(failures(codes, 101, 150)), std::string::npos);
  }
}

// Code 10's answer comes back as id 101. That record is in the index but not in the batch, so
// record 3 stays unnamed, record 1 is listed as failed, and record 2 is updated as usual.
TEST(UpdateFromWebApi, AnAnswerUnderAnotherIdIsAFailureAndLandsNowhere) {
  WebApiFixture f;
  f.addRecords({"10", "11", "101"});
  for (const char* code : {"10", "11", "101"}) f.found(code, 0);
  f.server.setApiItem(R"({"publishedfileid":"10","result":1,"title":"Ten"})");
  // 10 is answered as "101": a record the index has, but not one asked for.
  f.server.setBehaviour("api/10", tools::Behaviour::WrongIds);
  f.markRows(0, 2);
  updateFromWebApi(f.ctx.listWindow());
  EXPECT_EQ(f.record(1).name, "");
  EXPECT_EQ(f.record(2).name, "Item 11");
  EXPECT_EQ(f.record(3).name, "");
  EXPECT_NE(f.state.log.find(op::failureList({"1"}, {"10"})), std::string::npos);
}

// A client whose POST answers with a given reply.
class CannedHttp : public HttpClient {
 public:
  std::string reply;
  std::vector<std::string> forms;
  // get always fails with an empty body. post keeps each form and answers with reply, whatever the
  // URL or callback.
  bool get(const std::string&, std::string& body, const std::function<void()>&) override {
    body.clear();
    return false;
  }
  bool post(const std::string&, const std::string& form, std::string& body,
            const std::function<bool()>&) override {
    forms.push_back(form);
    body = reply;
    return true;
  }
};

// Records 7, 8, abc and 9 plus a row for a missing record: only 7, 8 and 9 go into the single
// request. The reply answers 9 before 7, and each answer still lands on its own record (4 and 1).
// 8 (no answer), abc (not asked) and the row with no record fail as sequences 2, 3 and 5.
TEST(UpdateFromWebApi, ItemsWithoutAnAnswerOrARecordFail) {
  test::MainFixture f;
  f.addRecords({"7", "8", "abc", "9"});
  CannedHttp http;
  http.reply = R"({"response":{"result":1,"resultcount":2,"publishedfiledetails":[
      {"publishedfileid":"9","result":1,"title":"Nine"},{"publishedfileid":"7","result":1,"title":"Seven"}]}})";
  f.ctx.http = &http;
  // A row that names a record no longer in the index.
  const int ghost = f.state.list.appendRow({"5", "77"});
  for (int r = 0; r <= ghost; ++r) f.state.list.setMarked(r, true);
  updateFromWebApi(f.ctx.listWindow());
  // Only the askable ids of existing records were asked, to the workshop itself.
  ASSERT_EQ(http.forms.size(), 1u);
  EXPECT_EQ(http.forms[0], webapi::requestBody({"7", "8", "9"}));
  IndexStore store;
  store.open(f.ctx.storePath());
  store.goTo(1);
  EXPECT_EQ(store.currentRecord().name, "Seven");
  store.goTo(4);
  EXPECT_EQ(store.currentRecord().name, "Nine");
  store.close();
  EXPECT_NE(f.state.log.find(op::failureList({"2", "3", "5"}, {"8", "abc", "77"})),
            std::string::npos)
      << f.state.log;

  // Without a client that can post every item fails and nothing changes.
  test::MainFixture g;
  g.addRecords({"7"});
  g.state.list.setMarked(0, true);
  updateFromWebApi(g.ctx.listWindow());
  EXPECT_NE(g.state.log.find(op::failureList({"1"}, {"7"})), std::string::npos);
}

// With no row marked, the run asks first and names the total (3 items). A false answer sends
// nothing, writes nothing and logs nothing.
TEST(UpdateFromWebApi, NoneMarkedAsksBeforeTakingEveryRow) {
  WebApiFixture f;
  f.items(3);
  f.port.confirmAnswers = {false};
  updateFromWebApi(f.ctx.listWindow());
  ASSERT_EQ(f.port.confirms.size(), 1u);
  EXPECT_NE(f.port.confirms[0].find(G("全部3项")), std::string::npos);
  EXPECT_TRUE(f.server.apiBatchSizes().empty());
  EXPECT_EQ(f.record(1).name, "");
  EXPECT_TRUE(f.state.log.empty());

  updateFromWebApi(f.ctx.listWindow());  // answered OK
  EXPECT_EQ(f.server.apiBatchSizes(), std::vector<int>{3});
  // Record 3 is codes[2], which is 5002.
  EXPECT_EQ(f.record(3).name, "Item 5002");
}

// codes[130] stalls the second batch. The event hook counts pumps while the status shows batch 2
// and sets stopRequested on the 20th. The run must return within 10 seconds, keep the first
// batch's 100 updates, and leave records from 101 on unnamed. The log reports only the finished
// batch, with the abort mark.
TEST(UpdateFromWebApi, ClosingAWindowAbandonsTheStalledBatchAndKeepsWhatWasApplied) {
  WebApiFixture f;
  const auto codes = f.items(150);
  f.server.setBehaviour("api/" + codes[130], tools::Behaviour::Stall);
  f.markRows(0, 150);
  int pumpsInSecondBatch = 0;
  f.port.onEvents = [&] {
    if (f.state.statusText.find(G("第2批")) != std::string::npos && ++pumpsInSecondBatch == 20)
      f.state.stopRequested = true;  // the user closes the window while the batch stalls
  };
  const auto start = std::chrono::steady_clock::now();
  updateFromWebApi(f.ctx.listWindow());
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  const auto all = f.records();
  EXPECT_EQ(all[99].name, "Item " + codes[99]);
  EXPECT_EQ(all[100].name, "");
  EXPECT_EQ(f.state.list.cell(100, field::kName - 1), "");
  EXPECT_NE(f.state.log.find(G("共请求100个，更新100个，其中已失效0个（已中止）")),
            std::string::npos)
      << f.state.log;
  f.server.stop();
}

// The edit list is filled from the store and then reversed, so row r holds record 4 - r. Row 1's
// sequence cell is changed to 4, but the update finds the record by its code, so record 3 is
// written and record 4 is not. Row 3 (record 1) is updated in every column except author.
TEST(UpdateFromWebApi, EditListCellsFollowTheRecordOfEachRow) {
  WebApiFixture f;
  const auto codes = f.items(4);
  {
    IndexStore store;
    store.open(f.ctx.storePath());
    fillEditList(f.editState.list, store);
    store.close();
  }
  ListState& list = f.editState.list;
  list.reorder({3, 2, 1, 0});  // sorted the other way
  list.setCell(1, editcol::kSeq,
               "4");  // a number that now holds another MOD: found by its code (record 3)
  list.setMarked(1, true);
  list.setMarked(3, true);  // record 1
  list.setCell(3, editcol::kAuthor, "kept");
  f.editState.progress = false;
  updateFromWebApi(f.edit.listWindow());
  EXPECT_EQ(f.record(3).name, "Item " + codes[2]);
  EXPECT_EQ(f.record(1).name, "Item " + codes[0]);
  EXPECT_EQ(f.record(2).name, "");
  EXPECT_EQ(f.record(4).name, "");
  EXPECT_EQ(list.cell(1, editcol::kName), "Item " + codes[2]);
  EXPECT_EQ(list.cell(3, editcol::kName), "Item " + codes[0]);
  EXPECT_EQ(list.cell(3, editcol::kMainType), "Mod");
  EXPECT_EQ(list.cell(3, editcol::kTag1), "Road");
  EXPECT_EQ(list.cell(3, editcol::kGone), G("假"));
  EXPECT_EQ(list.cell(3, editcol::kUpdated), f.record(1).text(field::kUpdated));
  EXPECT_EQ(list.cell(3, editcol::kAuthor), "kept");
  EXPECT_EQ(list.cell(0, editcol::kName), "");
  // The report is EditWindow's; MainWindow's log and list are untouched.
  EXPECT_NE(f.editState.log.find(G("共请求2个，更新2个")), std::string::npos);
  EXPECT_TRUE(f.state.log.empty());
  EXPECT_EQ(f.state.list.cell(0, field::kName - 1), "");
  // The report goes to EditWindow's log, MainWindow's list is left alone, and with progress off
  // the edit port gets no events.
  EXPECT_EQ(f.editPort.events, 0);  // progress display off: no window events
}

}  // namespace
}  // namespace qlx
