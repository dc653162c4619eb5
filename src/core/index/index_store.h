#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "index/record.h"

struct sqlite3;
struct sqlite3_context;
struct sqlite3_stmt;
struct sqlite3_value;

namespace qlx {

// One record as the file holds it, for a walk that copies what it needs:
// the texts are views into the store's reading and hold only during the
// call that is given the view.
struct RecordView {
  int32_t seq = 0;
  bool gone = false;
  DateTime updated;
  // The text fields at their number - 1; those of 序号, 是否失效 and
  // 更新日期 stay empty.
  std::array<std::string_view, field::kCount> texts{};
};

// Locked: another program holds the file locked for longer than the store
// waits; the file itself may be sound.
enum class IndexFileState { Ok, Missing, NotAnIndex, Locked };

// Why the store could not open its file or write to it.
enum class StoreFault { None, NotAnIndex, Locked, Other };

// Paths are GBK texts like every path the program holds.
//
// The index file: one table of records numbered from 1, nineteen fields.
//
// The file is a SQLite database in rollback-journal mode. Writes are batched
// in a transaction that commit() (or close()) ends, so a crash or kill leaves
// the file as of its last commit. A long operation that processes window
// events between items commits first when its transaction is older than a
// fraction of a second, and any handler that runs meanwhile and opens the
// index settles the running operation's writes first (see op::settleIndex).
// A batch is committed between records, never in the middle of one: the
// fields written to one record in a row are saved together or not at all.
//
// When another program holds the file locked, the store waits for it up to
// its lock wait, when opening and when committing, before it gives up.
//
// A write that fails (a full disk, a lock that stays, a read-only file)
// takes the whole open batch back: the file stays as of the last commit. The
// store then refuses every further write, and lostRecords() names the
// records whose changes are not in the file.
class IndexStore {
 public:
  static constexpr std::chrono::milliseconds kDefaultLockWait{5000};

  IndexStore();
  ~IndexStore();
  IndexStore(const IndexStore&) = delete;
  IndexStore& operator=(const IndexStore&) = delete;

  // Creates a new, empty index file; refuses when anything exists at path.
  static bool create(const std::string& path, std::string* error = nullptr);
  // Whether path holds an index this program can use, without changing it.
  static IndexFileState check(const std::string& path,
                              std::chrono::milliseconds lockWait = kDefaultLockWait);

  // How long to wait for another program's lock, from now on.
  void setLockWait(std::chrono::milliseconds wait);

  // Opens an existing index (never creates one). On failure the store stays
  // closed, behaves as an empty table and error() and fault() say why.
  bool open(const std::string& path);
  // open(), reading every record in record order on the way: the walk that
  // numbers the records reads them too, so the file is read once. False as
  // open() is; fn may have seen some records then. fn may take the record's
  // texts: each record is read into it afresh.
  bool openReadingAll(const std::string& path, const std::function<void(IndexRecord&)>& fn);
  // openReadingAll with each record seen in place: no record is built.
  bool openViewingAll(const std::string& path, const std::function<void(const RecordView&)>& fn);
  bool isOpen() const { return db_ != nullptr; }
  // Whether the file could only be opened for reading (its permissions, a
  // read-only file system): every write would fail.
  bool readOnly() const;
  // readOnly() of the index at path, asked without numbering its records;
  // nullopt when it does not open as an index.
  static std::optional<bool> opensReadOnly(const std::string& path,
                                           std::chrono::milliseconds lockWait);
  void close();
  void closeAll() { close(); }

  int recordCount() const { return static_cast<int>(rowids_.size()); }
  // Clamps n to 1..N; on an empty table there is no current record.
  void goTo(int n);
  void goToFirst() { goTo(1); }
  int current() const { return current_; }

  // Fields of the current record; the empty value of the type when there is none.
  FieldValue readField(int fieldNo);
  std::string readText(int fieldNo);
  FieldValue readFieldByName(std::string_view utf8Name);
  const IndexRecord& currentRecord();
  // Records first .. first + count - 1 (those of them that exist), each as
  // currentRecord gives it, read with one statement: a walk over many
  // records reads the file once per run of them, not once per record.
  void readRecords(int first, int count, std::vector<IndexRecord>& out);

  void writeField(int fieldNo, const FieldValue& value);
  // Several fields of the current record in one statement, each as
  // writeField writes it (a value of another type than its field is left
  // out; of a field given twice the last value is written).
  struct FieldWrite {
    int fieldNo = 0;
    const FieldValue* value = nullptr;
  };
  void writeFields(const std::vector<FieldWrite>& writes);
  void addRecord(int32_t seq, const std::string& code);
  // Appends a record with all its fields in one step (tools and tests that
  // make large indexes).
  void addFullRecord(const IndexRecord& record);
  void clear();

