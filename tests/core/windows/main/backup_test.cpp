/*
 * Tests backing up and restoring the working index file of the main window and the proposed backup
 * name. BackupTest starts from a five-record index at ctx.storePath() and fills the list from it;
 * the fake port supplies file dialog answers and confirmations and records them, along with lock
 * and unlock calls. Setting ctx.copyFile replaces the copy step, so a copy that stops half-way can
 * be staged. Each test compares the working file byte for byte, the list rows, the log and the
 * count of temporary names left in the folder.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>

#include "index/index_store.h"
#include "platform/files.h"
#include "support/fakes.h"
#include "windows/main/backup.h"

namespace qlx {
namespace {

using test::G;

// readFile's result is ignored, so a missing file reads as an empty string.
std::string bytesOf(const std::string& path) {
  std::string s;
  readFile(path, s);
  return s;
}

// How many files in a folder bear the program's temporary names.
int temporaryFiles(const std::filesystem::path& folder) {
  // Looks only at the folder's own entries, not those in subfolders.
  int n = 0;
  for (const auto& e : std::filesystem::directory_iterator(folder))
    n += isTemporaryName(e.path().filename().string());
  return n;
}

// An index file at path with records named name1..nameN.
void makeIndex(const std::string& path, int records, const std::string& prefix = "name") {
  // Records get sequence k, code 1000 + k and name prefix + k; the store is closed before
  // returning.
  IndexStore::create(path);
  IndexStore store;
  store.open(path);
  for (int k = 1; k <= records; ++k) {
    IndexRecord r;
    r.seq = k;
    r.code = std::to_string(1000 + k);
    r.name = prefix + std::to_string(k);
    store.addFullRecord(r);
  }
  store.close();
}

TEST(BackupName, StampFromOneReadingOfTheClock) {
  struct Case {
    DateTime time;
    int records;
    const char* name;
  } cases[] = {
      {{2015, 3, 24, 20, 5, 7}, 1234, "DOZevu_2015_03_24_2005_07_1234.edb"},
      {{2016, 1, 4, 9, 5, 3}, 7, "DOZevu_2016_01_04_0905_03_7.edb"},
      {{2026, 12, 31, 0, 0, 0}, 0, "DOZevu_2026_12_31_0000_00_0.edb"},
  };
  // The stamp is year, then month, day, hour and minute, then second, each padded to two digits,
  // with the record count unpadded at the end: 9 h 5 min gives "0905", and 7 records give "_7".
  for (const Case& c : cases)
    EXPECT_EQ(proposedBackupName("/run", c.time, c.records), std::string("/run/") + c.name);
}

class BackupTest : public ::testing::Test {
 protected:
  BackupTest() {
    // Any index left from an earlier fixture state is removed, so the working file holds exactly
    // five records.
    std::filesystem::remove(fx.ctx.storePath());
    makeIndex(fx.ctx.storePath(), 5);
    IndexStore store;
    store.open(fx.ctx.storePath());
    fillList(store);
  }
  void fillList(IndexStore& store) {
    store.forEachRecord([&](const IndexRecord& r) {
      std::vector<std::string> cells;
      // Cells follow field numbers 1..kCount, so the name field lands in column 2, which cell(r,
      // 2) reads later.
      for (int f = 1; f <= field::kCount; ++f) cells.push_back(r.text(f));
      fx.state.list.appendRow(cells);
    });
  }
  std::string working() const { return bytesOf(fx.ctx.storePath()); }
  std::string log() const { return fx.state.log; }
  test::MainFixture fx;
};

TEST_F(BackupTest, BackupCopiesTheWholeIndexAfterItsQuestion) {
  const std::string target = fx.dir.file("backups_one.edb");
  // The target already exists; the backup must overwrite it.
  fx.dir.write("backups_one.edb", "an older backup");
  fx.port.fileAnswer = target;
  backupIndex(fx.ctx);
  ASSERT_EQ(fx.port.fileDialogs.size(), 1u);
  const std::string& asked = fx.port.fileDialogs[0];
  EXPECT_EQ(asked.rfind(G("save:EDB数据库文件（*.edb）|*.edb|") + fx.dir.str() + "/DOZevu_", 0), 0u)
      << asked;
  // The proposed name ends with the working index's record count, 5.
  EXPECT_EQ(asked.substr(asked.size() - 6), "_5.edb");
  EXPECT_EQ(fx.port.confirms,
            std::vector<std::string>{G("      备份数据库到") + target + G("下，是否继续？")});
  EXPECT_TRUE(bytesOf(target) == working());
  EXPECT_EQ(log(), G("\r\n已成功备份数据库到：") + target);
  EXPECT_EQ(temporaryFiles(fx.dir.path()), 0);
}

TEST_F(BackupTest, CancelledDialogOrQuestionAndAFailedCopy) {
  const std::string target = fx.dir.file("old.edb");
  fx.dir.write("old.edb", "an older backup");
  // No fileAnswer is set yet, so the dialog is cancelled.
  backupIndex(fx.ctx);  // dialog cancelled
  EXPECT_EQ(log(), G("\r\n未选择文件，备份终止。"));
  fx.port.fileAnswer = target;
  fx.port.confirmAnswers = {false};
  // The confirmation is declined; the log gains nothing and the old backup stays.
  backupIndex(fx.ctx);
  EXPECT_EQ(log(), G("\r\n未选择文件，备份终止。"));
  EXPECT_EQ(bytesOf(target), "an older backup");

  // A copy that stops half-way never touches the older backup.
  fx.ctx.copyFile = [](const std::string& from, const std::string& to) {
    const std::string all = bytesOf(from);
    std::ofstream(to, std::ios::binary) << all.substr(0, all.size() / 2);
    return false;
  };
  // The earlier answers are used up, so this attempt reaches the copy.
  backupIndex(fx.ctx);
  EXPECT_EQ(bytesOf(target), "an older backup");
  EXPECT_EQ(temporaryFiles(fx.dir.path()), 0);
  EXPECT_EQ(log(), G("\r\n未选择文件，备份终止。\r\n数据库备份失败。"));
}

TEST_F(BackupTest, RestoringASmallerBackupShowsExactlyItsRows) {
  const std::string backup = fx.dir.file("small.edb");
  makeIndex(backup, 2, "small");
  fx.port.fileAnswer = backup;
  restoreIndex(fx.ctx);
  EXPECT_EQ(fx.port.fileDialogs,
            std::vector<std::string>{G("open:EDB数据库文件（*.edb）|*.edb|所有文件（*.*）|*.*|") +
                                     fx.dir.str()});
  EXPECT_EQ(fx.port.confirms,
            std::vector<std::string>{G("      现在将恢复数据库备份文件") + backup +
                                     G("到主程序目录下并覆盖当前操作数据库，是否继续？")});
  // The list is rebuilt from the restored file: two rows in place of five.
  EXPECT_TRUE(working() == bytesOf(backup));
  ASSERT_EQ(fx.state.list.rowCount(), 2);
  EXPECT_EQ(fx.state.list.cell(1, 2), "small2");
  EXPECT_EQ(log(), G("\r\n已成功恢复数据库文件") + backup + G("。"));
  EXPECT_EQ(fx.port.calls.front(), "lock");
  EXPECT_EQ(fx.port.calls.back(), "unlock");
  // Restoring closes the other windows exactly once.
  EXPECT_EQ(fx.port.otherWindowsClosed, 1);
  EXPECT_EQ(temporaryFiles(fx.dir.path()), 0);
}

// Whatever goes wrong, the working index stays byte for byte as it was, the
// list shows it, and the log says why.
TEST_F(BackupTest, RefusedRestoresLeaveTheIndexUntouched) {
  const std::string before = working();
  fx.dir.write("text.edb", "not an index at all");
  const std::string otherTable = fx.dir.file("other.edb");
  {
    sqlite3* db = nullptr;
    sqlite3_open(otherTable.c_str(), &db);
    sqlite3_exec(db, "CREATE TABLE t (a, b); INSERT INTO t VALUES (1, 2);", nullptr, nullptr,
                 nullptr);
    sqlite3_close(db);
  }
  const std::string big = fx.dir.file("big.edb");
  makeIndex(big, 50);
  auto halfCopy = [](const std::string& from, const std::string& to) {
    const std::string all = bytesOf(from);
    std::ofstream(to, std::ios::binary) << all.substr(0, all.size() / 2);
    return false;
  };
  struct Case {
    std::string file;
    bool failCopy;
    std::string why;
  } cases[] = {
      {fx.dir.file("text.edb"), false, G("所选文件不是索引数据库，当前操作数据库未作改动。")},
      {otherTable, false, G("所选文件不是索引数据库，当前操作数据库未作改动。")},
      {fx.ctx.storePath(), false, G("所选文件就是当前操作数据库，未作改动。")},
      {fx.dir.str() + "/./DOZevu.edb", false, G("所选文件就是当前操作数据库，未作改动。")},
      {big, true, G("复制文件出错，当前操作数据库未作改动。")},
      {fx.dir.file("missing.edb"), false, G("复制文件出错，当前操作数据库未作改动。")},
      {fx.ctx.storePath() + ".restore", false,
       G("所选文件不是索引数据库，当前操作数据库未作改动。")},
  };
  // A file named like a restore leftover but placed there by the user, used by the last case.
  fx.dir.write("DOZevu.edb.restore", "chosen by the user");
  for (const Case& c : cases) {
    // Cleared each time, so every case is checked against its whole log line.
    fx.state.log.clear();
    // Only the big index fails while copying; nullptr restores the normal copy step.
    fx.ctx.copyFile = c.failCopy
                          ? std::function<bool(const std::string&, const std::string&)>(halfCopy)
                          : nullptr;
    fx.port.fileAnswer = c.file;
    restoreIndex(fx.ctx);
    EXPECT_TRUE(working() == before) << c.file;
    EXPECT_EQ(log(), G("\r\n恢复数据库文件") + c.file + G("失败。") + c.why);
    EXPECT_EQ(fx.state.list.rowCount(), 5) << c.file;
    EXPECT_EQ(temporaryFiles(fx.dir.path()), 0) << c.file;
  }
  // A file that merely looks like a leftover is the user's and stays.
  EXPECT_EQ(bytesOf(fx.ctx.storePath() + ".restore"), "chosen by the user");
}

TEST_F(BackupTest, NothingHappensWhileAnotherOperationRuns) {
  const std::string backup = fx.dir.file("small.edb");
  makeIndex(backup, 2);
  fx.port.fileAnswer = backup;
  // A value above one means this handler runs inside another operation; both calls stop before any
  // dialog.
  fx.state.busy = 2;  // this handler runs inside another one
  const std::string before = working();
  restoreIndex(fx.ctx);
  backupIndex(fx.ctx);
  EXPECT_TRUE(working() == before);
  EXPECT_TRUE(fx.port.fileDialogs.empty());
  EXPECT_EQ(log(), G("\r\n其他操作正在进行，恢复终止。\r\n其他操作正在进行，备份终止。"));
}

// An interrupted write leaves a journal beside the index; it belongs to the
// old file and must never be played back into the restored one.
TEST_F(BackupTest, ALeftoverJournalNeverReachesTheRestoredIndex) {
  const std::string backup = fx.dir.file("small.edb");
  makeIndex(backup, 3, "kept");
  const std::string backupBytes = bytesOf(backup);

  // A crash in the middle of a large write: the file and its journal as
  // they are while the transaction is open.
  const std::string live = fx.dir.file("live.edb");
  // Long names over 400 records make an update large enough to write pages while the transaction
  // is still open.
  makeIndex(live, 400, std::string(200, 'x'));
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(live.c_str(), &db), SQLITE_OK);
  // A two-page cache forces the open transaction to spill to the file, so a rollback journal
  // exists while it is held open.
  sqlite3_exec(db, "PRAGMA cache_size=2; BEGIN; UPDATE records SET \"名称\" = 'changed';", nullptr,
               nullptr, nullptr);
  ASSERT_TRUE(fileExists(live + "-journal"));
  // Copying both files mid-transaction leaves the working index as a crash would.
  ASSERT_TRUE(copyFileSynced(live, fx.ctx.storePath()));
  ASSERT_TRUE(copyFileSynced(live + "-journal", fx.ctx.storePath() + "-journal"));
  // The rollback and close affect only live.edb; the copies keep the open-transaction state.
  sqlite3_exec(db, "ROLLBACK;", nullptr, nullptr, nullptr);
  sqlite3_close(db);

  fx.port.fileAnswer = backup;
  restoreIndex(fx.ctx);
  EXPECT_EQ(log(), G("\r\n已成功恢复数据库文件") + backup + G("。"));
  // The stale journal is gone, so the restored file opens as the backup with three records.
  EXPECT_FALSE(fileExists(fx.ctx.storePath() + "-journal"));
  EXPECT_TRUE(working() == backupBytes);
  ASSERT_EQ(fx.state.list.rowCount(), 3);
  EXPECT_EQ(fx.state.list.cell(2, 2), "kept3");
  IndexStore store;
  ASSERT_TRUE(store.open(fx.ctx.storePath()));
  EXPECT_EQ(store.recordCount(), 3);
}

// A restore or backup killed while copying leaves its temporary copy
// behind. The next restore removes those in the run directory and the next
// backup those beside its target; a running writer's copy stays, and so does
// a leftover the user chose to restore from.
TEST_F(BackupTest, LeftoversOfKilledRestoresAndBackupsGoWithTheNextOne) {
  const long ended = test::endedProcessId();
  // A leftover from a process that has ended: the next restore removes it.
  const std::string stale = fx.dir.file(test::leftoverName("DOZevu.edb", ended));
  // A leftover of process 1, treated as a running writer, so it stays.
  const std::string running = fx.dir.file(test::leftoverName("DOZevu.edb", 1));
  const std::string chosen = fx.dir.file("DOZevu.edb." + std::to_string(ended) + "-Zz9Zz9" +
                                         std::string(kTemporaryMarker));
  ASSERT_TRUE(isTemporaryName(std::filesystem::path(chosen).filename().string()));
  makeIndex(chosen, 2, "left");
  fx.dir.write(std::filesystem::path(stale).filename().string(), "half an index");
  fx.dir.write(std::filesystem::path(running).filename().string(), "being written");

  fx.port.fileAnswer = chosen;
  // The user chose the leftover-looking file; it is used and kept, while only the stale copy is
  // removed.
  restoreIndex(fx.ctx);
  EXPECT_EQ(log(), G("\r\n已成功恢复数据库文件") + chosen + G("。"));
  EXPECT_EQ(fx.state.list.cell(1, 2), "left2");
  EXPECT_FALSE(fileExists(stale));
  EXPECT_EQ(bytesOf(running), "being written");
  EXPECT_TRUE(fileExists(chosen));

  std::filesystem::create_directory(fx.dir.path() / "backups");
  const std::string target = fx.dir.file("backups/one.edb");
  // A stale copy beside a backup target in a subfolder; the next backup to that folder removes it.
  const std::string staleCopy = fx.dir.file("backups/" + test::leftoverName("one.edb", ended));
  fx.dir.write("backups/" + test::leftoverName("one.edb", ended), "half a backup");
  fx.port.fileAnswer = target;
  backupIndex(fx.ctx);
  EXPECT_TRUE(bytesOf(target) == working());
  EXPECT_FALSE(fileExists(staleCopy));
}

}  // namespace
}  // namespace qlx
