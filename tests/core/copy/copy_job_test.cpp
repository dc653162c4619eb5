/*
 * Tests the copy job: collectTree's walk order, mapToTarget's replacement of the source root, and
 * startCopy, cancelCopy and copyAllowsClose driven through CopyFixture. The fixture joins a
 * CopyJob to a FakeCopyPort, which has a preset picked folder and preset answers. The worker's
 * updates reach the shared CopyShown only when the test drains the port, so tests read the log,
 * status and bars after finish() or drain(). holdNext and onPost let a test pause the worker at a
 * known update, so that a cancel or close meets a running copy. finishWaitMs sets the pause
 * between a finished copy and its reset.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <random>
#include <thread>

#include "copy/copy_job.h"
#include "platform/file_copy.h"
#include "platform/files.h"
#include "support/fakes.h"

namespace fs = std::filesystem;

namespace qlx::test {
namespace {

// Reads a whole file as bytes. A file that cannot be opened reads as the empty string, so a check
// on a missing target fails instead of throwing.
std::string slurp(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

// Paths below a folder, relative to it, in the order given.
std::vector<std::string> relative(const std::vector<std::string>& paths, const std::string& root) {
  std::vector<std::string> out;
  // lexically_relative works on the text alone, so the expected lists do not depend on the
  // temporary folder. For example, "<dir>/m/B/b1.txt" against "<dir>/m" gives "B/b1.txt", with '/'
  // separators from generic_string.
  for (const auto& p : paths) out.push_back(fs::path(p).lexically_relative(root).generic_string());
  return out;
}

// As the two lists show, folders are listed parent before child (B, then B/c). A folder's own
// files come only after every file below it, so m's a.txt and Z.txt come last.
TEST(CollectTree, EachSubFolderIsWalkedBeforeTheNextAndAFoldersFilesComeAfterThoseBelowIt) {
  TempDir dir;
  for (const char* f :
       {"m/a.txt", "m/B/b1.txt", "m/B/c/c1.txt", "m/B/c/c2.txt", "m/d/d1.txt", "m/Z.txt"})
    dir.write(f, "x");
  // Folder e is empty, yet it is still listed among the folders.
  fs::create_directories(dir.path() / "m/e");
  CopyTree tree;
  collectTree(dir.file("m"), tree);
  const std::string root = dir.file("m");
  EXPECT_EQ(relative(tree.folders, root), (std::vector<std::string>{"B", "B/c", "d", "e"}));
  EXPECT_EQ(relative(tree.files, root),
            (std::vector<std::string>{"B/c/c1.txt", "B/c/c2.txt", "B/b1.txt", "d/d1.txt", "a.txt",
                                      "Z.txt"}));

  // A root that does not exist gives two empty lists, not an error.
  CopyTree none;
  collectTree(dir.file("missing"), none);
  EXPECT_TRUE(none.folders.empty() && none.files.empty());
}

TEST(CollectTree, ALinkLoopEndsAndSpecialFilesAreListedAsFiles) {
  TempDir dir;
  dir.write("m/sub/f.txt", "x");
  // The link back to m makes a loop. Neither up nor anything below it appears in the expected
  // lists, so the walk does not follow it. The dangling link and the pipe go to the files list.
  fs::create_directory_symlink(dir.path() / "m", dir.path() / "m/sub/up");
  fs::create_symlink(dir.path() / "nowhere", dir.path() / "m/dangling");
  ASSERT_EQ(::mkfifo((dir.path() / "m/pipe").c_str(), 0600), 0);
  CopyTree tree;
  collectTree(dir.file("m"), tree);
  const std::string root = dir.file("m");
  EXPECT_EQ(relative(tree.folders, root), (std::vector<std::string>{"sub"}));
  EXPECT_EQ(relative(tree.files, root),
            (std::vector<std::string>{"sub/f.txt", "dangling", "pipe"}));
}

// Only the leading prefix is swapped, so an inner "/w/content" stays. A target equal to the root
// maps a path to itself. A path outside the root, or an empty root, gives the empty string.
TEST(MapToTarget, OnlyTheLeadingSourceRootIsReplaced) {
  const struct {
    const char* path;
    const char* root;
    const char* target;
    const char* expected;
  } cases[] = {
      {"/w/content/1/a.txt", "/w/content", "/t", "/t/1/a.txt"},
      {"/w/content/1/w/content/x", "/w/content", "/t", "/t/1/w/content/x"},
      {"/w/content/1", "/w/content", "/w/content", "/w/content/1"},
      {"/elsewhere/w/content/1", "/w/content", "/t", ""},
      {"/w/content/1", "", "/t", ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(mapToTarget(c.path, c.root, c.target), c.expected) << c.path;
}

// A window with a copy button over a temporary content folder.
struct CopyFixture : ::testing::Test {
  TempDir dir;
  // These members call dir, and members are built in declaration order, so dir must stay declared
  // above them.
  std::string content = dir.file("content");
  std::string target = dir.file("target");
  // PictureWindow's target box. Only the picture case points ctx.targetBox at it.
  std::string box;
  // MainWindow's, as it stands between copies.
  CopyShown shown{{}, {}, false, CopyBars{false}};
  // These are references into shown, so each check reads exactly what the applied updates wrote.
  std::string& log = shown.log;
  std::string& status = shown.statusText;
  bool& statusVisible = shown.statusVisible;
  CopyBars& bars = shown.copyBars;
  CopyJob job;
  FakeCopyPort port;
  // Built after job, port and shown because it refers to them. It gives the content folder as the
  // source root and starts as MainWindow's view.
  CopyContext ctx{job, port, {CopyWindow::Main, shown}, content};

  // Set before a start: the worker halts at its first chunk after its first update.
  std::atomic<bool> holdNext{false};

  // onPost runs for each post the worker makes, on the worker's thread. exchange(false) lets only
  // the first post after holdNext is set pause the job, and the cleared flag is what waitHeld
  // waits for.
  CopyFixture() {
    port.onPost = [this] {
      if (holdNext.exchange(false)) job.pause();
    };
    fs::create_directories(dir.path() / "content");
    fs::create_directories(dir.path() / "target");
    // No pause after a finished copy, so finish() sees the reset at once. Tests that need the
    // pause set a long one.
    job.finishWaitMs = 0;
    // The folder dialog succeeds and picks target unless a test says otherwise.
    port.pickResult = true;
    port.pickPath = target;
  }
  void as(CopyWindow kind) { ctx.view.kind = kind; }
  // Until the worker has halted after its first update.
  void waitHeld() {
    while (holdNext) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // The worker's run to its end, its updates shown.
  void finish() {
    // join ends the worker's thread first, so drain then applies every update it posted, in order,
    // on this thread.
    job.join();
    port.drain();
  }
  // Numbers the ids from 1: for example, {"7"} gives {{"1", "7"}}. These numbers appear in
  // MainWindow's log.
  static std::vector<CopyRow> rows(std::vector<std::string> ids) {
    std::vector<CopyRow> out;
    int n = 0;
    for (auto& id : ids) out.push_back({std::to_string(++n), id});
    return out;
  }
};

TEST_F(CopyFixture, MarkedFoldersAreCopiedWithTheirTreesTimesAndModesAndReportedInOrder) {
  dir.write("content/111/a.txt", "alpha");
  dir.write("content/111/sub/deep/b.bin", std::string(100000, 'b'));
  dir.write("content/222/c.txt", "");
  dir.write("content/333/other.txt", "not marked");
  const fs::path a = dir.path() / "content/111/a.txt";
  // a.txt gets owner rwx plus group read and a time 400 days back, so the copy matches only if
  // both mode and time are carried over.
  fs::permissions(a, fs::perms::owner_read | fs::perms::owner_write | fs::perms::owner_exec |
                         fs::perms::group_read);
  const auto old = fs::file_time_type::clock::now() - std::chrono::hours(24 * 400);
  fs::last_write_time(a, old);

  std::vector<std::string> statuses;
  std::vector<int64_t> bar1Maxima;
  // Runs after each applied update and records only changes, so each status and each first-bar
  // maximum appears once, in order.
  port.afterUpdate = [&] {
    if (statuses.empty() || statuses.back() != status) statuses.push_back(status);
    if (bar1Maxima.empty() || bar1Maxima.back() != bars.max1) bar1Maxima.push_back(bars.max1);
  };
  startCopy(ctx, {{"1", "111"}, {"2", "222"}});
  EXPECT_TRUE(statusVisible);
  ASSERT_EQ(port.confirms.size(), 1u);
  // The single confirmation names the count of marked items and the picked target.
  EXPECT_EQ(port.confirms[0],
            G("已选择2个MOD，复制到") + target + G("下，将覆盖原有文件，是否继续？"));
  finish();

  EXPECT_EQ(slurp(dir.path() / "target/111/a.txt"), "alpha");
  EXPECT_EQ(slurp(dir.path() / "target/111/sub/deep/b.bin"), std::string(100000, 'b'));
  EXPECT_TRUE(fs::is_regular_file(dir.path() / "target/222/c.txt"));
  // 333 was not marked, so nothing of it is copied.
  EXPECT_FALSE(fs::exists(dir.path() / "target/333"));
  EXPECT_EQ(fs::last_write_time(dir.path() / "target/111/a.txt"), old);
  EXPECT_EQ(fs::status(dir.path() / "target/111/a.txt").permissions(), fs::status(a).permissions());

  const std::string summary = G("复制完毕！成功复制文件3个，失败：0个。");
  EXPECT_EQ(log, G("\r\n\r\n当前共选择MOD个数：2\r\n序号是：1，2\r\n复制到：") + target +
                     G("\r\n\r\n") + summary);
  EXPECT_EQ(statuses,
            (std::vector<std::string>{G("正在统计所有文件/文件夹..."), G("正在创建所需文件夹..."),
                                      G("文件复制中..."), summary}));
  // Folder pass: 2 items + sub + deep; copy pass: 3 files.
  EXPECT_EQ(bar1Maxima, (std::vector<int64_t>{0, 4, 3}));
  // The first bar ends at the file count. The second ends at 100, the last file's percent.
  EXPECT_EQ(bars.pos1, 3);
  EXPECT_EQ(bars.pos2, 100);
  // MainWindow hides its status line and bars after the pause.
  EXPECT_FALSE(statusVisible);
  EXPECT_FALSE(bars.visible);
  EXPECT_FALSE(job.running());
  // fileList follows collectTree's order within each item: the deeper b.bin comes before 111's own
  // a.txt.
  EXPECT_EQ(relative(job.fileList, content),
            (std::vector<std::string>{"111/sub/deep/b.bin", "111/a.txt", "222/c.txt"}));
}

TEST_F(CopyFixture, EachWindowLogsAndResetsInItsOwnWay) {
  dir.write("content/7/f.txt", "f");
  {
    SCOPED_TRACE("EditWindow keeps its status line and bars, at 0");
    as(CopyWindow::Edit);
    // Set beforehand, to show that EditWindow leaves visibility alone and resets only the
    // positions.
    bars.visible = true;
    startCopy(ctx, rows({"7"}));
    finish();
    EXPECT_EQ(status, G("复制完毕！成功复制文件1个，失败：0个。"));
    EXPECT_TRUE(bars.visible);
    EXPECT_EQ(bars.pos1, 0);
    EXPECT_EQ(bars.pos2, 0);
    // The maximum keeps the copy pass's count of one file.
    EXPECT_EQ(bars.max1, 1);
    // Its status line does not come and go.
    EXPECT_FALSE(statusVisible);
  }
  {
    SCOPED_TRACE("PictureWindow: statuses in the log, its target box filled");
    log.clear();
    as(CopyWindow::Picture);
    status.clear();
    // With box attached and the default not used, PictureWindow opens the dialog and writes the
    // picked folder into box.
    ctx.targetBox = &box;
    ctx.useDefaultTarget = false;
    startCopy(ctx, {{"", "7"}});
    finish();
    EXPECT_EQ(box, target);
    // Statuses are appended to the log one after another with no line breaks between them. The
    // summary follows on its own line.
    EXPECT_EQ(
        log,
        G("\r\n当前共选择MOD个数：1\r\n复制到：") + target +
            G("正在统计所有文件/文件夹...正在创建所需文件夹...文件复制中...\r\n复制完毕！成功复制文件1个，失败：0个。"));
    EXPECT_EQ(bars.pos1, 0);
    // It has no status line: nothing goes there.
    EXPECT_EQ(status, "");
    EXPECT_FALSE(statusVisible);
  }
  {
    SCOPED_TRACE("the filled box is the target without a dialog while the default box is ticked");
    // box now holds target from the copy above, so with the default ticked no dialog opens.
    ctx.useDefaultTarget = true;
    port.picks = 0;
    startCopy(ctx, {{"", "7"}});
    finish();
    EXPECT_EQ(port.picks, 0);
    // An empty box leaves the ticked default unusable, so the dialog opens once. Refusing it ends
    // in the same message as any refused pick.
    box.clear();
    port.pickResult = false;
    startCopy(ctx, {{"", "7"}});
    EXPECT_EQ(port.picks, 1);
    EXPECT_EQ(port.informs.back(), G("未选择要复制到的文件夹，按确定键返回。"));
  }
}

TEST_F(CopyFixture, NoTargetOrACancelledQuestionStartsNothing) {
  dir.write("content/7/f.txt", "f");
  // A refused pick stops before anything is logged.
  port.pickResult = false;
  startCopy(ctx, rows({"7"}));
  EXPECT_EQ(port.informs, (std::vector<std::string>{G("未选择要复制到的文件夹，按确定键返回。")}));
  EXPECT_EQ(log, "");
  port.pickResult = true;
  port.confirmAnswers = {false};
  startCopy(ctx, rows({"7"}));
  EXPECT_FALSE(job.hasWorker());
  EXPECT_FALSE(statusVisible);
  // The header lines are logged before the question, so they stay after the answer is no.
  EXPECT_EQ(log, G("\r\n\r\n当前共选择MOD个数：1\r\n序号是：1"));

  // Nothing marked is not refused: 0 copied, 0 failed.
  log.clear();
  startCopy(ctx, {});
  finish();
  // The question still goes out, with a count of 0.
  EXPECT_EQ(port.confirms.back(),
            G("已选择0个MOD，复制到") + target + G("下，将覆盖原有文件，是否继续？"));
  EXPECT_NE(log.find(G("复制完毕！成功复制文件0个，失败：0个。")), std::string::npos);
}

TEST_F(CopyFixture, FilesThatCannotBeCopiedAreCountedAndListedAndTheCopyGoesOn) {
  dir.write("content/5/a.txt", "a");
  dir.write("content/5/z.txt", "z");
  // The dangling link and the pipe are the files that cannot be copied. z.txt being copied shows
  // the copy goes on after them.
  fs::create_symlink(dir.path() / "nowhere", dir.path() / "content/5/m-dangling");
  ASSERT_EQ(::mkfifo((dir.path() / "content/5/n-pipe").c_str(), 0600), 0);
  startCopy(ctx, rows({"5"}));
  finish();
  const std::string src = joinPath(content, "5");
  // From the summary on, failures are listed by source path, numbered from 1, each line ended by
  // CR LF.
  EXPECT_EQ(log.substr(log.find(G("\r\n\r\n复制完毕"))),
            G("\r\n\r\n复制完毕！成功复制文件2个，失败：2个。\r\n失败文件：\r\n1.") +
                joinPath(src, "m-dangling") + "\r\n2." + joinPath(src, "n-pipe") + "\r\n");
  EXPECT_EQ(slurp(dir.path() / "target/5/z.txt"), "z");
  // One entry per failure.
  EXPECT_EQ(job.failedTargets.size(), 2u);
}

// A name that cannot be written as text reads as another ("?x" for
// "\xffx"): such files and folders cannot be reached by name, so they are
// counted as failed and listed with their bytes shown, never copied in the
// place of a real "?x" nor passed over. An index made before such folders
// were left out holds one as "?3000010002": that copy fails too, and no
// empty folder stands for it in the target.
TEST_F(CopyFixture, NamesThatAreNotTextAreFailuresNeverSilentlyLeftOut) {
  dir.write("content/5/a.txt", "a");
  dir.write("content/5/?.txt", "the real one");
  dir.write("content/5/\xff.txt", "unreachable");
  dir.write("content/5/\xffsub/x.txt", "unreachable too");
  dir.write(
      "content/\xff"
      "3000010002/f.txt",
      "a folder the index cannot name");
  startCopy(ctx, rows({"5", "?3000010002"}));
  finish();
  const std::string src = joinPath(content, "5");
  EXPECT_EQ(log.substr(log.find(G("\r\n\r\n复制完毕"))),
            G("\r\n\r\n复制完毕！成功复制文件2个，失败：3个。\r\n失败文件：\r\n1.") +
                joinPath(content, "\\xFF3000010002") + "\r\n2." + joinPath(src, "\\xFF.txt") +
                "\r\n3." + joinPath(src, "\\xFFsub") + "\r\n");
  EXPECT_EQ(slurp(dir.path() / "target/5/?.txt"), "the real one");
  EXPECT_EQ(slurp(dir.path() / "target/5/a.txt"), "a");
  // Only a.txt and ?.txt are here: nothing stands in the target for the names that are not text.
  EXPECT_EQ(
      std::distance(fs::directory_iterator(dir.path() / "target/5"), fs::directory_iterator()), 2);
  EXPECT_FALSE(fs::exists(dir.path() / "target/?3000010002"));
  EXPECT_EQ(job.failedTargets.size(), 3u);
}

TEST_F(CopyFixture, CopyingIntoTheContentFolderItselfLeavesEverySourceIntact) {
  dir.write("content/9/a.txt", "keep me");
  dir.write("content/9/s/b.txt", "and me");
  // The picked target is the content folder itself, so each file would land on its own source.
  port.pickPath = content;
  startCopy(ctx, rows({"9"}));
  finish();
  EXPECT_EQ(slurp(dir.path() / "content/9/a.txt"), "keep me");
  EXPECT_EQ(slurp(dir.path() / "content/9/s/b.txt"), "and me");
  // Both files count as failures rather than being copied onto themselves.
  EXPECT_NE(log.find(G("成功复制文件0个，失败：2个。")), std::string::npos);
  // Still two entries (a.txt and s), so no scratch file is left beside the sources.
  EXPECT_EQ(
      std::distance(fs::directory_iterator(dir.path() / "content/9"), fs::directory_iterator()), 2);
}

TEST_F(CopyFixture, AnEmptyOrUnsafeIdNeverCopiesTheContentFolderOrLeavesIt) {
  dir.write("content/1/a.txt", "a");
  dir.write("secret/s.txt", "s");
  // Of the five ids, only "1" names a folder inside content. The other four each count as a
  // failure: 1 copied, 4 failed.
  startCopy(ctx, rows({"", "..", "../secret", ".", "1"}));
  finish();
  EXPECT_EQ(relative(job.fileList, content), (std::vector<std::string>{"1/a.txt"}));
  EXPECT_FALSE(fs::exists(dir.path() / "secret-copy"));
  // The target holds folder 1 alone.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path() / "target"), fs::directory_iterator()),
            1);
  EXPECT_FALSE(fs::exists(dir.path() / "target/s.txt"));
  EXPECT_NE(log.find(G("成功复制文件1个，失败：4个。")), std::string::npos);
}

TEST_F(CopyFixture, AStopInTheMiddleOfAnOverwriteKeepsTheOldFile) {
  // Two full chunks plus 12345 bytes, so the big file takes three chunks and a halt after the
  // first leaves it part-written.
  const std::string big(static_cast<size_t>(kCopyChunkBytes) * 2 + 12345, 'n');
  dir.write("content/4/big.bin", big);
  dir.write("content/4/later.txt", "later");
  dir.write("target/4/big.bin", "the old file");
  // Halt the worker inside the big file: its eighth update is the percent
  // after the first chunk; the pause holds it before the next one.
  std::atomic<bool> halted{false};
  std::atomic<int> posts{0};
  port.onPost = [&] {
    if (++posts == 8) {
      job.pause();
      halted = true;
    }
  };
  startCopy(ctx, rows({"4"}));
  while (!halted) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  // Stopping the paused worker ends it in the middle of big.bin.
  job.stop();
  port.drain();
  // The old bytes are still there, so a partial copy never takes the old file's place. The single
  // entry checked below shows no scratch file remains.
  EXPECT_EQ(slurp(dir.path() / "target/4/big.bin"), "the old file");
  EXPECT_FALSE(fs::exists(dir.path() / "target/4/later.txt"));
  EXPECT_EQ(
      std::distance(fs::directory_iterator(dir.path() / "target/4"), fs::directory_iterator()), 1);
  // A stopped copy writes no summary.
  EXPECT_EQ(log.find(G("复制完毕")), std::string::npos);
  EXPECT_FALSE(job.running());
}

TEST_F(CopyFixture, CancelPausesWhileAskingNoResumesAndYesStopsAndHides) {
  dir.write("content/3/a.bin", std::string(1 << 20, 'a'));
  {
    SCOPED_TRACE("No");
    holdNext = true;  // the question meets a running copy
    startCopy(ctx, rows({"3"}));
    waitHeld();
    port.yesNoAnswers = {false};
    // The copy stays paused while the question is open. Answering no lets it run on to its
    // summary.
    cancelCopy(ctx);
    EXPECT_EQ(port.questions, (std::vector<std::string>{G("正在复制文件中，是否强制取消？")}));
    finish();
    EXPECT_NE(log.find(G("复制完毕！成功复制文件1个")), std::string::npos);
  }
  {
    SCOPED_TRACE("Yes");
    log.clear();
    // A long pause after finishing, so a worker gone after the cancel was ended by the yes, not by
    // its own reset.
    job.finishWaitMs = 60000;
    holdNext = true;
    startCopy(ctx, rows({"3"}));
    // Applies the updates posted so far before the question is asked.
    port.drain();
    port.yesNoAnswers = {true};
    cancelCopy(ctx);
    port.drain();
    EXPECT_FALSE(job.running());
    EXPECT_FALSE(job.hasWorker());
    EXPECT_FALSE(statusVisible);
    EXPECT_FALSE(bars.visible);
  }
}

TEST_F(CopyFixture, CloseAsksOnlyWhileACopyRunsAndYesStopsTheWorker) {
  dir.write("content/3/a.bin", std::string(1 << 20, 'a'));
  // With no copy, the close goes through and nothing is asked.
  EXPECT_TRUE(copyAllowsClose(ctx));
  EXPECT_TRUE(port.questions.empty());

  job.finishWaitMs = 60000;
  holdNext = true;
  startCopy(ctx, rows({"3"}));
  // The first answer, no, refuses the close and the copy runs on. The second, yes, allows the
  // close and the worker is gone.
  port.yesNoAnswers = {false, true};
  EXPECT_FALSE(copyAllowsClose(ctx));
  EXPECT_TRUE(job.running());
  EXPECT_TRUE(copyAllowsClose(ctx));
  EXPECT_EQ(port.questions, (std::vector<std::string>(2, G("正在复制文件中，是否强制关闭？"))));
  EXPECT_FALSE(job.hasWorker());

  // A finished copy in its pause closes without a question, at once.
  startCopy(ctx, rows({"3"}));
  while (job.running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  // The finished copy sits in its 60-second pause. The close must not wait that out, and it asks
  // nothing.
  const auto t0 = std::chrono::steady_clock::now();
  EXPECT_TRUE(copyAllowsClose(ctx));
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(5));
  EXPECT_EQ(port.questions.size(), 2u);
}

TEST_F(CopyFixture, ANewCopyDuringThePauseKeepsItsBarsShown) {
  dir.write("content/3/a.txt", "a");
  // The first copy finishes and then sits in its long pause before its reset.
  job.finishWaitMs = 60000;
  startCopy(ctx, rows({"3"}));
  while (job.running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  // The second copy gets no pause, so it resets as soon as it finishes.
  job.finishWaitMs = 0;
  holdNext = true;
  startCopy(ctx, rows({"3"}));
  waitHeld();
  port.drain();
  // The first copy's report shows; its reset never comes.
  EXPECT_NE(log.find(G("复制完毕")), std::string::npos);
  EXPECT_TRUE(statusVisible);
  EXPECT_TRUE(job.running());
  job.resume();
  finish();
  // The second copy's own reset hides the status line.
  EXPECT_FALSE(statusVisible);
}

// Starts, pauses, cancels and closes at random moments against a worker
// posting from its thread (run under the thread sanitizer too).
TEST_F(CopyFixture, StartStopAndCloseRaceWithoutHarm) {
  // Forty small files and one larger one, so each round's copy has many steps that can be cut
  // short.
  for (int k = 0; k < 40; ++k)
    dir.write("content/8/f" + std::to_string(k) + ".bin", std::string(20000, 'x'));
  dir.write("content/8/sub/g.bin", std::string(300000, 'g'));
  // A fixed seed makes every run take the same choices.
  std::mt19937 rng(7);
  for (int round = 0; round < 60; ++round) {
    // A pause of 0 to 2 ms after a finished copy, so some rounds meet a copy during its pause.
    job.finishWaitMs = static_cast<int>(rng() % 3);
    startCopy(ctx, rows({"8"}));
    std::this_thread::sleep_for(std::chrono::microseconds(rng() % 3000));
    port.drain();
    // Each round ends in one of four ways: a cancel answered yes, a cancel answered no while
    // updates are applied, a close answered yes, or a plain stop.
    switch (rng() % 4) {
      case 0:
        port.yesNoAnswers = {true};
        cancelCopy(ctx);
        break;
      case 1:
        port.yesNoAnswers = {false};
        // Updates are applied while the question is open, so the worker's posts meet a pending
        // question.
        port.whileAsking = [&] { port.drain(); };
        cancelCopy(ctx);
        port.whileAsking = nullptr;
        break;
      case 2:
        port.yesNoAnswers = {true};
        EXPECT_TRUE(copyAllowsClose(ctx));
        break;
      default: job.stop(); break;
    }
    port.drain();
  }
  // Stops whatever the last round left running and applies its last updates before the checks.
  job.stop();
  port.drain();
  EXPECT_FALSE(job.running());
  // Whatever was cut short, no scratch file stays behind.
  for (const auto& e : fs::recursive_directory_iterator(dir.path() / "target"))
    EXPECT_EQ(e.path().string().find(".part"), std::string::npos) << e.path();
}

}  // namespace
}  // namespace qlx::test
