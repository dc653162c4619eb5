#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include "platform/files.h"
#include "support/fakes.h"
#include "support/pipes.h"

namespace qlx {
namespace {

using test::G;

// Sub-folders come in the order the Windows file system lists them: letters
// compare upper-cased, so "_" (after "Z") sorts after every letter.
TEST(ListSubfolders, ListsFoldersOnlyInTheWindowsOrder) {
  test::TempDir dir;
  for (const char* n : {"b", "A_", "Aa", "a1", "AB", "10", "9", "中文"})
    std::filesystem::create_directory(dir.path() / n);  // names are UTF-8 here
  dir.write("file.txt", "not a folder");
  EXPECT_EQ(listSubfolders(dir.str()),
            (std::vector<std::string>{"10", "9", "a1", "Aa", "AB", "A_", "b", G("中文")}));
  EXPECT_TRUE(listSubfolders(dir.file("missing")).empty());
}

namespace fs = std::filesystem;

std::set<std::string> namesIn(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.insert(e.path().filename().string());
  return names;
}

// Only the program's own temporary names whose writer has ended go; a name
// that merely looks alike, a running writer's file, a folder and the file
// the user chose stay.
TEST(TemporaryFiles, OnlyStaleOnesOfOurNamesAreRemoved) {
  test::TempDir dir;
  const long ended = test::endedProcessId();
  const std::string stale1 = test::leftoverName("out.csv", ended),
                    stale2 = test::leftoverName("12.info.txt", ended),
                    chosen = test::leftoverName("DOZevu.edb", ended);
  const std::set<std::string> kept = {
      test::leftoverName("12.jpg", 1),           // its writer still runs
      test::leftoverName("12.jpg", ::getpid()),  // this program's own
      "out.csv.Ab12Cd",                          // another program's temporary
      "12.info.txt.part",
      "a.qlxtmp",
      "x.1-abcdef.qlxtmp.jpg",
      std::to_string(ended) + "-abcdef.qlxtmp",      // no real name before it
      "x." + std::to_string(ended) + "-abc.qlxtmp",  // not six letters
      "x.1a-abcdef.qlxtmp",                          // no process id
      chosen};
  for (const std::string& name : kept) dir.write(name, "kept");
  dir.write(stale1, "stale");
  dir.write(stale2, "stale");
  fs::create_directory(dir.path() / test::leftoverName("folder", ended));

  EXPECT_EQ(removeStaleTemporaries(dir.str(), dir.file(chosen)), 2);
  std::set<std::string> expected = kept;
  expected.insert(test::leftoverName("folder", ended));
  EXPECT_EQ(namesIn(dir.path()), expected);
  EXPECT_EQ(removeStaleTemporaries(dir.file("missing")), 0);
  for (const std::string& name : {stale1, stale2, chosen})
    EXPECT_TRUE(isTemporaryName(name)) << name;
}

// Fails one step of writing the files whose real name ends in `which`.
struct FailingDisk {
  FailingDisk(WriteStep step, std::string which) {
    setWriteFault([=](WriteStep s, const std::string& target) {
      return s == step && target.ends_with(which) ? ENOSPC : 0;
    });
  }
  ~FailingDisk() { setWriteFault({}); }
  FailingDisk(const FailingDisk&) = delete;
  FailingDisk& operator=(const FailingDisk&) = delete;
};

// A file of a batch whose write, sync or rename fails is the only one lost:
// its real name keeps what it held, it leaves no temporary file, and the
// batch says which it was; the others take their names.
TEST(FileBatch, AFailedStepLosesOnlyItsFileAndSaysWhich) {
  for (const WriteStep step : {WriteStep::Write, WriteStep::Sync, WriteStep::Rename}) {
    test::TempDir dir;
    dir.write("b.jpg", "old b");
    std::vector<size_t> lost, placed;
    bool written[3];
    {
      FileBatch files(FileBatch::Events{[&](size_t tag) { lost.push_back(tag); },
                                        [&](size_t tag) { placed.push_back(tag); }});
      FailingDisk full(step, "/b.jpg");
      size_t tag = 0;
      for (const char* name : {"a.jpg", "b.jpg", "c.jpg"}) {
        written[tag] = files.write(dir.file(name), std::string("new ") + name, tag);
        ++tag;
      }
      EXPECT_EQ(files.lastError(), step == WriteStep::Write ? ENOSPC : 0);
      EXPECT_EQ(files.commit(), step == WriteStep::Write);
    }
    EXPECT_EQ(written[1], step != WriteStep::Write);
    EXPECT_TRUE(written[0] && written[2]);
    EXPECT_EQ(lost, step == WriteStep::Write ? std::vector<size_t>{} : std::vector<size_t>{1});
    EXPECT_EQ(placed, (std::vector<size_t>{0, 2}));
    EXPECT_EQ(namesIn(dir.path()), (std::set<std::string>{"a.jpg", "b.jpg", "c.jpg"}));
    std::string b;
    readFile(dir.file("b.jpg"), b);
    EXPECT_EQ(b, "old b");
  }
}

// Files 0 .. count-1 of a batch took their names in the order written,
// none was lost, each holds its own bytes whole, and the folder holds
// nothing else (no temporary file).
template <class Name, class Content>
void expectAllPlacedWhole(const test::TempDir& dir, size_t count, Name name, Content content,
                          const std::vector<size_t>& placed, const std::vector<size_t>& lost) {
  std::vector<size_t> all(count);
  for (size_t i = 0; i < count; ++i) all[i] = i;
  EXPECT_EQ(placed, all);
  EXPECT_TRUE(lost.empty());
  std::set<std::string> names;
  for (size_t i = 0; i < count; ++i) {
    names.insert(name(i));
    std::string bytes;
    ASSERT_TRUE(readFile(dir.file(name(i)), bytes));
    EXPECT_EQ(bytes, content(i)) << name(i);
  }
  EXPECT_EQ(namesIn(dir.path()), names);
}

// The files of a batch are synced on threads of the batch's own while more
// are written; none takes its real name before commitIfDue or commit puts it
// there, and they take their names in the order they were written, each
// once, whole, with no temporary file left behind.
TEST(FileBatch, FilesTakeTheirNamesInTheOrderWrittenOnceSynced) {
  test::TempDir dir;
  constexpr size_t kFiles = 300;
  auto name = [](size_t i) { return "f" + std::to_string(i) + ".txt"; };
  auto content = [](size_t i) { return std::string(1000 + i, static_cast<char>('a' + i % 26)); };
  for (size_t i = 0; i < kFiles; i += 2) dir.write(name(i), "old");
  std::vector<size_t> placed, lost;
  {
    FileBatch files(FileBatch::Events{[&](size_t tag) { lost.push_back(tag); },
                                      [&](size_t tag) { placed.push_back(tag); }});
    for (size_t i = 0; i < kFiles; ++i) {
      ASSERT_TRUE(files.write(dir.file(name(i)), content(i), i));
      if (i == 40) {
        // Nothing has been put in place yet: the old files are as they were.
        std::string old;
        ASSERT_TRUE(readFile(dir.file(name(0)), old));
        EXPECT_EQ(old, "old");
        EXPECT_FALSE(std::filesystem::exists(dir.path() / name(1)));
      }
      if (i % 50 == 49) files.commitIfDue(std::chrono::hours(1));
    }
    EXPECT_TRUE(files.commit());
    EXPECT_EQ(files.pending(), 0u);
  }
  expectAllPlacedWhole(dir, kFiles, name, content, placed, lost);
}

// Files a batch makes on its own threads (put) fail the same way, one at a
// time: a failed write (or a folder that takes no files), sync or rename
// loses only that file, in its turn, and leaves its real name as it was and
// no temporary file behind; lastError says why once the batch got to it.
TEST(FileBatch, APutFileThatFailsIsLostAloneInItsTurn) {
  struct Case {
    std::optional<WriteStep> step;  // none: b's folder is missing
    int error;
  };
  for (const Case& c : {Case{WriteStep::Write, ENOSPC}, Case{WriteStep::Sync, 0},
                        Case{WriteStep::Rename, 0}, Case{std::nullopt, ENOENT}}) {
    SCOPED_TRACE(c.step ? static_cast<int>(*c.step) : -1);
    test::TempDir dir;
    dir.write("b.jpg", "old b");
    const std::string b = c.step ? dir.file("b.jpg") : dir.file("gone/b.jpg");
    std::vector<size_t> lost, placed;
    {
      FileBatch files(FileBatch::Events{[&](size_t tag) { lost.push_back(tag); },
                                        [&](size_t tag) { placed.push_back(tag); }});
      std::optional<FailingDisk> full;
      if (c.step) full.emplace(*c.step, "/b.jpg");
      size_t tag = 0;
      for (const std::string& path : {dir.file("a.jpg"), b, dir.file("c.jpg")}) {
        std::string bytes = "new " + std::to_string(tag);
        files.put(path, bytes, tag++);
      }
      EXPECT_FALSE(files.commit());
      EXPECT_EQ(files.lastError(), c.error);
    }
    EXPECT_EQ(lost, std::vector<size_t>{1});
    EXPECT_EQ(placed, (std::vector<size_t>{0, 2}));
    EXPECT_EQ(namesIn(dir.path()), (std::set<std::string>{"a.jpg", "b.jpg", "c.jpg"}));
    std::string bytes;
    readFile(dir.file("b.jpg"), bytes);
    EXPECT_EQ(bytes, "old b");
  }
}

// The caller fills the room put() hands back while the batch still writes
// the files before: each file gets its own bytes whole, and they take their
// names in the order put, once synced.
TEST(FileBatch, PutFilesKeepTheirOwnBytesWhileTheRoomIsRefilled) {
  test::TempDir dir;
  constexpr size_t kFiles = 300;
  auto name = [](size_t i) { return "p" + std::to_string(i) + ".txt"; };
  auto content = [](size_t i) { return std::string(5000 + i, static_cast<char>('a' + i % 26)); };
  for (size_t i = 0; i < kFiles; i += 3) dir.write(name(i), "old");
  std::vector<size_t> placed, lost;
  {
    FileBatch files(FileBatch::Events{[&](size_t tag) { lost.push_back(tag); },
                                      [&](size_t tag) { placed.push_back(tag); }});
    std::string room;
    for (size_t i = 0; i < kFiles; ++i) {
      room.assign(content(i));
      files.put(dir.file(name(i)), room, i);
      room.assign(room.capacity(), '!');  // scribbles over what it was given
      if (i % 7 == 0) files.startSyncs();
      if (i % 50 == 49) files.commitIfDue(std::chrono::hours(1));
    }
    EXPECT_TRUE(files.commit());
  }
  expectAllPlacedWhole(dir, kFiles, name, content, placed, lost);
}

// Where the batch syncs a whole disk for the files written on it, a failed
// disk sync loses every file it stood for: their real names keep what they
// held and no temporary file stays. Files written after it go on as usual.
// A disk sync that takes over a second turns the batch over to syncing
// files one by one, which it then does for good.
TEST(FileBatch, AFailedOrSlowDiskSyncIsTakenForWhatItIs) {
  test::TempDir dir;
  dir.write("a.txt", "old a");
  setUnwrittenBytes([] { return 0; });  // nothing else waits to be written
  std::atomic<int> asked = 0;
  std::atomic<bool> failing = true, slow = false;
  setWriteFault([&](WriteStep step, const std::string&) {
    if (step != WriteStep::SyncDisk) return 0;
    ++asked;
    if (slow) std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    return failing ? EIO : 0;
  });
  std::vector<size_t> lost, placed;
  {
    FileBatch files(FileBatch::Events{[&](size_t tag) { lost.push_back(tag); },
                                      [&](size_t tag) { placed.push_back(tag); }});
    std::string bytes = "new a";
    files.put(dir.file("a.txt"), bytes, 0);
    ASSERT_TRUE(files.write(dir.file("b.txt"), "new b", 1));
    const bool committed = files.commit();
    if (asked == 0) {
      setWriteFault({});
      setUnwrittenBytes({});
      GTEST_SKIP() << "this system syncs each file by itself";
    }
    EXPECT_FALSE(committed);
    EXPECT_EQ(files.lastError(), EIO);
    EXPECT_EQ(lost, (std::vector<size_t>{0, 1}));
    EXPECT_EQ(namesIn(dir.path()), (std::set<std::string>{"a.txt"}));

    failing = false;
    slow = true;
    ASSERT_TRUE(files.write(dir.file("c.txt"), "new c", 2));
    EXPECT_TRUE(files.commit());
    const int before = asked;
    for (size_t tag = 3; tag < 40; ++tag) {
      bytes = "new " + std::to_string(tag);
      files.put(dir.file(std::to_string(tag) + ".txt"), bytes, tag);
    }
    EXPECT_TRUE(files.commit());
    EXPECT_EQ(asked, before);
  }
  setWriteFault({});
  setUnwrittenBytes({});
  std::vector<size_t> after(38);
  for (size_t i = 0; i < after.size(); ++i) after[i] = i + 2;
  EXPECT_EQ(placed, after);
  std::string a;
  readFile(dir.file("a.txt"), a);
  EXPECT_EQ(a, "old a");
  EXPECT_EQ(namesIn(dir.path()).size(), 39u);
  std::string last;
  readFile(dir.file("39.txt"), last);
  EXPECT_EQ(last, "new 39");
}

// While much else waits to be written, or the system does not say how much,
// no disk sync is asked for: each file is synced by itself, made once, and
// they still take their names in order, whole, with no temporary left.
TEST(FileBatch, FilesAreSyncedOneByOneWhileMuchElseWaitsToBeWritten) {
  for (const int64_t unwritten : {int64_t{1} << 30, int64_t{-1}}) {
    SCOPED_TRACE(unwritten);
    test::TempDir dir;
    std::atomic<int> diskSyncs = 0;
    setWriteFault([&](WriteStep step, const std::string&) {
      if (step == WriteStep::SyncDisk) ++diskSyncs;
      return 0;
    });
    setUnwrittenBytes([=] { return unwritten; });
    constexpr size_t kFiles = 60;
    auto name = [](size_t i) { return "f" + std::to_string(i) + ".txt"; };
    auto content = [](size_t i) { return std::string(3000 + i, static_cast<char>('a' + i % 26)); };
    for (size_t i = 0; i < kFiles; i += 4) dir.write(name(i), "old");
    std::vector<size_t> placed, lost;
    {
      FileBatch files(FileBatch::Events{[&](size_t tag) { lost.push_back(tag); },
                                        [&](size_t tag) { placed.push_back(tag); }});
      std::string room;
      for (size_t i = 0; i < kFiles; ++i) {
        if (i % 2 == 0) {
          room = content(i);
          files.put(dir.file(name(i)), room, i);
        } else {
          ASSERT_TRUE(files.write(dir.file(name(i)), content(i), i));
        }
        if (i == 30) files.commitIfDue(std::chrono::milliseconds(0));
      }
      EXPECT_TRUE(files.commit());
    }
    setWriteFault({});
    setUnwrittenBytes({});
    EXPECT_EQ(diskSyncs, 0);
    expectAllPlacedWhole(dir, kFiles, name, content, placed, lost);
  }
}

// A disk sync stands for the files' own syncs only on file systems known to
// store the files when synced whole (not on a FUSE disk or a network share,
// nor here on tmpfs): elsewhere each file is synced by itself.
TEST(FileBatch, OnlyKnownFileSystemsAreSyncedWhole) {
  struct statfs shm {};
  if (::statfs("/dev/shm", &shm) != 0 || shm.f_type != 0x01021994)
    GTEST_SKIP() << "no tmpfs at /dev/shm";
  const fs::path dir =
      fs::path("/dev/shm") /
      ("qlx-test-" + std::to_string(::getpid()) + "-" +
       std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
  std::error_code ec;
  if (!fs::create_directory(dir, ec)) GTEST_SKIP() << "/dev/shm takes no folder";
  std::atomic<int> diskSyncs = 0;
  setWriteFault([&](WriteStep step, const std::string&) {
    if (step == WriteStep::SyncDisk) ++diskSyncs;
    return 0;
  });
  setUnwrittenBytes([] { return 0; });
  std::vector<size_t> placed;
  {
    FileBatch files(FileBatch::Events{{}, [&](size_t tag) { placed.push_back(tag); }});
    std::string bytes = "put";
    files.put((dir / "a.txt").string(), bytes, 0);
    ASSERT_TRUE(files.write((dir / "b.txt").string(), "written", 1));
    EXPECT_TRUE(files.commit());
  }
  setWriteFault({});
  setUnwrittenBytes({});
  EXPECT_EQ(diskSyncs, 0);
  EXPECT_EQ(placed, (std::vector<size_t>{0, 1}));
  std::string a, b;
  EXPECT_TRUE(readFile((dir / "a.txt").string(), a));
  EXPECT_TRUE(readFile((dir / "b.txt").string(), b));
  EXPECT_EQ(a + "|" + b, "put|written");
  fs::remove_all(dir, ec);
}

// A name that cannot be written as GBK and read back the same would stand
// for another one ("?123"): it is kept apart, shown with \x escapes, never
// listed as a name to reach a file by.
TEST(ListSubfolders, NamesThatAreNotTextAreKeptApart) {
  test::TempDir dir;
  for (const char* n : {"\xff"
                        "123",
                        "?123", "9", "caf\xc3\xa9", "\xF0\x9F\x98\x80", "ab\xe4"})
    std::filesystem::create_directory(dir.path() / n);
  std::vector<std::string> unwritable = {"stale"};
  EXPECT_EQ(listSubfolders(dir.str(), &unwritable),
            (std::vector<std::string>{"9", "?123", G("caf\xc3\xa9")}));
  EXPECT_EQ(unwritable, (std::vector<std::string>{"ab\\xE4", "\\xFF123", "\\xF0\\x9F\\x98\\x80"}));
  EXPECT_EQ(listSubfolders(dir.str()).size(), 3u);

  dir.write(
      "\xff"
      "file",
      "x");
  dir.write("?file", "y");
  const FolderEntries e = listFolder(dir.str());
  EXPECT_EQ(e.folders, (std::vector<std::string>{"9", "?123", G("caf\xc3\xa9")}));
  EXPECT_EQ(e.files, (std::vector<std::string>{"?file"}));
  ASSERT_EQ(e.unwritable.size(), 4u);
  EXPECT_EQ(e.unwritable[1].shown, "\\xFF123");
  EXPECT_EQ(e.unwritable[1].reads, "?123");
  EXPECT_EQ(e.unwritable[2].shown, "\\xFFfile");
  EXPECT_EQ(e.unwritable[2].reads, "?file");
}

// Only regular files are read. A pipe, a file too large or without read
// permission is there but cannot be read; a missing name or a folder has no
// file. A pipe is never waited on: taken for an empty file it would read as
// "nothing".
TEST(ReadFile, OnlyRegularFilesAreReadAndAPipeIsNeverWaitedOn) {
  test::TempDir dir;
  dir.write("page.txt", "content");
  dir.write("big.txt", std::string(100, 'x'));
  dir.write("locked.txt", "secret");
  std::filesystem::create_directory(dir.path() / "folder");
  ASSERT_TRUE(test::makePipe(dir.path() / "pipe"));
  std::filesystem::permissions(dir.path() / "locked.txt", std::filesystem::perms::none);
  const bool root = ::geteuid() == 0;  // reads every file whatever its permissions
  test::PipeWriter writer({dir.path() / "pipe"});
  const struct {
    const char* name;
    int64_t max;
    bool read, absent;
    const char* content;
  } cases[] = {
      {"page.txt", INT64_MAX, true, false, "content"},
      {"big.txt", 99, false, false, ""},
      {"pipe", INT64_MAX, false, false, ""},
      {"folder", INT64_MAX, false, true, ""},
      {"missing.txt", INT64_MAX, false, true, ""},
      {"missing/page.txt", INT64_MAX, false, true, ""},
      {"page.txt/x", INT64_MAX, false, true, ""},
      {"locked.txt", INT64_MAX, root, false, root ? "secret" : ""},
  };
  for (const auto& c : cases) {
    std::string out = "old";
    bool absent = !c.absent;
    EXPECT_EQ(readFile(dir.file(c.name), out, c.max, &absent), c.read) << c.name;
    EXPECT_EQ(absent, c.absent) << c.name;
    EXPECT_EQ(out, c.content) << c.name;
  }
  std::string head;
  EXPECT_TRUE(readFileHead(dir.file("page.txt"), head, 4));
  EXPECT_EQ(head, "cont");
  EXPECT_FALSE(readFileHead(dir.file("pipe"), head, 4));
  // A restore copies from a file the user picked: a pipe is refused.
  EXPECT_FALSE(copyFileSynced(dir.file("pipe"), dir.file("copy")));
  EXPECT_TRUE(copyFileSynced(dir.file("page.txt"), dir.file("copy")));
  EXPECT_TRUE(readFile(dir.file("copy"), head));
  EXPECT_EQ(head, "content");
}

// One buffer read into file after file, as a loop over pages does: each
// read gives exactly that file's bytes, whatever the buffer held before,
// larger or smaller. A file that says it is empty but is not (as the
// system's own files under /proc do) is still read to its end.
TEST(ReadFile, OneBufferTakesFileAfterFileWhole) {
  test::TempDir dir;
  std::string large(300 * 1024, 'a');
  for (size_t i = 0; i < large.size(); i += 997) large[i] = static_cast<char>('0' + i % 10);
  const std::string chunk(64 * 1024, 'c');
  dir.write("large", large);
  dir.write("small", "tiny");
  dir.write("empty", "");
  dir.write("chunk", chunk);
  dir.write("limit", std::string(1000, 'l'));
  const struct {
    const char* name;
    int64_t max;
    bool read;
    std::string content;
  } cases[] = {
      {"large", INT64_MAX, true, large},
      {"small", INT64_MAX, true, "tiny"},
      {"chunk", INT64_MAX, true, chunk},
      {"empty", INT64_MAX, true, ""},
      {"large", INT64_MAX, true, large},
      {"limit", 1000, true, std::string(1000, 'l')},
      {"limit", 999, false, ""},
      {"small", 4, true, "tiny"},
      {"large", 300 * 1024 - 1, false, ""},
      {"chunk", INT64_MAX, true, chunk},
  };
  std::string out;
  for (const auto& c : cases) {
    EXPECT_EQ(readFile(dir.file(c.name), out, c.max), c.read) << c.name << " " << c.max;
    EXPECT_TRUE(out == c.content) << c.name << " " << c.max << ": " << out.size() << " bytes";
  }
  ASSERT_TRUE(std::filesystem::exists("/proc/self/status"));
  ASSERT_TRUE(readFile("/proc/self/status", out));
  EXPECT_NE(out.find("Pid:"), std::string::npos);
  EXPECT_TRUE(out.ends_with('\n'));
}

// Many files stamped at once, on several threads for a long list: every
// name gets what one look at it alone gives, in its own place. The files
// have sizes of their own, so an answer put in another name's place shows.
TEST(FolderStamps, ManyAtOnceGiveWhatOneByOneGives) {
  test::TempDir dir;
  constexpr int kFiles = 300;
  std::vector<std::string> names;
  for (int k = 0; k < kFiles; ++k) {
    names.push_back(std::to_string(k) + "/" + std::to_string(k) + ".info.txt");
    std::filesystem::create_directory(dir.path() / std::to_string(k));
    dir.write(names.back(), std::string(static_cast<size_t>(k), 'x'));
  }
  dir.write("中文/页.txt", "named in GBK");
  names.push_back(G("中文/页.txt"));
  std::filesystem::create_directory(dir.path() / "folder");
  ASSERT_TRUE(test::makePipe(dir.path() / "pipe"));
  std::filesystem::create_symlink(dir.path() / "7" / "7.info.txt", dir.path() / "link");
  for (const char* other : {"missing.txt", "folder", "pipe", "link", "1/1.info.txt/x"})
    names.emplace_back(other);

  const FolderStamps stamps(dir.str());
  const FolderStamps nowhere(dir.file("missing"));
  for (const size_t count : {size_t{0}, size_t{7}, size_t{9999}}) {
    // Every name many times over, spread so that no two neighbours repeat.
    std::vector<std::string> list;
    for (size_t i = 0; i < count; ++i) list.push_back(names[(i * 7919) % names.size()]);
    const auto nameOf = [&list](size_t i, std::string& out) { out = list[i]; };
    const std::vector<std::optional<FileStamp>> many = stamps.stampMany(count, nameOf);
    ASSERT_EQ(many.size(), count);
    for (size_t i = 0; i < count; ++i) ASSERT_EQ(many[i], stamps.stamp(list[i])) << list[i];
    for (const std::optional<FileStamp>& s : nowhere.stampMany(count, nameOf))
      ASSERT_FALSE(s.has_value());
  }
  // What the table above rests on: the kinds of files answer as they should.
  EXPECT_EQ(stamps.stamp(names[5])->size, 5);
  EXPECT_EQ(stamps.stamp("link"), stamps.stamp(names[7]));
  for (const char* none : {"missing.txt", "folder", "pipe", "1/1.info.txt/x"})
    EXPECT_FALSE(stamps.stamp(none).has_value()) << none;
  EXPECT_EQ(stamps.stamp(G("中文/页.txt"))->size, 12);
}

}  // namespace
}  // namespace qlx
