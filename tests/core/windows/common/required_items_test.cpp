#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/files.h"
#include "support/fakes.h"
#include "support/required_fixture.h"
#include "windows/edit/edit_list.h"
#include "windows/common/required_items.h"
#include "workshop/required_cache.h"

namespace qlx {
namespace {

using test::containerOf;
using test::dlcLink;
using test::G;
using test::itemLink;
using test::pageWith;

// MOD folders in the run directory (the fixture's content folder), pages
// dated a while back unless a test says otherwise.
struct RequiredFixture : test::EditFixture {
  RequiredFixture() { port.state = &state; }

  std::string pagePath(const std::string& code) const { return ctx.modFile(code, ".info.txt"); }
  void page(const std::string& code, const std::string& bytes,
            TimePoint written = systemNow() - std::chrono::hours(1)) {
    dir.write(code + "/" + code + ".info.txt", bytes);
    setLastWriteTime(pagePath(code), written);
  }
  void folder(const std::string& name) const {
    std::filesystem::create_directories(dir.path() / name);
  }
  // Rows 1.. with these codes, named in column 2.
  void rows(const std::vector<std::pair<std::string, std::string>>& codesAndNames) {
    std::vector<std::string> codes;
    for (const auto& [code, name] : codesAndNames) codes.push_back(code);
    const int first = state.list.rowCount();
    addRecords(codes);
    for (size_t i = 0; i < codesAndNames.size(); ++i)
      state.list.setCell(first + static_cast<int>(i), 2, G(codesAndNames[i].second));
  }
  std::vector<int> highlighted() const { return state.list.highlightedRows(); }
};

// Six MODs: one whose needs are all there, two that miss items, one
// without a page, one that needs nothing and one that needs only a DLC.
void sixMods(RequiredFixture& f) {
  f.rows({{"1001", "Alpha"},
          {"1002", "贝塔"},
          {"1003", "Gamma"},
          {"1004", "Delta"},
          {"1005", "Eps"},
          {"1006", "Zeta"}});
  f.folder("2001");
  f.dir.write("3002", "a file, not a folder");
  f.folder("1004");  // a MOD folder without its page
  f.page("1001", pageWith(containerOf(itemLink("2001", "Present") + itemLink("1002", "Sibling"))));
  f.page("1002", pageWith(containerOf(itemLink("3001", "Harmony") + itemLink("2001", "Present") +
                                      dlcLink("1149640", "Royalty"))));
  f.page("1003", pageWith(containerOf(itemLink("3001", "Harmony") +
                                      itemLink("3002", "File &amp; not folder"))));
  f.page("1005", pageWith(""));
  f.page("1006", pageWith(containerOf(dlcLink("1392840", "Ideology"))));
}

const char* const kSixModsReport =
    "\r\n\r\n序号：2，编码：1002，名称：贝塔\r\n缺少：3001（Harmony）\r\n需要DLC：1149640（Royalty）"
    "\r\n\r\n序号：3，编码：1003，名称：Gamma\r\n缺少：3001（Harmony），3002（File & not folder）"
    "\r\n\r\n网页文档缺失或无法读取、依赖项未知的MOD1个，序号是：\r\n4\r\n\r\n编码是：\r\n1004"
    "\r\n\r\n检查缺失的依赖项完成，共检查MOD6个，缺少依赖项的MOD2个，缺失项目2个，依赖项未知1个";

TEST(CheckMissingRequirements, HighlightsExactlyTheRowsThatMissAFolder) {
  RequiredFixture f;
  sixMods(f);
  f.state.list.setHighlighted(5, true);  // cleared first
  f.state.log = "old";
  checkMissingRequirements(f.ctx.listWindow());
  EXPECT_EQ(f.highlighted(), (std::vector<int>{1, 2}));
  EXPECT_EQ(f.state.log, "old" + G(kSixModsReport));
  EXPECT_EQ(
      f.state.statusText,
      G("检查缺失的依赖项完成，共检查MOD6个，缺少依赖项的MOD2个，缺失项目2个，依赖项未知1个"));
  EXPECT_FALSE(f.state.statusVisible);
  // Locked while it ran, one event pump per MOD and the final pause.
  EXPECT_EQ(f.port.calls.front(), "lock");
  EXPECT_EQ(f.port.calls.back(), "unlock");
  EXPECT_EQ(std::count(f.port.calls.begin(), f.port.calls.end(), "events"), 6 + 1);
}

TEST(CheckMissingRequirements, MarkedRowsOnlyWhenAnyIsMarked) {
  RequiredFixture f;
  sixMods(f);
  f.state.list.setMarked(0, true);
  f.state.list.setMarked(2, true);
  f.state.progress = false;
  checkMissingRequirements(f.ctx.listWindow());
  EXPECT_EQ(f.highlighted(), (std::vector<int>{2}));
  EXPECT_NE(f.state.log.find(G("共检查MOD2个，缺少依赖项的MOD1个，缺失项目2个")),
            std::string::npos);
  EXPECT_EQ(f.state.log.find(G("编码：1002")), std::string::npos);
  // Progress display off: only the final pause processes events.
  EXPECT_EQ(std::count(f.port.calls.begin(), f.port.calls.end(), "events"), 1);
}

TEST(CheckMissingRequirements, EmptyListSaysSoAndLocksNothing) {
  RequiredFixture f;
  checkMissingRequirements(f.ctx.listWindow());
  EXPECT_EQ(f.state.log, G("\r\n列表中没有项目。"));
  EXPECT_TRUE(f.port.calls.empty());
}

TEST(CheckMissingRequirements, StopsAfterTheItemItIsOnWhenTheWindowCloses) {
  RequiredFixture f;
  sixMods(f);
  int pumps = 0;
  f.port.onEvents = [&] {
    if (++pumps == 2) f.state.stopRequested = true;
  };
  checkMissingRequirements(f.ctx.listWindow());
  EXPECT_TRUE(f.highlighted().empty());
  EXPECT_NE(f.state.log.find(G("共检查MOD1个，缺少依赖项的MOD0个，缺失项目0个（已中止）")),
            std::string::npos);
  EXPECT_EQ(f.port.calls.back(), "unlock");
}

TEST(CheckMissingRequirements, EditWindowChecksItsOwnList) {
  RequiredFixture f;
  sixMods(f);
  openEditWindow(f.ctx);
  ListState& list = f.editState.list;
  list.reorder({5, 4, 3, 2, 1, 0});  // sorted the other way
  f.editState.progress = false;
  checkMissingRequirements(f.edit.listWindow());
  EXPECT_EQ(list.highlightedRows(), (std::vector<int>{3, 4}));
  // The edit list has no names in column 2 before the pages were cut: the
  // report names what the list shows.
  EXPECT_NE(f.editState.log.find(G("缺少依赖项的MOD2个")), std::string::npos);
  EXPECT_NE(f.editState.log.find(G("序号：3，编码：1003，名称：\r\n缺少：3001（Harmony）")),
            std::string::npos);
  EXPECT_TRUE(f.state.log.empty());
  EXPECT_TRUE(f.state.list.highlightedRows().empty());
  EXPECT_EQ(f.editPort.events, 0);
}

TEST(CheckMissingRequirements, SecondCheckAnswersFromTheCacheUntilThePageChanges) {
  RequiredFixture f;
  sixMods(f);
  f.state.progress = false;
  checkMissingRequirements(f.ctx.listWindow());
  ASSERT_EQ(f.highlighted(), (std::vector<int>{1, 2}));

  // The page of 1001 now needs a missing item, but keeps its size and time:
  // a check that reads no unchanged page still finds 1001 complete.
  const std::string path = f.pagePath("1001");
  const auto before = fileStamp(path);
  ASSERT_TRUE(before);
  std::string changed = pageWith(containerOf(itemLink("3003", "New")));
  ASSERT_LT(changed.size(), static_cast<size_t>(before->size));
  changed.append(static_cast<size_t>(before->size) - changed.size(), ' ');
  const TimePoint written = *lastWriteTime(path);
  f.dir.write("1001/1001.info.txt", changed);
  setLastWriteTime(path, written);
  ASSERT_EQ(fileStamp(path), before);
  checkMissingRequirements(f.ctx.listWindow());
  EXPECT_EQ(f.highlighted(), (std::vector<int>{1, 2}));

  // Its time changes: the page is read again.
  setLastWriteTime(path, written + std::chrono::seconds(1));
  checkMissingRequirements(f.ctx.listWindow());
  EXPECT_EQ(f.highlighted(), (std::vector<int>{0, 1, 2}));
  EXPECT_NE(f.state.log.rfind(G("编码：1001，名称：Alpha\r\n缺少：3003（New）")),
            std::string::npos);
}

TEST(FindItemsRequiring, HighlightsAndListsEveryRowThatNeedsTheCurrentMod) {
  RequiredFixture f;
  sixMods(f);
  f.rows({{"2001", "Needed"}});  // row 6
  f.state.list.setHighlighted(4, true);
  findItemsRequiring(f.ctx.listWindow(), 6);
  EXPECT_EQ(f.highlighted(), (std::vector<int>{0, 1}));
  EXPECT_EQ(f.state.log, G("\r\n\r\n查找需要此项目的MOD：序号：7，编码：2001，名称：Needed"
                           "\r\n已查找到MOD个数：2"
                           "\r\n序号：1，编码：1001，名称：Alpha"
                           "\r\n序号：2，编码：1002，名称：贝塔"
                           "\r\n\r\n网页文档缺失或无法读取、依赖项未知的MOD2个，序号是：\r\n4，7"
                           "\r\n\r\n编码是：\r\n1004，2001"));
  EXPECT_EQ(f.state.statusText, G("查找需要此项目的MOD完成，已查找到MOD个数：2"));
  EXPECT_EQ(std::count(f.port.calls.begin(), f.port.calls.end(), "events"), 7 + 1);
  EXPECT_EQ(f.port.calls.back(), "unlock");
}

TEST(FindItemsRequiring, ADlcIdIsNoItemAndNoCurrentRowFindsNothing) {
  RequiredFixture f;
  sixMods(f);
  f.rows({{"1149640", "Same number as a DLC"}});
  f.state.progress = false;
  findItemsRequiring(f.ctx.listWindow(), 6);
  EXPECT_TRUE(f.highlighted().empty());
  EXPECT_NE(f.state.log.find(G("已查找到MOD个数：0")), std::string::npos);

  const std::string before = f.state.log;
  f.port.calls.clear();
  findItemsRequiring(f.ctx.listWindow(), -1);
  EXPECT_EQ(f.state.log, before + G("\r\n请先在列表中选中一个MOD。"));
  EXPECT_TRUE(f.port.calls.empty());
}

TEST(FindItemsRequiring, EditWindowFindsInItsOwnList) {
  RequiredFixture f;
  sixMods(f);
  openEditWindow(f.ctx);
  f.editState.progress = false;
  findItemsRequiring(f.edit.listWindow(), 2);  // 1003: nobody needs it
  EXPECT_TRUE(f.editState.list.highlightedRows().empty());
  findItemsRequiring(f.edit.listWindow(), 1);  // 1002: 1001 needs it
  EXPECT_EQ(f.editState.list.highlightedRows(), (std::vector<int>{0}));
  EXPECT_NE(f.editState.log.find(G("已查找到MOD个数：1\r\n序号：1，编码：1001")),
            std::string::npos);
  EXPECT_TRUE(f.state.log.empty());
}

// A search answered from the kept answers says what the first one, which
// read every page, said; a page changed since is read again.
TEST(FindItemsRequiring, ASearchFromTheCacheAnswersAsTheFirst) {
  RequiredFixture f;
  sixMods(f);
  f.rows({{"2001", "Needed"}});  // row 6
  f.state.progress = false;
  findItemsRequiring(f.ctx.listWindow(), 6);
  const std::string first = f.state.log;
  ASSERT_EQ(f.highlighted(), (std::vector<int>{0, 1}));
  f.state.list.setHighlighted(4, true);
  findItemsRequiring(f.ctx.listWindow(), 6);
  EXPECT_EQ(f.state.log, first + first);
  EXPECT_EQ(f.highlighted(), (std::vector<int>{0, 1}));

  // 1002 no longer needs it, 1006 now does.
  f.page("1002", pageWith(containerOf(itemLink("3001", "Harmony"))),
         systemNow() - std::chrono::minutes(30));
  f.page("1006", pageWith(containerOf(itemLink("2001", "Present"))),
         systemNow() - std::chrono::minutes(30));
  findItemsRequiring(f.ctx.listWindow(), 6);
  EXPECT_EQ(f.highlighted(), (std::vector<int>{0, 5}));
  EXPECT_NE(f.state.log.rfind(G("已查找到MOD个数：2\r\n序号：1，编码：1001，名称：Alpha"
                                "\r\n序号：6，编码：1006，名称：Zeta")),
            std::string::npos);
}

// A search the user starts while another one processes its events (its
// pages still being looked at on other threads) answers as it would alone,
// and so does the search it came in the middle of.
TEST(FindItemsRequiring, ASearchStartedInTheMiddleOfAnotherAnswersAsAlone) {
  RequiredFixture f;
  // Enough MODs for the pages to be looked at on helper threads.
  constexpr int kMods = 4200;
  std::vector<std::pair<std::string, std::string>> rows;
  for (int k = 0; k < kMods; ++k) {
    const std::string code = std::to_string(10000 + k);
    rows.emplace_back(code, "M" + code);
    f.page(code, k % 7 == 0    ? pageWith(containerOf(itemLink("2001", "A")))
                 : k % 11 == 0 ? pageWith(containerOf(itemLink("2002", "B")))
                               : pageWith(""));
  }
  rows.emplace_back("2001", "A");
  rows.emplace_back("2002", "B");
  f.rows(rows);
  f.page("2001", pageWith(""));
  f.page("2002", pageWith(""));
  f.state.progress = true;
  findItemsRequiring(f.ctx.listWindow(), kMods);  // fills the cache
  const std::string a = f.state.log;
  f.state.log.clear();
  findItemsRequiring(f.ctx.listWindow(), kMods + 1);
  const std::string b = f.state.log;
  ASSERT_NE(a.find(G("已查找到MOD个数：600")), std::string::npos);
  ASSERT_NE(b.find(G("已查找到MOD个数：327")), std::string::npos);

  for (const int at : {1, 300, 4000}) {
    f.state.log.clear();
    int pumps = 0;
    f.port.onEvents = [&] {
      if (++pumps == at) findItemsRequiring(f.ctx.listWindow(), kMods + 1);
    };
    findItemsRequiring(f.ctx.listWindow(), kMods);
    f.port.onEvents = {};
    EXPECT_EQ(f.state.log, b + a) << "started at item " << at;
  }
}

// The cache outlives a check; the content folder does not. A folder moved
// away and another put in its place between two checks is the one the
// second check reads, page for page.
TEST(FindItemsRequiring, ASecondCheckReadsTheContentFolderNowInPlace) {
  RequiredFixture f;
  sixMods(f);
  f.state.progress = false;
  const std::filesystem::path content = f.dir.path() / "content";
  std::filesystem::create_directory(content);
  for (const char* code : {"1001", "1002", "1003", "1005", "1006"})
    std::filesystem::rename(f.dir.path() / code, content / code);
  f.state.contentFolder = joinPath(f.dir.str(), "content");
  findItemsRequiring(f.ctx.listWindow(), 2);  // 1003: nobody needs it
  ASSERT_TRUE(f.highlighted().empty());

  std::filesystem::rename(content, f.dir.path() / "content.old");
  std::filesystem::create_directories(content / "1005");
  const std::string page = pageWith(containerOf(itemLink("1003", "Gamma")));
  f.dir.write("content/1005/1005.info.txt", page);
  setLastWriteTime(joinPath(f.state.contentFolder, "1005/1005.info.txt"),
                   systemNow() - std::chrono::hours(2));
  findItemsRequiring(f.ctx.listWindow(), 2);
  EXPECT_EQ(f.highlighted(), (std::vector<int>{4}));
  EXPECT_NE(f.state.log.rfind(G("已查找到MOD个数：1\r\n序号：5，编码：1005")), std::string::npos);
}

// The cache on its own, over three MOD folders.
struct CacheFixture {
  test::TempDir dir;
  std::string cacheFile = dir.file("required.cache");
  TimePoint written = systemNow() - std::chrono::hours(1);
  std::string path(const std::string& code) const {
    return joinPath(dir.str(), code + "/" + code + ".info.txt");
  }
  void page(const std::string& code, const std::string& bytes, TimePoint when) const {
    dir.write(code + "/" + code + ".info.txt", bytes);
    setLastWriteTime(path(code), when);
  }
  CacheFixture() {
    page("1", pageWith(containerOf(itemLink("11", "Tab\there, line\\n \\ back&#10;slash 中文"))),
         written);
    page("2", pageWith(""), written);
    page("3", pageWith(containerOf(itemLink("31", "A") + dlcLink("", "No id"))), written);
  }
  // Every page's answer through a fresh cache; how many pages it read.
  long long readAll(std::vector<page::Requirements>& answers, Clock now = systemNow) const {
    RequiredCache cache(cacheFile, dir.str(), std::move(now));
    answers.clear();
    for (const char* code : {"1", "2", "3"}) {
      const page::Requirements* r = cache.requirementsOf(code);
      answers.push_back(r ? *r : page::Requirements{{{"unknown", ""}}, {}});
    }
    EXPECT_TRUE(cache.save());
    return cache.pagesRead();
  }
};

TEST(RequiredCache, KeepsEveryAnswerWhileThePagesKeepTheirSizeAndTime) {
  CacheFixture f;
  std::vector<page::Requirements> first, second;
  EXPECT_EQ(f.readAll(first), 3);
  EXPECT_EQ(first[0].items.at(0).name, "Tab\there, line\\n \\ back\nslash 中文");
  EXPECT_EQ(first[2].dlcs.at(0), (page::RequiredDlc{"", "No id"}));
  EXPECT_EQ(f.readAll(second), 0);
  EXPECT_EQ(second, first);

  // A page of another size, or of the same size written at another time, is read again.
  f.page("1", pageWith(containerOf(itemLink("12", "Longer name"))), f.written);
  const std::string same = pageWith(containerOf(itemLink("39", "B") + dlcLink("", "No id")));
  ASSERT_EQ(static_cast<int64_t>(same.size()), fileStamp(f.path("3"))->size);
  f.page("3", same, f.written + std::chrono::milliseconds(1));
  EXPECT_EQ(f.readAll(second), 2);
  EXPECT_EQ(second[0].items.at(0).id, "12");
  EXPECT_EQ(second[2].items.at(0).id, "39");
  EXPECT_EQ(f.readAll(second), 0);
}

TEST(RequiredCache, APageWrittenJustNowIsAnsweredButNotKept) {
  CacheFixture f;
  std::vector<page::Requirements> answers;
  const Clock justAfter = [&f] { return f.written + std::chrono::seconds(1); };
  EXPECT_EQ(f.readAll(answers, justAfter), 3);
  EXPECT_EQ(answers[0].items.at(0).id, "11");
  EXPECT_EQ(f.readAll(answers, justAfter), 3);
  EXPECT_EQ(f.readAll(answers), 3);
  EXPECT_EQ(f.readAll(answers), 0);
}

TEST(RequiredCache, UnknownForAMissingPageAFolderOrAFifo) {
  CacheFixture f;
  std::filesystem::create_directories(f.dir.path() / "4" / "4.info.txt");
  std::filesystem::create_directories(f.dir.path() / "5");
  ASSERT_EQ(::mkfifo((f.dir.path() / "5" / "5.info.txt").c_str(), 0600), 0);
  RequiredCache cache(f.cacheFile, f.dir.str());
  EXPECT_EQ(cache.requirementsOf("0"), nullptr);
  EXPECT_EQ(cache.requirementsOf("4"), nullptr);
  EXPECT_EQ(cache.requirementsOf("5"), nullptr);  // never opened: no hang
  EXPECT_EQ(cache.pagesRead(), 0);

  // A content folder that cannot be opened has no pages.
  RequiredCache nowhere(f.cacheFile, f.dir.file("missing"));
  EXPECT_EQ(nowhere.requirementsOf("1"), nullptr);

  // A page that goes away takes its answer with it.
  ASSERT_NE(cache.requirementsOf("1"), nullptr);
  ASSERT_TRUE(removeFile(f.path("1")));
  EXPECT_EQ(cache.requirementsOf("1"), nullptr);
}

// A look answers every MOD from its own entry wherever the MOD stands in
// the list, whatever the list was at the last look; entries given up in
// between (a page written just now) take none of the others with them.
TEST(RequiredCache, ALookAnswersEachModWhereverItStoodBefore) {
  CacheFixture f;
  std::vector<page::Requirements> answers;
  f.readAll(answers);
  RequiredCache cache(f.cacheFile, f.dir.str());
  auto look = [&cache](const std::vector<std::string>& codes, std::string_view id) {
    const RequiredCache::PagesLooked looked = cache.lookForRequirer(
        codes.size(), [&codes](size_t i) -> const std::string& { return codes[i]; }, id);
    std::string kept;
    for (const RequiredCache::Kept k : looked.kept)
      kept += k == RequiredCache::Kept::None ? '?' : k == RequiredCache::Kept::Requires ? 'y' : 'n';
    return kept;
  };
  const struct {
    std::vector<std::string> codes;
    const char* id;
    const char* kept;  // y requires, n does not, ? not kept (read the page)
  } looks[] = {
      {{"1", "2", "3"}, "11", "ynn"},
      {{"3", "2", "1"}, "11", "nny"},  // every other place names another MOD now
      {{"3", "2", "1"}, "31", "ynn"},
      {{"1", "4", "3", "2"}, "31", "n?yn"},  // 4 has no page
      {{"2"}, "11", "n"},
      {{"1", "2", "3"}, "11", "ynn"},
  };
  for (const auto& l : looks) EXPECT_EQ(look(l.codes, l.id), l.kept) << l.id << " " << l.kept;

  // 1 written just now: answered, no longer kept, and the cache written
  // without it.
  f.page("1", pageWith(containerOf(itemLink("31", "A"))), systemNow());
  ASSERT_NE(cache.requirementsOf("1"), nullptr);
  EXPECT_EQ(cache.requirementsOf("1")->items.at(0).id, "31");
  EXPECT_TRUE(cache.save());
  EXPECT_EQ(look({"1", "2", "3"}, "31"), "?ny");
  EXPECT_EQ(look({"3", "1", "2"}, "11"), "n?n");
  EXPECT_EQ(f.readAll(answers), 1);
  EXPECT_EQ(answers[2].items.at(0).id, "31");
}

TEST(RequiredCache, AFileThatIsNoWholeCacheIsRebuiltFromThePages) {
  CacheFixture f;
  std::vector<page::Requirements> good, answers;
  f.readAll(good);
  std::string whole;
  ASSERT_TRUE(readFile(f.cacheFile, whole));
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"empty", ""},
      {"cut short", whole.substr(0, whole.size() / 2)},
      {"without its last line", whole.substr(0, whole.rfind("E\t"))},
      {"another layout", "qinglanxia required items 2" + whole.substr(whole.find('\n'))},
      {"a count that does not match", whole.substr(0, whole.rfind("E\t")) + "E\t4\n"},
      {"an id that is no number",
       [&] {
         std::string s = whole;
         s.replace(s.find("I\t11\t"), 5, "I\t1x\t");
         return s;
       }()},
      {"noise", std::string(1000, '\x7f')},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(writeFileAtomic(f.cacheFile, c.bytes));
    EXPECT_EQ(f.readAll(answers), 3) << c.what;
    EXPECT_EQ(answers, good) << c.what;
  }
}

}  // namespace
}  // namespace qlx