  // Tests records from the current one to N; makes the first that satisfies
  // pred current and returns true, else leaves the current record alone.
  bool findFrom(const std::function<bool(IndexStore&)>& pred);

  // Every record in record order, read in one pass. False when the walk was
  // cut short (another program locked the file meanwhile).
  bool forEachRecord(const std::function<void(const IndexRecord&)>& fn);
  // forEachRecord with each record seen in place: no record is built.
  bool forEachRecordView(const std::function<void(const RecordView&)>& fn);

  // 序号 and 编码 of every record in record order: the light walk that
  // building uses to know which numbers and folders are taken.
  bool forEachKey(const std::function<void(int32_t seq, const std::string& code)>& fn);

  // Ends the open write transaction, if any. A commit that another
  // program's lock holds up is tried again for a while; if it still fails,
  // the batch is taken back. False when the batch is not in the file.
  bool commit();
  // Commits when the open transaction began at least age ago.
  void commitIfOlderThan(std::chrono::milliseconds age);
  // Takes back the writes since the last commit.
  void rollback();

  // From now until close(), every write goes into one transaction that only
  // an explicit commit() ends: the batch is in the file whole or not at all,
  // and other connections read the file as it was before it.
  void holdWrites();
  bool holdsWrites() const { return held_; }

  // A write failed: the batch was taken back and further writes are refused.
  bool failed() const { return failed_; }
  // The records whose changes were taken back or refused, in record order.
  std::vector<int> lostRecords() const;

  // The first storage error since open(), empty when there was none.
  const std::string& error() const { return error_; }
  StoreFault fault() const { return fault_; }

  // Lets the file grow to at most `pages` pages (never below its size now):
  // a write that needs more fails as on a full disk. Tests make full disks
  // with it.
  void capPages(int pages);
  int pageCount();

 private:
  bool exec(const char* sql);
  void fail(const std::string& what, int rc = 0);
  // Starts a batch if none is open; false when the write may not go on.
  bool beginWrite(int record);
  void afterWrite(int record);
  // A statement of the batch failed: the whole batch goes.
  void abandonBatch(int rc);
  bool loadRowids();
  // open() up to the numbering of the records.
  bool openFile(const std::string& path);
  // An open that failed after openFile: the store stays closed, error() and
  // fault() keep why.
  bool refuseOpen();
  // Every record in record order; with number the walk also numbers them.
  bool walkRecords(const std::function<void(IndexRecord&)>& fn, bool number);
  // Every row of the table in record order, from the rowid on.
  bool walkRows(const std::function<void(sqlite3_stmt*)>& fn, bool number);
  // Every record seen in place, in record order.
  bool walkViews(const std::function<void(const RecordView&)>& fn, bool number);
  struct ViewWalk;
  // walkViews from the table's pages, read straight from the file; false
  // when it stopped short. rc: SQLite's answer when the file could not be
  // read at all (another program's lock).
  bool viewPages(ViewWalk& walk, int& rc);
  // walkViews through SQLite, passing over the records the walk has seen.
  bool viewThroughSqlite(ViewWalk& walk, bool smallCache);
  static void viewRowFunction(sqlite3_context* context, int argc, sqlite3_value** argv);
  // Runs a bound INSERT and takes the new record into the numbering.
  void finishInsert(sqlite3_stmt* st);
  sqlite3_stmt* prepared(size_t slot, const std::string& sql);
  void loadCurrent();

  sqlite3* db_ = nullptr;
  std::string table_;
  std::chrono::milliseconds lockWait_ = kDefaultLockWait;
  std::vector<int64_t> rowids_;  // rowid of record k at k-1
  int current_ = 0;              // 0 when there is no current record
  IndexRecord cache_;
  bool cacheValid_ = false;
  bool inTransaction_ = false;
  bool held_ = false;
  bool failed_ = false;
  int pendingWrites_ = 0;
  int lastRecord_ = 0;        // the record the latest write went to
  std::vector<int> touched_;  // records written in the open batch
  std::vector<int> lost_;     // records whose writes are not in the file
  std::chrono::steady_clock::time_point transactionStart_;
  std::vector<sqlite3_stmt*> statements_;
  // Statements that update a set of fields, by the set's bits (field n is
  // bit n - 1).
  std::vector<std::pair<uint32_t, sqlite3_stmt*>> updates_;
  ViewWalk* viewWalk_ = nullptr;  // the walkViews under way
  std::string error_;
  StoreFault fault_ = StoreFault::None;
};

}  // namespace qlx
