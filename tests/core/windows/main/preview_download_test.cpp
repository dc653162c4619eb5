/*
 * Tests downloadPreviews, which walks records that have a stored image address and no picture yet.
 * For each, it tries the address with a large resized form, then a small one, then the bare
 * address, and keeps the first reply judged a picture as the MOD's ".jpg". PreviewFixture adds
 * records with folders and addresses, flags them gone, and reads files back. The tests cover which
 * replies count as pictures (leading bytes and status), which records are skipped or listed as
 * failures, cancelling, and a local workshop server reached through the curl client.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <optional>

#include "index/index_store.h"
#include "platform/curl_http.h"
#include "platform/files.h"
#include "support/fakes.h"
#include "support/scripted_http.h"
#include "windows/main/previews.h"
#include "workshop_server_lib.h"

namespace qlx {
namespace {

namespace fs = std::filesystem;
using test::G;

// Suffixes appended to a stored address, which ends in "/". The large form is requested first and
// the small one second.
const std::string kBig = "637x358.resizedimage", kSmall = "512x0.resizedimage";
// The bytes a JPEG file starts with.
const std::string kJpeg = "\xFF\xD8\xFF\xE0";

struct PreviewFixture : test::MainFixture {
  test::ScriptedHttp http;
  PreviewFixture() {
    ctx.http = &http;
    port.state = &state;
  }
  // Adds MODs with their folders and stored addresses ("" for none).
  void add(const std::vector<std::pair<std::string, std::string>>& mods) {
    std::vector<std::string> codes;
    for (const auto& m : mods) codes.push_back(m.first);
    // New records are numbered after the ones already in the index, so add can be called more than
    // once.
    const int first = count() + 1;
    addRecords(codes);
    IndexStore store;
    store.open(ctx.storePath());
    for (size_t i = 0; i < mods.size(); ++i) {
      fs::create_directories(nativePath(ctx.modFolder(mods[i].first)));
      store.goTo(first + static_cast<int>(i));
      store.writeField(field::kImageUrl, mods[i].second);
    }
    store.close();
  }
  // Reads the current record count from the index file.
  int count() {
    IndexStore store;
    store.open(ctx.storePath());
    return store.recordCount();
  }
  void markGone(int record) {
    IndexStore store;
    store.open(ctx.storePath());
    store.goTo(record);
    store.writeField(field::kGone, true);
    store.close();
  }
  std::string jpg(const std::string& code) { return ctx.modFile(code, ".jpg"); }
  std::string read(const std::string& path) {
    std::string s;
    readFile(path, s);
    return s;
  }
};

TEST(DownloadPreviews, TriesTheTwoSizesThenTheBareAddress) {
  enum Folder { Present, Missing, Gone, ReadOnly };
  const std::string a = "http://i/ugc/10/";
  const std::optional<std::string> fail;  // the request fails: empty body
  // Leading bytes of JPEG, PNG, GIF and WebP files; the cases show each of these accepted as a
  // picture.
  const std::string jpg1 = kJpeg + "1", jpg2 = kJpeg + "2", jpg3 = kJpeg + "3";
  const std::string png = "\x89PNG\r\n\x1A\n....", gif = "GIF89a....",
                    webp = "RIFF\x10\x20\x30\x01WEBPVP8 ";
  const std::string errorPage = "<html>\r\n<h1>Service Unavailable</h1>\r\n</html>\r\n";
  // Per case: the expected number of requests, the expected picture contents (or no file), whether
  // the record is listed as a failure, and the status of the large form.
  const struct {
    const char* what;
    Folder folder;
    std::optional<std::string> big, small, bare;
    size_t requests;
    std::optional<std::string> file;
    bool listed;
    long bigStatus = 200;
  } cases[] = {
      {"first form answers", Present, jpg1, "x", "x", 1, jpg1, false},
      {"a PNG is a picture", Present, png, "x", "x", 1, png, false},
      {"a GIF is a picture", Present, gif, "x", "x", 1, gif, false},
      {"a WebP is a picture", Present, webp, "x", "x", 1, webp, false},
      {"a one-byte reply is no picture", Present, "J", jpg2, "x", 2, jpg2, false},
      {"an error page with 200 is no picture", Present, errorPage, jpg2, "x", 2, jpg2, false},
      {"RIFF that is not WebP is no picture", Present, "RIFF\x10\x20\x30\x01WAVEfmt ", "", jpg3, 3,
       jpg3, false},
      {"nothing but error pages: listed, no file", Present, errorPage, errorPage, errorPage, 3,
       std::nullopt, true},
      {"picture bytes with 404 are no picture", Present, jpg1, "", jpg3, 3, jpg3, false, 404},
      {"empty reply, then the smaller size", Present, "", jpg2, "x", 2, jpg2, false},
      {"failures down to the bare address", Present, fail, fail, jpg3, 3, jpg3, false},
      {"nothing anywhere", Present, fail, "", fail, 3, std::nullopt, true},
      {"gone: counted, never fetched, not listed", Gone, jpg1, "x", "x", 0, std::nullopt, false},
      {"folder missing: picture cannot be stored", Missing, jpg1, "x", "x", 1, std::nullopt, false},
      {"folder missing and empty reply", Missing, fail, "x", "x", 1, std::nullopt, false},
      {"read-only folder and empty reply", ReadOnly, fail, "x", "x", 1, std::nullopt, false},
  };
  for (const auto& c : cases) {
    // Permissions do not stop the superuser.
    if (c.folder == ReadOnly && ::geteuid() == 0) continue;
    PreviewFixture f;
    f.add({{"10", a}});
    if (c.folder == ReadOnly)
      fs::permissions(nativePath(f.ctx.modFolder("10")),
                      fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                      fs::perm_options::remove);
    if (c.folder == Missing) fs::remove_all(nativePath(f.ctx.modFolder("10")));
    if (c.folder == Gone) f.markGone(1);
    // An unset reply means the request fails with an empty body. The status of the large form is
    // set even when its reply is not.
    if (c.big) f.http.replies[a + kBig] = *c.big;
    f.http.statuses[a + kBig] = c.bigStatus;
    if (c.small) f.http.replies[a + kSmall] = *c.small;
    if (c.bare) f.http.replies[a] = *c.bare;

    downloadPreviews(f.ctx);

    EXPECT_EQ(f.http.requested.size(), c.requests) << c.what;
    const std::vector<std::string> order = {a + kBig, a + kSmall, a};
    // Checks that the requests were made in the order large, small, bare.
    for (size_t i = 0; i < f.http.requested.size() && i < 3; ++i)
      EXPECT_EQ(f.http.requested[i], order[i]) << c.what;
    if (c.file) {
      EXPECT_EQ(f.read(f.jpg("10")), *c.file) << c.what;
    } else {
      EXPECT_FALSE(fileExists(f.jpg("10"))) << c.what;
    }
    std::string log = G("\r\n\r\n下载预览图完成，共下载预览图1个");
    // The failure section appears only when every form failed for a record that has a folder.
    if (c.listed) log += G("\r\n\r\n其中下载失败1个，序号是：\r\n1\r\n\r\n编码是：\r\n10");
    EXPECT_EQ(f.state.log, log) << c.what;
  }
}

TEST(DownloadPreviews, SkipsMissingAddressesAndExistingPicturesAndListsFailuresInOrder) {
  PreviewFixture f;
  // Record 1 has no address and record 2 already has a picture, so neither is requested nor
  // counted. Records 3, 4 and 5 make up the total of 3.
  f.add({{"1", ""},
         {"2", "http://i/2/"},
         {"3", "http://i/3/"},
         {"4", "http://i/4/"},
         {"5", "http://i/5/"}});
  f.dir.write("2/2.jpg", "old picture");
  f.http.replies["http://i/4/" + kBig] = kJpeg + "4";
  downloadPreviews(f.ctx);

  EXPECT_EQ(f.read(f.jpg("2")), "old picture");
  EXPECT_EQ(f.read(f.jpg("4")), kJpeg + "4");
  // Records 3 and 5 have no scripted reply, so each uses all three forms; record 4 stops after the
  // large form.
  EXPECT_EQ(f.http.requested.size(), 7u);  // 3 for 3, 1 for 4, 3 for 5
  EXPECT_EQ(f.state.log, G("\r\n\r\n下载预览图完成，共下载预览图3个"
                           "\r\n\r\n其中下载失败2个，序号是：\r\n3，5\r\n\r\n编码是：\r\n3，5"));
  EXPECT_EQ(f.state.statusText, G("下载预览图完成，共下载预览图3个"));
  ASSERT_FALSE(f.port.statusSeen.empty());
  // A status is shown before the first record is handled.
  EXPECT_EQ(f.port.statusSeen.front(), G("准备下载..."));
  EXPECT_EQ(f.port.confirms.at(0).substr(0, 6), "      ");
  // The confirmation starts with six spaces and holds this phrase.
  EXPECT_NE(f.port.confirms.at(0).find(G("假死现象.如果继续")), std::string::npos);
  EXPECT_EQ(f.port.calls.front(), "lock");
  EXPECT_EQ(f.port.calls.back(), "unlock");
  for (const auto& e : fs::recursive_directory_iterator(f.dir.path())) {
    EXPECT_EQ(e.path().string().find(".part"), std::string::npos) << e.path();
    EXPECT_FALSE(isTemporaryName(e.path().filename().string())) << e.path();
  }
}

TEST(DownloadPreviews, CancelChangesNothing) {
  PreviewFixture f;
  f.add({{"1", "http://i/1/"}});
  f.port.confirmAnswers = {false};
  downloadPreviews(f.ctx);
  EXPECT_TRUE(f.http.requested.empty());
  EXPECT_TRUE(f.port.calls.empty());
  // Cancelling leaves the log empty, issues no request and makes no port call.
  EXPECT_TRUE(f.state.log.empty());
}

// Against the local workshop: a sized form that comes back empty falls back
// to the next, an error page is never kept as the picture, and a dropped
// connection leaves no partial picture.
TEST(DownloadPreviews, AgainstTheLocalWorkshop) {
  test::TempDir root;
  for (const char* n : {"a.jpg", "b.jpg", "c.jpg", "d e.jpg"})
    root.write(std::string("images/") + n, kJpeg + "JPEG of " + n);
  tools::WorkshopServer server({root.str(), "127.0.0.1", 0, 100});
  // The large form of "a.jpg" comes back empty, so the next form supplies its picture.
  server.setBehaviour("a.jpg/" + kBig, tools::Behaviour::Empty);
  // "b.jpg" answers with an error page and "c.jpg" drops the connection. Both end as failures with
  // no file and no partial file.
  server.setBehaviour("b.jpg", tools::Behaviour::NotFound);
  server.setBehaviour("c.jpg", tools::Behaviour::Reset);
  ASSERT_TRUE(server.start());
  const auto http = makeCurlHttpClient();

  PreviewFixture f;
  f.ctx.http = http.get();
  const std::string img = server.imagePrefix();
  // Addresses are stored as cut from the page: raw bytes, a space included.
  f.add({{"1", img + "a.jpg/"},
         {"2", img + "b.jpg/"},
         {"3", img + "c.jpg/"},
         {"4", img + "d e.jpg/"}});
  downloadPreviews(f.ctx);

  EXPECT_EQ(f.read(f.jpg("1")), kJpeg + "JPEG of a.jpg");
  EXPECT_FALSE(fileExists(f.jpg("2")));
  EXPECT_FALSE(fileExists(f.jpg("3")));
  // An address containing a raw space still fetches its picture.
  EXPECT_EQ(f.read(f.jpg("4")), kJpeg + "JPEG of d e.jpg");
  EXPECT_EQ(f.state.log, G("\r\n\r\n下载预览图完成，共下载预览图4个"
                           "\r\n\r\n其中下载失败2个，序号是：\r\n2，3\r\n\r\n编码是：\r\n2，3"));
}

}  // namespace
}  // namespace qlx
