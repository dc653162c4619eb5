/*
 * Tests the Workshop web API helpers, one step at a time and then together. requestBody builds the
 * form for a batch of ids that pass askableId. parseReply turns the reply JSON into Details.
 * answersFor matches those Details back to the asked ids. apply writes one Details into an
 * IndexRecord, using previewAddress and descriptionText for the picture and text fields. The apply
 * tests compare every field number against a wanted record and check which numbers apply reports
 * as changed.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "platform/clock.h"
#include "support/fakes.h"
#include "workshop/webapi.h"

namespace qlx {
namespace {

using test::G;
using webapi::Details;

// The brackets of each key are percent-encoded. The count comes first, then the ids indexed from 0
// in the order given. An empty list yields only the count.
TEST(WebApiRequest, FormHoldsTheCountAndEveryIdInOrder) {
  EXPECT_EQ(webapi::requestBody({"111", "2222"}),
            "itemcount=2&publishedfileids%5B0%5D=111&publishedfileids%5B1%5D=2222");
  EXPECT_EQ(webapi::requestBody({}), "itemcount=0");
}

// Ten ASCII digits pass. Empty text, letters, a sign, a space, dots, full-width digits and a
// 21-digit string are all refused.
TEST(WebApiRequest, OnlyDigitIdsAreAsked) {
  EXPECT_TRUE(webapi::askableId("1234567890"));
  for (const char* id : {"", "12a", "-1", "1 2", "..", "123456789012345678901", "１２"})
    EXPECT_FALSE(webapi::askableId(id)) << id;
}

// A tags entry without a "tag" key, or one that is not an object, is skipped. A banned value of 1
// reads as true. The second entry, with result 9 and nothing else, is still kept with its other
// fields empty.
TEST(WebApiReply, ReadsEveryFieldWeUse) {
  const std::string json = R"({"response":{"result":1,"resultcount":2,"publishedfiledetails":[
    {"publishedfileid":"123","result":1,"creator":"76561198000000000","creator_app_id":255710,
     "consumer_app_id":255710,"filename":"","file_size":"4096","preview_url":"https://h/ugc/1/AB/?imw=1",
     "title":"T","description":"a\nb","time_created":1500000000,"time_updated":1600000000,
     "visibility":0,"banned":1,"ban_reason":"x","tags":[{"tag":"Mod"},{"tag":"Building"},{"nottag":"x"},7]},
    {"publishedfileid":"456","result":9}]}})";
  std::vector<Details> d;
  ASSERT_TRUE(webapi::parseReply(json, d));
  ASSERT_EQ(d.size(), 2u);
  EXPECT_EQ(d[0].id, "123");
  EXPECT_EQ(d[0].result, 1);
  EXPECT_EQ(d[0].title, "T");
  EXPECT_EQ(d[0].description, "a\nb");
  EXPECT_EQ(d[0].previewUrl, "https://h/ugc/1/AB/?imw=1");
  EXPECT_EQ(d[0].timeUpdated, 1600000000);
  EXPECT_EQ(d[0].tags, (std::vector<std::string>{"Mod", "Building"}));
  EXPECT_TRUE(d[0].banned);
  EXPECT_EQ(d[1].id, "456");
  EXPECT_EQ(d[1].result, 9);
  EXPECT_TRUE(d[1].title.empty());
  EXPECT_FALSE(d[1].banned);
}

TEST(WebApiReply, AnythingButTheDescribedJsonIsRefused) {
  const char* bad[] = {
      "",
      "<html>503 Service Unavailable</html>",
      R"({"response":{"result":1,"resultcount":1,"publishedfiledetails":[{"publishedfileid":"1","res)",
      R"({"response":{"result":1}})",
      R"({"response":[]})",
      R"([{"publishedfileid":"1","result":1}])",
      R"({"response":{"publishedfiledetails":{"publishedfileid":"1","result":1}}})",
      "{\"response\":{\"publishedfiledetails\":[]}} trailing",
  };
  for (const char* json : bad) {
    // Seeded with one entry, so the check below shows that a refused reply empties the output.
    std::vector<Details> d{Details{}};
    EXPECT_FALSE(webapi::parseReply(json, d)) << json;
    EXPECT_TRUE(d.empty());
  }
}

// An entry is kept only with a digit id, given as a string or a number, and a numeric result. A
// string result, a missing result, an id like "12x" or a bare string drop the whole entry.
TEST(WebApiReply, EntriesWithoutIdOrResultAreLeftOut) {
  std::vector<Details> d;
  ASSERT_TRUE(webapi::parseReply(R"({"response":{"publishedfiledetails":[
      {"result":1,"title":"no id"},
      {"publishedfileid":"12x","result":1},
      {"publishedfileid":"2","result":"1"},
      {"publishedfileid":"3"},
      "not an object",
      {"publishedfileid":4,"result":2},
      {"publishedfileid":"5","result":1,"title":7,"tags":"Mod","time_updated":"1600000000"}]}})",
                                 d));
  ASSERT_EQ(d.size(), 2u);
  EXPECT_EQ(d[0].id, "4");  // a number is taken as its digits
  EXPECT_EQ(d[0].result, 2);
  EXPECT_EQ(d[1].id, "5");
  EXPECT_EQ(d[1].title, "");  // fields of the wrong type count as absent
  EXPECT_TRUE(d[1].tags.empty());
  // Unlike title and tags, time_updated given as a digit string is still read.
  EXPECT_EQ(d[1].timeUpdated, 1600000000);
}

TEST(WebApiReply, AnswersGoOnlyToTheIdsTheyName) {
  std::vector<Details> reply(4);
  reply[0].id = "30";
  reply[0].title = "thirty";
  reply[1].id = "99";  // not asked for
  reply[2].id = "10";
  reply[2].title = "ten";
  reply[3].id = "30";  // a second answer for 30 is not taken
  reply[3].title = "again";
  // The result has one slot per asked id, in asked order. Replies for ids not asked are ignored,
  // the first reply for an id wins, and an id with no reply gets an empty slot.
  const auto a = webapi::answersFor({"10", "20", "30"}, reply);
  ASSERT_EQ(a.size(), 3u);
  ASSERT_TRUE(a[0]);
  EXPECT_EQ(a[0]->title, "ten");
  EXPECT_FALSE(a[1]);
  ASSERT_TRUE(a[2]);
  EXPECT_EQ(a[2]->title, "thirty");
}

TEST(WebApiPreviewAddress, KeptUpToTheSlashBeforeTheQuery) {
  struct Case {
    const char* url;
    const char* stored;
  } cases[] = {
      {"https://images.steamusercontent.com/ugc/123/ABCDEF/?imw=637&imh=358",
       "https://images.steamusercontent.com/ugc/123/ABCDEF/"},
      {"https://images.steamusercontent.com/ugc/123/ABCDEF/",
       "https://images.steamusercontent.com/ugc/123/ABCDEF/"},
      {"https://steamuserimages-a.akamaihd.net/ugc/1/AB/",
       "https://steamuserimages-a.akamaihd.net/ugc/1/AB/"},
      {"https://h/ugc/1/AB?x=/y", "https://h/ugc/1/"},
      {"AB?x=/y", ""},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(webapi::previewAddress(c.url), c.stored) << c.url;
}

// \r\n, \n and \r each count as one break, so the trailing \n\n gives two <br>.
TEST(WebApiDescription, LineBreaksBecomeBrAndTextBecomesGbk) {
  EXPECT_EQ(webapi::descriptionText("[b]一[/b]\r\ntwo\nthree\rfour\n\n"),
            G("[b]一[/b]<br>two<br>three<br>four<br><br>"));
}

// One reply per row, applied to an empty record and to a filled one.
IndexRecord emptyRecord() {
  // The code matches the id "123" used by every reply below.
  IndexRecord r;
  r.seq = 1;
  r.code = "123";
  return r;
}

// Sets every field apply may touch, so each case shows which ones a reply keeps or replaces.
IndexRecord filledRecord() {
  IndexRecord r = emptyRecord();
  r.name = G("旧名称");
  r.author = G("作者");
  r.imageUrl = "https://old/ugc/1/OLD/";
  r.gone = true;
  r.desc = splitDescription(G("旧描述"));
  r.mainType = "OldType";
  r.tags = {"Old1", "Old2", "Old3"};
  r.updated = DateTime{2001, 2, 3, 4, 5, 6};
  return r;
}

// Five tags: the expected records take "Mod" as the main type and the next three as tags, and drop
// "Fifth".
Details found() {
  Details d;
  d.id = "123";
  d.result = 1;
  d.title = "新 Park";
  d.description = "[h1]Title[/h1]\r\nline ä 二";
  d.previewUrl = "https://images.steamusercontent.com/ugc/9/AB12/?imw=637";
  d.timeUpdated = 1600000000;
  d.tags = {"Mod", "Park", "Road", "Extra", "Fifth"};
  return d;
}

// Turns Unix seconds into the local DateTime, so the expectations hold in any time zone.
DateTime local(int64_t seconds) {
  return localDateTime(std::chrono::system_clock::time_point(std::chrono::seconds(seconds)));
}

TEST(WebApiApply, EveryReplyOnEmptyAndFilledRecords) {
  Details empty;
  empty.id = "123";
  empty.result = 1;
  Details gone;
  gone.id = "123";
  gone.result = 9;
  gone.title = "still named";  // a gone item's fields are never taken
  gone.tags = {"Mod"};
  gone.timeUpdated = 1600000000;
  Details banned = found();
  banned.banned = true;
  Details code2 = found();
  code2.result = 2;
  Details wide = found();
  wide.title = "Road 😀 Pack";
  wide.description = "🚗 car";
  wide.tags = {"😀"};

  const IndexRecord e = emptyRecord(), f = filledRecord();
  IndexRecord foundOnEmpty = e;
  foundOnEmpty.name = G("新 Park");
  foundOnEmpty.desc = splitDescription(G("[h1]Title[/h1]<br>line ä 二"));
  foundOnEmpty.imageUrl = "https://images.steamusercontent.com/ugc/9/AB12/";
  foundOnEmpty.mainType = "Mod";
  foundOnEmpty.tags = {"Park", "Road", "Extra"};
  foundOnEmpty.updated = local(1600000000);
  // On a filled record, name, description and picture are kept. gone is cleared, and type, tags
  // and update time are replaced.
  IndexRecord foundOnFilled = f;  // name, description and picture kept
  foundOnFilled.gone = false;
  foundOnFilled.mainType = "Mod";
  foundOnFilled.tags = {"Park", "Road", "Extra"};
  foundOnFilled.updated = local(1600000000);
  IndexRecord emptyOnFilled = f;
  emptyOnFilled.gone = false;
  IndexRecord goneOnEmpty = e;
  goneOnEmpty.gone = true;
  // Characters outside GBK become '?'. The lone tag becomes the main type "?" and all three tag
  // slots are emptied.
  IndexRecord wideOnEmpty = foundOnEmpty;
  wideOnEmpty.name = "Road ? Pack";
  wideOnEmpty.desc = splitDescription("? car");
  wideOnEmpty.mainType = "?";
  wideOnEmpty.tags = {"", "", ""};

  struct Case {
    const char* what;
    Details reply;
    IndexRecord before;
    std::optional<IndexRecord> after;  // nullopt: a failure, the record as it was
  } cases[] = {
      {"found on empty", found(), e, foundOnEmpty},
      {"found on filled", found(), f, foundOnFilled},
      {"found with empty fields on empty", empty, e, e},
      {"found with empty fields on filled", empty, f, emptyOnFilled},
      {"gone on empty", gone, e, goneOnEmpty},
      {"gone on filled", gone, f, f},
      {"banned on empty", banned, e, foundOnEmpty},
      {"code 2 on empty", code2, e, std::nullopt},
      {"code 2 on filled", code2, f, std::nullopt},
      {"beyond GBK on empty", wide, e, wideOnEmpty},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    IndexRecord r = c.before;
    // apply returns the changed field numbers, or nothing when the reply is a failure such as
    // result 2.
    const auto changed = webapi::apply(r, c.reply);
    const IndexRecord& want = c.after ? *c.after : c.before;
    EXPECT_EQ(changed.has_value(), c.after.has_value());
    for (int fno = 1; fno <= field::kCount; ++fno) {
      EXPECT_EQ(r.get(fno), want.get(fno)) << "field " << fno;
      // Every field that changed is reported; the author never is.
      if (changed) {
        const bool listed = std::find(changed->begin(), changed->end(), fno) != changed->end();
        // Only real changes must be listed; a listed field that did not change is not checked
        // here.
        if (!(c.before.get(fno) == want.get(fno))) {
          EXPECT_TRUE(listed) << "field " << fno;
        }
        if (fno == field::kAuthor) {
          EXPECT_FALSE(listed);
        }
      }
    }
  }
}

TEST(WebApiApply, LongDescriptionsFillTheEightPiecesAsPagesDo) {
  Details d = found();
  d.description.clear();
  // Each "\n" becomes "<br>", so the text grows to 400 * 8 = 3200 bytes, enough to fill every
  // piece to kDescPieceBytes.
  for (int i = 0; i < 400; ++i) d.description += "line\n";  // 400 * 8 bytes once written with <br>
  IndexRecord r = emptyRecord();
  ASSERT_TRUE(webapi::apply(r, d));
  for (const std::string& piece : r.desc) EXPECT_EQ(piece.size(), field::kDescPieceBytes);
  EXPECT_EQ(r.description().substr(0, 16), "line<br>line<br>");
}

TEST(WebApiApply, AnUpdateTimeTheClockCannotHoldIsIgnored) {
  // Zero, a negative time and one far beyond the clock's range all leave the old update time in
  // place.
  for (const int64_t t : {int64_t{0}, int64_t{-5}, int64_t{99999999999999}}) {
    Details d = found();
    d.timeUpdated = t;
    IndexRecord r = filledRecord();
    ASSERT_TRUE(webapi::apply(r, d));
    EXPECT_EQ(r.updated, (DateTime{2001, 2, 3, 4, 5, 6})) << t;
  }
}

}  // namespace
}  // namespace qlx
