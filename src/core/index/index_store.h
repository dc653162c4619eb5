#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "index/record.h"

struct sqlite3;
struct sqlite3_stmt;

namespace qlx {

enum class IndexFileState { Ok, Missing, NotAnIndex };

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
class IndexStore {
 public:
  IndexStore();
  ~IndexStore();
  IndexStore(const IndexStore&) = delete;
  IndexStore& operator=(const IndexStore&) = delete;

  // Creates a new, empty index file; refuses when anything exists at path.
  static bool create(const std::string& path, std::string* error = nullptr);
  // Whether path holds an index this program can use, without changing it.
  static IndexFileState check(const std::string& path);

  // Opens an existing index (never creates one). On failure the store stays
  // closed, behaves as an empty table and error() says why.
  bool open(const std::string& path);
  bool isOpen() const { return db_ != nullptr; }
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

  void writeField(int fieldNo, const FieldValue& value);
  void addRecord(int32_t seq, const std::string& code);
  // Appends a record with all its fields in one step (tools and tests that
  // make large indexes).
  void addFullRecord(const IndexRecord& record);
  void clear();

  // Tests records from the current one to N; makes the first that satisfies
  // pred current and returns true, else leaves the current record alone.
  bool findFrom(const std::function<bool(IndexStore&)>& pred);

  // Every record in record order, read in one pass.
  void forEachRecord(const std::function<void(const IndexRecord&)>& fn);

  // 序号 and 编码 of every record in record order: the light walk that
  // building uses to know which numbers and folders are taken.
  void forEachKey(const std::function<void(int32_t seq, const std::string& code)>& fn);

  // Ends the open write transaction, if any.
  void commit();
  // Commits when the open transaction began at least age ago.
  void commitIfOlderThan(std::chrono::milliseconds age);

  // The first storage error since open(), empty when there was none.
  const std::string& error() const { return error_; }

 private:
  bool exec(const char* sql);
  void fail(const std::string& what);
  void beginWrite();
  void afterWrite();
  // Runs a bound INSERT and takes the new record into the numbering.
  void finishInsert(sqlite3_stmt* st);
  sqlite3_stmt* prepared(size_t slot, const std::string& sql);
  void loadCurrent();

  sqlite3* db_ = nullptr;
  std::string table_;
  std::vector<int64_t> rowids_;  // rowid of record k at k-1
  int current_ = 0;              // 0 when there is no current record
  IndexRecord cache_;
  bool cacheValid_ = false;
  bool inTransaction_ = false;
  int pendingWrites_ = 0;
  std::chrono::steady_clock::time_point transactionStart_;
  std::vector<sqlite3_stmt*> statements_;
  std::string error_;
};

}  // namespace qlx
