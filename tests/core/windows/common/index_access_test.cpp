#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>

#include "index/index_store.h"
#include "platform/files.h"
#include "program/startup.h"
#include "support/fakes.h"
#include "support/index_faults.h"
#include "windows/edit/categories.h"
#include "windows/main/backup.h"
#include "windows/main/index_building.h"
#include "windows/main/main_loading.h"
#include "windows/common/webapi_update.h"
#include "windows/main/mod_info.h"
#include "windows/main/previews.h"

namespace qlx {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using test::G;

struct WriteOp {
  const char* what;
  std::function<void(test::EditFixture&)> run;
};

const WriteOp kWriteOps[] = {
    {"新建索引", [](test::EditFixture& f) { buildNewIndex(f.ctx); }},
    {"追加索引", [](test::EditFixture& f) { appendIndex(f.ctx); }},
    {"获取MOD信息", [](test::EditFixture& f) { extractModInfo(f.ctx); }},
    {"获取预览图地址", [](test::EditFixture& f) { extractPreviewAddresses(f.ctx); }},
    {"提取分类", [](test::EditFixture& f) { extractCategories(f.edit); }},
    {"接口更新（主窗口）", [](test::EditFixture& f) { updateFromWebApi(f.ctx.listWindow()); }},
    {"接口更新（编辑窗口）", [](test::EditFixture& f) { updateFromWebApi(f.edit.listWindow()); }},
    {"恢复", [](test::EditFixture& f) { restoreIndex(f.ctx); }},
};

// An index of two records, a page for each, a folder to index and a backup
// to restore, so that every operation would find something to write.
void prepare(test::EditFixture& f) {
  f.addRecords({"7001", "7002"});
  for (const char* code : {"7001", "7002"})
    f.dir.write(std::string(code) + "/" + code + ".info.txt",
                "<title>Steam Workshop :: x</title>\nvar session_id\n");
  fs::create_directories(f.dir.path() / "7003");
  f.editState.list.appendRow({"1", "7001"});
  fs::copy_file(f.dir.path() / "DOZevu.edb", f.dir.path() / "backup.edb");
  f.port.fileAnswer = f.dir.file("backup.edb");
}

std::string fileBytes(const std::string& path) {
  std::string bytes;
  readFile(path, bytes);
  return bytes;
}

// An index that cannot be written from this run is refused by every
// operation that would write it, at its start: one message that says why,
// nothing asked, nothing locked, nothing changed.
TEST(IndexAccess, OperationsThatWriteRefuseAReadOnlyIndexOrFolderAtTheirStart) {
  const struct {
    const char* what;
    bool fileReadOnly;
    const char* message;
  } cases[] = {
      {"read-only index", true, "索引文件DOZevu.edb只读，无法写入，本次操作未作任何改动。"},
      {"read-only folder", false,
       "DOZevu.edb所在的文件夹只读，无法写入索引，本次操作未作任何改动。"},
  };
  for (const auto& c : cases) {
    for (const WriteOp& op : kWriteOps) {
      SCOPED_TRACE(std::string(c.what) + ", " + op.what);
      test::EditFixture f;
      prepare(f);
      const std::string before = fileBytes(f.ctx.storePath());
      const fs::path target = c.fileReadOnly ? f.dir.path() / "DOZevu.edb" : f.dir.path();
      const fs::perms old = fs::status(target).permissions();
      fs::permissions(target,
                      fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                      fs::perm_options::remove);
      {
        test::WithoutFileOverrides asUser;
        op.run(f);
      }
      fs::permissions(target, old);
      EXPECT_EQ(f.port.informs, std::vector<std::string>{G(c.message)});
      EXPECT_TRUE(fileBytes(f.ctx.storePath()) == before) << "the index changed";
      EXPECT_EQ(std::count(f.port.calls.begin(), f.port.calls.end(), "lock"), 0);
      EXPECT_TRUE(f.port.fileDialogs.empty());
      EXPECT_EQ(f.state.log.find(G("完成")), std::string::npos);
    }
  }
}

// An index another program keeps locked is in use, not damaged; and while
// one operation writes its whole batch at once, another that writes is
// refused rather than left waiting on it.
TEST(IndexAccess, AnIndexHeldElsewhereIsInUseAndNothingIsWritten) {
  for (const bool otherProgram : {true, false}) {
    for (const WriteOp& op : kWriteOps) {
      // A backup may replace a locked index; a restore is refused while
      // another operation runs by its own rule.
      if (std::string(op.what) == "恢复") continue;
      SCOPED_TRACE(std::string(otherProgram ? "other program, " : "other operation, ") + op.what);
      test::EditFixture f;
      prepare(f);
      f.ctx.indexLockWait = 20ms;
      const std::string before = fileBytes(f.ctx.storePath());
      std::unique_ptr<test::OtherProgram> other;
      IndexStore running;
      if (otherProgram) {
        other = std::make_unique<test::OtherProgram>(f.ctx.storePath(),
                                                     test::OtherProgram::Hold::Writing);
        ASSERT_TRUE(other->holds());
      } else {
        ASSERT_TRUE(running.open(f.ctx.storePath()));
        running.holdWrites();
        running.goTo(1);
        running.writeField(field::kName, std::string("pending"));
        f.state.activeStore = &running;
      }
      op.run(f);
      other.reset();
      f.state.activeStore = nullptr;
      running.rollback();
      running.close();
      const char* message = otherProgram
                                ? "索引文件DOZevu.edb正被其他程序使用，本次操作未作任何改动。"
                                : "其他操作正在写入索引，本次操作未作任何改动。";
      ASSERT_EQ(f.port.informs.size(), 1u);
      EXPECT_EQ(f.port.informs[0], G(message));
      EXPECT_TRUE(fileBytes(f.ctx.storePath()) == before) << "the index changed";
      EXPECT_EQ(std::count(f.port.calls.begin(), f.port.calls.end(), "lock"), 0);
    }
  }
}

// Start-up: the index locked by another program is in use; a read-only one
// is said once, and the program goes on.
TEST(IndexAccess, StartUpTellsALockedIndexFromADamagedOneAndSaysReadOnlyOnce) {
  test::MainFixture f;
  f.ctx.indexLockWait = 20ms;
  {
    test::OtherProgram other(f.ctx.storePath(), test::OtherProgram::Hold::Writing);
    ASSERT_TRUE(other.holds());
    EXPECT_EQ(checkDataFiles(f.dir.str(), 20ms), StartProblem::IndexInUse);
    StartProblem problem = StartProblem::None;
    EXPECT_FALSE(loadMainWindow(f.ctx, &problem));
    EXPECT_EQ(problem, StartProblem::IndexInUse);
  }
  EXPECT_EQ(startProblemMessage(StartProblem::IndexInUse),
            G("索引文件DOZevu.edb正被其他程序使用，请稍后再试，现在将退出！"));
  EXPECT_EQ(checkDataFiles(f.dir.str(), 20ms), StartProblem::None);
  EXPECT_EQ(indexWriteNotice(f.ctx), "");

  const struct {
    fs::path target;
    const char* notice;
  } cases[] = {
      {f.dir.path() / "DOZevu.edb", "索引文件DOZevu.edb只读，本次运行只能查看，不能写入索引。"},
      {f.dir.path(), "DOZevu.edb所在的文件夹只读，本次运行只能查看，不能写入索引。"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.notice);
    const fs::perms old = fs::status(c.target).permissions();
    fs::permissions(c.target,
                    fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    {
      test::WithoutFileOverrides asUser;
      EXPECT_EQ(checkDataFiles(f.dir.str(), 20ms), StartProblem::None);
      EXPECT_TRUE(loadMainWindow(f.ctx));
      EXPECT_EQ(indexWriteNotice(f.ctx), G(c.notice));
    }
    fs::permissions(c.target, old);
  }
}

}  // namespace
}  // namespace qlx
