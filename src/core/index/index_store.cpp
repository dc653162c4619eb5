#include "index/index_store.h"

#include "index/table_pages.h"
#include "platform/files.h"

#include <sqlite3.h>

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <optional>
#include <span>
#include <string>
#include <filesystem>
#include <system_error>

namespace qlx {
namespace {

constexpr const char* kTable = "records";
// The function through which a walk sees each record (walkViews).
constexpr const char* kViewRowFunction = "qlx_view_row";
// Pages SQLite keeps in memory while walkViews reads the file.
constexpr int kWalkCachePages = 16;
constexpr int kMaxPendingWrites = 20000;
constexpr int kBatchMemory = 64 << 20;
constexpr auto kMaxTransactionAge = std::chrono::seconds(2);
// A commit that another program's lock holds up is tried this many times,
// each waiting up to the lock wait.
constexpr int kCommitAttempts = 2;

bool isLockCode(int rc) {
  const int primary = rc & 0xff;
  return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
}

// Statement slots.
enum : size_t {
  kSelectRow = 0,
  kInsert = 1,
  kInsertFull = 2,
  kSelectRange = 3,
  kSlotCount,
};

std::string sqlName(std::string_view name) {
  std::string s = "\"";
  s += name;
  s += "\"";
  return s;
}

std::string columnList() {
  std::string s;
  for (const auto name : fieldNamesUtf8()) {
    if (!s.empty()) s += ", ";
    s += sqlName(name);
  }
  return s;
}

std::string blobText(sqlite3_stmt* st, int col) {
  const void* p = sqlite3_column_blob(st, col);
  const int n = sqlite3_column_bytes(st, col);
  if (!p || n <= 0) return {};
  return std::string(static_cast<const char*>(p), static_cast<size_t>(n));
}

// The number a pragma stands at; nullopt when it cannot be read.
std::optional<int> pragmaNumber(sqlite3* db, const char* name) {
  sqlite3_stmt* st = nullptr;
  const std::string sql = std::string("PRAGMA ") + name;
  std::optional<int> value;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK &&
      sqlite3_step(st) == SQLITE_ROW)
    value = sqlite3_column_int(st, 0);
  sqlite3_finalize(st);
  return value;
}

// Sets a pragma that only tunes the connection: a failure changes nothing.
void setPragma(sqlite3* db, const char* name, int value) {
  const std::string sql = std::string("PRAGMA ") + name + "=" + std::to_string(value);
  sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
}

// A value's bytes, as sqlite3_column_blob would give its column's.
std::string_view valueBytes(sqlite3_value* v) {
  const void* p = sqlite3_value_blob(v);
  const int n = sqlite3_value_bytes(v);
  if (!p || n <= 0) return {};
  return {static_cast<const char*>(p), static_cast<size_t>(n)};
}

// A date as formatDate writes it, read without the general scan; false for
// any other shape.
bool parseWrittenDate(std::string_view s, DateTime& dt) {
  static constexpr std::string_view kShape = "0000-00-00 00:00:00";
  if (s.size() != kShape.size()) return false;
  for (size_t i = 0; i < s.size(); ++i) {
    const bool digit = s[i] >= '0' && s[i] <= '9';
    if (kShape[i] == '0' ? !digit : s[i] != kShape[i]) return false;
  }
  auto number = [&s](size_t at, size_t digits) {
    int v = 0;
    for (size_t i = at; i < at + digits; ++i) v = v * 10 + (s[i] - '0');
    return v;
  };
  dt.year = number(0, 4);
  dt.month = number(5, 2);
  dt.day = number(8, 2);
  dt.hour = number(11, 2);
  dt.minute = number(14, 2);
  dt.second = number(17, 2);
  return true;
}

// The date a value that is not NULL holds.
DateTime parseDate(std::string_view view) {
  DateTime dt;
  if (parseWrittenDate(view, dt)) return dt;
  const std::string s(view);
  if (std::sscanf(s.c_str(), "%d-%d-%d %d:%d:%d", &dt.year, &dt.month, &dt.day, &dt.hour,
                  &dt.minute, &dt.second) < 3)
    return DateTime{};
  return dt;
}

DateTime parseDate(sqlite3_value* v) {
  return sqlite3_value_type(v) == SQLITE_NULL ? DateTime{} : parseDate(valueBytes(v));
}

DateTime parseDate(sqlite3_stmt* st, int col) { return parseDate(sqlite3_column_value(st, col)); }

std::string formatDate(const DateTime& dt) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", dt.year, dt.month, dt.day,
                dt.hour, dt.minute, dt.second);
  return buf;
}

void readRow(sqlite3_stmt* st, int first, IndexRecord& r) {
  r.seq = static_cast<int32_t>(sqlite3_column_int64(st, first));
  r.code = blobText(st, first + 1);
  r.name = blobText(st, first + 2);
  r.author = blobText(st, first + 3);
  r.imageUrl = blobText(st, first + 4);
  r.gone = sqlite3_column_int64(st, first + 5) != 0;
  for (int i = 0; i < field::kDescCount; ++i)
    r.desc[static_cast<size_t>(i)] = blobText(st, first + 6 + i);
  r.mainType = blobText(st, first + 14);
  for (int i = 0; i < 3; ++i) r.tags[static_cast<size_t>(i)] = blobText(st, first + 15 + i);
  r.updated = parseDate(st, first + 18);
}

// The fields of a record from their values in field order.
void viewRow(sqlite3_value** values, RecordView& r) {
  r.seq = static_cast<int32_t>(sqlite3_value_int64(values[field::kSeq - 1]));
  for (int f = 1; f <= field::kCount; ++f) {
    if (f == field::kSeq || f == field::kGone || f == field::kUpdated) continue;
    r.texts[static_cast<size_t>(f - 1)] = valueBytes(values[f - 1]);
  }
  r.gone = sqlite3_value_int64(values[field::kGone - 1]) != 0;
  r.updated = parseDate(values[field::kUpdated - 1]);
}

// viewRow from the values as the file stores them; false for a record
// holding a value of another kind than the store writes (a number in a
// text field, a text in a number field), which SQLite converts.
bool viewStored(std::span<const StoredValue> values, RecordView& r) {
  const StoredValue& seq = values[field::kSeq - 1];
  const StoredValue& gone = values[field::kGone - 1];
  const StoredValue& updated = values[field::kUpdated - 1];
  if (!(seq.isNull() || seq.isInteger()) || !(gone.isNull() || gone.isInteger()) ||
      !(updated.isNull() || updated.isBytes()))
    return false;
  r.seq = static_cast<int32_t>(seq.integer());
  for (int f = 1; f <= field::kCount; ++f) {
    if (f == field::kSeq || f == field::kGone || f == field::kUpdated) continue;
    const StoredValue& v = values[static_cast<size_t>(f - 1)];
    if (!v.isNull() && !v.isBytes()) return false;
    r.texts[static_cast<size_t>(f - 1)] = v.bytes;
  }
  r.gone = gone.integer() != 0;
  r.updated = updated.isNull() ? DateTime{} : parseDate(updated.bytes);
  return true;
}

// The name of the table whose columns are exactly the nineteen fields into
// table ("" when there is none). The result code tells a file another
// program keeps locked (SQLITE_BUSY) from one that is no index.
int findRecordTable(sqlite3* db, std::string& table) {
  table.clear();
  sqlite3_stmt* st = nullptr;
  std::vector<std::string> tables;
  int rc =
      sqlite3_prepare_v2(db, "SELECT name FROM sqlite_master WHERE type='table'", -1, &st, nullptr);
  if (rc != SQLITE_OK) return rc;
  while ((rc = sqlite3_step(st)) == SQLITE_ROW) tables.push_back(blobText(st, 0));
  sqlite3_finalize(st);
  if (rc != SQLITE_DONE) return rc;
  for (const auto& t : tables) {
    const std::string sql = "PRAGMA table_info(" + sqlName(t) + ")";
    rc = sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr);
    if (isLockCode(rc)) return rc;
    if (rc != SQLITE_OK) continue;
    std::vector<std::string> cols;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) cols.push_back(blobText(st, 1));
    sqlite3_finalize(st);
    if (isLockCode(rc)) return rc;
    if (cols.size() != field::kCount) continue;
    bool same = true;
    for (size_t i = 0; i < cols.size(); ++i) same = same && cols[i] == fieldNamesUtf8()[i];
    if (same) {
      table = t;
      return SQLITE_OK;
    }
  }
  return SQLITE_OK;
}

int waitMs(std::chrono::milliseconds wait) {
  return static_cast<int>(std::min<std::chrono::milliseconds::rep>(wait.count(), INT32_MAX));
}

bool hasSqliteHeader(const std::string& path) {
  // Only a regular file: a pipe put in the index's place is refused before
  // anything waits on it.
  const int fd = openRegularFile(std::filesystem::path(path));
  if (fd < 0) return false;
  char head[16] = {};
  ssize_t n;
  do n = ::read(fd, head, sizeof head);
  while (n < 0 && errno == EINTR);
  ::close(fd);
  return n == sizeof head &&
         std::string_view(head, 16) == std::string_view("SQLite format 3\0", 16);
}

}  // namespace

IndexStore::IndexStore() : statements_(kSlotCount, nullptr) {}

IndexStore::~IndexStore() { close(); }

bool IndexStore::create(const std::string& gbkPath, std::string* error) {
  const std::string path = nativePath(gbkPath).string();
  std::error_code ec;
  if (std::filesystem::exists(std::filesystem::path(path), ec) || ec) {
    if (error) *error = "a file already exists at " + path;
    return false;
  }
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
      SQLITE_OK) {
    if (error) *error = db ? sqlite3_errmsg(db) : "cannot create " + path;
    sqlite3_close(db);
    return false;
  }
  std::string sql = "PRAGMA journal_mode=DELETE; CREATE TABLE " + sqlName(kTable) + " (";
  for (int f = 1; f <= field::kCount; ++f) {
    if (f > 1) sql += ", ";
    sql += sqlName(fieldNamesUtf8()[static_cast<size_t>(f - 1)]);
    switch (fieldType(f)) {
      case FieldType::Integer: sql += " INTEGER NOT NULL DEFAULT 0"; break;
      case FieldType::Logical: sql += " INTEGER NOT NULL DEFAULT 0"; break;
      case FieldType::DateTime: sql += " TEXT"; break;
      case FieldType::Text: sql += " BLOB NOT NULL DEFAULT x''"; break;
    }
  }
  sql += ");";
  char* msg = nullptr;
  const bool ok = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &msg) == SQLITE_OK;
  if (!ok && error) *error = msg ? msg : "cannot create the table";
  sqlite3_free(msg);
  sqlite3_close(db);
  return ok;
}

IndexFileState IndexStore::check(const std::string& gbkPath, std::chrono::milliseconds lockWait) {
  const std::string path = nativePath(gbkPath).string();
  std::error_code ec;
  if (!std::filesystem::is_regular_file(std::filesystem::path(path), ec))
    return std::filesystem::exists(std::filesystem::path(path), ec) ? IndexFileState::NotAnIndex
                                                                    : IndexFileState::Missing;
  // A file that is not a database at all is refused before SQLite sees it,
  // so that nothing is ever written into it.
  if (!hasSqliteHeader(path)) return IndexFileState::NotAnIndex;
  for (const int flags : {SQLITE_OPEN_READONLY, SQLITE_OPEN_READWRITE}) {
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
    std::string table;
    if (rc == SQLITE_OK) {
      // Another program writing the file holds it for a moment: wait for it.
      sqlite3_busy_timeout(db, waitMs(lockWait));
      rc = findRecordTable(db, table);
    }
    const bool journalLeft = sqlite3_extended_errcode(db) == SQLITE_READONLY_ROLLBACK;
    sqlite3_close(db);
    if (isLockCode(rc)) return IndexFileState::Locked;
    if (!table.empty()) return IndexFileState::Ok;
    // A write cut short (a killed program) left its journal beside the file:
    // only a connection that may write can play it back, as any operation's
    // would; the file is then as of its last commit.
    if (!journalLeft) break;
  }
  return IndexFileState::NotAnIndex;
}

bool IndexStore::open(const std::string& gbkPath) {
  if (!openFile(gbkPath)) return false;
  if (!loadRowids()) return refuseOpen();
  current_ = rowids_.empty() ? 0 : 1;
  return true;
}

bool IndexStore::openReadingAll(const std::string& gbkPath,
                                const std::function<void(IndexRecord&)>& fn) {
  if (!openFile(gbkPath)) return false;
  // The walk that reads the records numbers them too: the file is read once.
  if (!walkRecords(fn, true)) return refuseOpen();
  current_ = rowids_.empty() ? 0 : 1;
  cacheValid_ = false;
  return true;
}

bool IndexStore::openViewingAll(const std::string& gbkPath,
                                const std::function<void(const RecordView&)>& fn) {
  if (!openFile(gbkPath)) return false;
  if (!walkViews(fn, true)) return refuseOpen();
  current_ = rowids_.empty() ? 0 : 1;
  cacheValid_ = false;
  return true;
}

std::optional<bool> IndexStore::opensReadOnly(const std::string& gbkPath,
                                              std::chrono::milliseconds lockWait) {
  IndexStore store;
  store.setLockWait(lockWait);
  if (!store.openFile(gbkPath)) return std::nullopt;
  return store.readOnly();
}

bool IndexStore::refuseOpen() {
  sqlite3_close(db_);
  db_ = nullptr;
  rowids_.clear();
  current_ = 0;
  return false;
}

bool IndexStore::openFile(const std::string& gbkPath) {
  const std::string path = nativePath(gbkPath).string();
  close();
  error_.clear();
  fault_ = StoreFault::None;
  auto refuse = [&](std::string why, StoreFault fault) {
    error_ = std::move(why);
    fault_ = fault;
    sqlite3_close(db_);
    db_ = nullptr;
    return false;
  };
  if (!hasSqliteHeader(path)) return refuse("not an index file: " + path, StoreFault::NotAnIndex);
  // One thread at a time uses a store: SQLite need not lock the connection
  // at every call.
  if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) !=
      SQLITE_OK)
    return refuse(db_ ? sqlite3_errmsg(db_) : "cannot open " + path, StoreFault::Other);
  sqlite3_busy_timeout(db_, waitMs(lockWait_));
  sqlite3_create_function_v2(db_, kViewRowFunction, field::kCount + 1,
                             SQLITE_UTF8 | SQLITE_DIRECTONLY, this, &IndexStore::viewRowFunction,
                             nullptr, nullptr, nullptr);
  const int rc = findRecordTable(db_, table_);
  // A file that another program keeps locked is in use, not damaged.
  if (isLockCode(rc)) return refuse(sqlite3_errstr(rc), StoreFault::Locked);
  if (table_.empty()) return refuse("not an index file: " + path, StoreFault::NotAnIndex);
  // Keep the index a single file: a byte copy of it must be a whole backup.
  exec("PRAGMA journal_mode=DELETE");
  // A batch keeps up to 64 MiB of changed pages in memory before it writes
  // them into the file ahead of its commit: each such early write waits for
  // a sync of the journal first, which cost long batches more than their
  // own work. Batches are committed every few seconds anyway.
  if (const std::optional<int> pageSize = pragmaNumber(db_, "page_size"); pageSize && *pageSize > 0)
    setPragma(db_, "cache_spill", std::max(1, kBatchMemory / *pageSize));
  return true;
}

bool IndexStore::loadRowids() {
  rowids_.clear();
  sqlite3_stmt* st = nullptr;
  const std::string sql = "SELECT rowid FROM " + sqlName(table_) + " ORDER BY rowid";
  int rc = sqlite3_prepare_v2(db_, sql.c_str(), -1, &st, nullptr);
  if (rc == SQLITE_OK) {
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) rowids_.push_back(sqlite3_column_int64(st, 0));
  }
  sqlite3_finalize(st);
  if (rc != SQLITE_DONE) {
    fail(sqlite3_errstr(rc), rc);
    return false;
  }
  if (current_ > recordCount()) current_ = recordCount();
  if (current_ == 0 && !rowids_.empty()) current_ = 1;
  cacheValid_ = false;
  return true;
}

void IndexStore::setLockWait(std::chrono::milliseconds wait) {
  lockWait_ = wait;
  if (db_) sqlite3_busy_timeout(db_, waitMs(wait));
}

bool IndexStore::readOnly() const { return db_ && sqlite3_db_readonly(db_, "main") == 1; }

void IndexStore::close() {
  if (!db_) return;
  commit();
  for (auto*& st : statements_) {
    sqlite3_finalize(st);
    st = nullptr;
  }
  for (auto& [fields, st] : updates_) sqlite3_finalize(st);
  updates_.clear();
  sqlite3_close(db_);
  db_ = nullptr;
  rowids_.clear();
  current_ = 0;
  cacheValid_ = false;
  inTransaction_ = false;
  held_ = false;
  failed_ = false;
  lastRecord_ = 0;
  touched_.clear();
  lost_.clear();
}

bool IndexStore::exec(const char* sql) {
  char* msg = nullptr;
  const int rc = sqlite3_exec(db_, sql, nullptr, nullptr, &msg);
  if (rc != SQLITE_OK) fail(msg ? msg : sql, rc);
  sqlite3_free(msg);
  return rc == SQLITE_OK;
}

void IndexStore::fail(const std::string& what, int rc) {
  if (!error_.empty()) return;
  error_ = what;
  fault_ = isLockCode(rc) ? StoreFault::Locked : StoreFault::Other;
}

sqlite3_stmt* IndexStore::prepared(size_t slot, const std::string& sql) {
  if (!statements_[slot]) {
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &statements_[slot], nullptr) != SQLITE_OK) {
      fail(sqlite3_errmsg(db_));
      return nullptr;
    }
  }
  sqlite3_reset(statements_[slot]);
  sqlite3_clear_bindings(statements_[slot]);
  return statements_[slot];
}

void IndexStore::goTo(int n) {
  const int count = recordCount();
  if (count == 0) {
    current_ = 0;
    return;
  }
  if (n < 1) n = 1;
  if (n > count) n = count;
  if (n != current_) cacheValid_ = false;
  current_ = n;
}

void IndexStore::loadCurrent() {
  if (cacheValid_) return;
  cache_ = IndexRecord{};
  if (!db_ || current_ == 0) return;
  sqlite3_stmt* st = prepared(
      kSelectRow, "SELECT " + columnList() + " FROM " + sqlName(table_) + " WHERE rowid=?");
  if (!st) return;
  sqlite3_bind_int64(st, 1, rowids_[static_cast<size_t>(current_ - 1)]);
  if (sqlite3_step(st) == SQLITE_ROW) readRow(st, 0, cache_);
  sqlite3_reset(st);
  cacheValid_ = true;
}

void IndexStore::readRecords(int first, int count, std::vector<IndexRecord>& out) {
  out.clear();
  const int last = std::min(recordCount(), first + std::max(count, 0) - 1);
  first = std::max(first, 1);
  if (!db_ || first > last) return;
  out.resize(static_cast<size_t>(last) - static_cast<size_t>(first) + 1);
  sqlite3_stmt* st =
      prepared(kSelectRange, "SELECT rowid, " + columnList() + " FROM " + sqlName(table_) +
                                 " WHERE rowid BETWEEN ? AND ? ORDER BY rowid");
  if (!st) return;
  const size_t from = static_cast<size_t>(first - 1), to = static_cast<size_t>(last - 1);
  sqlite3_bind_int64(st, 1, rowids_[from]);
  sqlite3_bind_int64(st, 2, rowids_[to]);
  // A record whose row is gone keeps the empty record, as currentRecord
  // gives it; a row another program added meanwhile is none of these.
  size_t at = from;
  while (at <= to && sqlite3_step(st) == SQLITE_ROW) {
    const int64_t id = sqlite3_column_int64(st, 0);
    while (at <= to && rowids_[at] < id) ++at;
    if (at <= to && rowids_[at] == id) readRow(st, 1, out[at - from]);
  }
  sqlite3_reset(st);
}

const IndexRecord& IndexStore::currentRecord() {
  loadCurrent();
  return cache_;
}

FieldValue IndexStore::readField(int fieldNo) {
  if (fieldNo < 1 || fieldNo > field::kCount) return std::string{};
  if (current_ == 0) return emptyValue(fieldNo);
  return currentRecord().get(fieldNo);
}

std::string IndexStore::readText(int fieldNo) { return fieldText(readField(fieldNo)); }

FieldValue IndexStore::readFieldByName(std::string_view utf8Name) {
  const auto& names = fieldNamesUtf8();
  for (size_t i = 0; i < names.size(); ++i)
    if (names[i] == utf8Name) return readField(static_cast<int>(i) + 1);
  return std::string{};
}

bool IndexStore::beginWrite(int record) {
  if (!db_) return false;
  // Long batches are committed now and then, so that a crash loses little;
  // only between records, so that a record's fields are saved together.
  if (inTransaction_ && !held_ && record != lastRecord_ &&
      (pendingWrites_ >= kMaxPendingWrites ||
       std::chrono::steady_clock::now() - transactionStart_ > kMaxTransactionAge))
    commit();
  if (failed_) {
    // After a failure nothing more is written: the record keeps what the
    // file holds.
    if (record > 0) lost_.push_back(record);
    return false;
  }
  if (inTransaction_) return true;
  char* msg = nullptr;
  const int rc = sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, &msg);
  if (rc != SQLITE_OK) {
    fail(msg ? msg : "BEGIN IMMEDIATE", rc);
    sqlite3_free(msg);
    failed_ = true;
    if (record > 0) lost_.push_back(record);
    return false;
  }
  inTransaction_ = true;
  pendingWrites_ = 0;
  touched_.clear();
  transactionStart_ = std::chrono::steady_clock::now();
  return true;
}

void IndexStore::afterWrite(int record) {
  ++pendingWrites_;
  if (record > 0 && (touched_.empty() || touched_.back() != record)) touched_.push_back(record);
  lastRecord_ = record;
}

void IndexStore::abandonBatch(int rc) {
  fail(sqlite3_errmsg(db_), rc);
  failed_ = true;
  rollback();
}

void IndexStore::rollback() {
  if (!db_) return;
  // A failed statement may have taken the transaction back already (a full
  // disk does); then there is nothing left to roll back.
  if (!sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
  inTransaction_ = false;
  lost_.insert(lost_.end(), touched_.begin(), touched_.end());
  touched_.clear();
  lastRecord_ = 0;
  pendingWrites_ = 0;
  // The numbering as the file has it again (records added in the batch are
  // gone, records cleared in it are back).
  loadRowids();
}

void IndexStore::commitIfOlderThan(std::chrono::milliseconds age) {
  if (inTransaction_ && !held_ && std::chrono::steady_clock::now() - transactionStart_ >= age)
    commit();
}

bool IndexStore::commit() {
  if (!inTransaction_ || !db_) return true;
  // A reader in another program keeps the commit waiting; the busy handler
  // waits up to the lock wait, and the commit is tried again after that.
  int rc = SQLITE_OK;
  for (int attempt = 0; attempt < kCommitAttempts; ++attempt) {
    rc = sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
    if (!isLockCode(rc)) break;
  }
  if (rc == SQLITE_OK) {
    inTransaction_ = false;
    touched_.clear();
    lastRecord_ = 0;
    pendingWrites_ = 0;
    return true;
  }
  abandonBatch(rc);
  return false;
}

void IndexStore::holdWrites() {
  held_ = true;
  // The batch stays in memory until it is committed: the file is never
  // locked against readers in the middle of it.
  exec("PRAGMA cache_spill=OFF");
}

std::vector<int> IndexStore::lostRecords() const {
  std::vector<int> out = lost_;
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

void IndexStore::capPages(int pages) {
  const std::string sql = "PRAGMA max_page_count=" + std::to_string(pages);
  exec(sql.c_str());
}

int IndexStore::pageCount() {
  sqlite3_stmt* st = nullptr;
  int pages = 0;
  if (db_ && sqlite3_prepare_v2(db_, "PRAGMA page_count", -1, &st, nullptr) == SQLITE_OK &&
      sqlite3_step(st) == SQLITE_ROW)
    pages = sqlite3_column_int(st, 0);
  sqlite3_finalize(st);
  return pages;
}

namespace {
// A value of another type than its field is not written.
bool fitsField(int fieldNo, const FieldValue& v) {
  switch (fieldType(fieldNo)) {
    case FieldType::Integer: return std::holds_alternative<int32_t>(v);
    case FieldType::Logical: return std::holds_alternative<bool>(v);
    case FieldType::DateTime: return std::holds_alternative<DateTime>(v);
    case FieldType::Text: return std::holds_alternative<std::string>(v);
  }
  return false;
}

// The description pieces hold 256 bytes at the most.
std::string_view fieldBytes(int fieldNo, const std::string& s) {
  std::string_view v(s);
  if (fieldNo >= field::kDesc1 && fieldNo <= field::kDesc8 && v.size() > field::kDescPieceBytes)
    v = v.substr(0, field::kDescPieceBytes);
  return v;
}
}  // namespace

void IndexStore::writeField(int fieldNo, const FieldValue& value) {
  writeFields({{fieldNo, &value}});
}

void IndexStore::writeFields(const std::vector<FieldWrite>& writes) {
  static_assert(field::kCount <= 32, "a set of fields is held in 32 bits");
  if (!db_ || current_ == 0) return;
  std::array<const FieldValue*, field::kCount> values{};
  uint32_t set = 0;
  for (const FieldWrite& w : writes) {
    if (w.fieldNo < 1 || w.fieldNo > field::kCount || !w.value || !fitsField(w.fieldNo, *w.value))
      continue;
    values[static_cast<size_t>(w.fieldNo - 1)] = w.value;
    set |= uint32_t{1} << (w.fieldNo - 1);
  }
  if (set == 0) return;
  const int record = current_;
  if (!beginWrite(record)) return;
  sqlite3_stmt* st = nullptr;
  for (const auto& [fields, prepared] : updates_)
    if (fields == set) st = prepared;
  if (!st) {
    std::string sql = "UPDATE " + sqlName(table_) + " SET ";
    for (int f = 1; f <= field::kCount; ++f) {
      if (!(set >> (f - 1) & 1)) continue;
      if (sql.back() == '?') sql += ", ";
      sql += sqlName(fieldNamesUtf8()[static_cast<size_t>(f - 1)]) + "=?";
    }
    sql += " WHERE rowid=?";
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) {
      fail(sqlite3_errmsg(db_));
      sqlite3_finalize(st);
      touched_.push_back(record);
      abandonBatch(sqlite3_errcode(db_));
      return;
    }
    updates_.emplace_back(set, st);
  }
  int at = 1;
  for (int f = 1; f <= field::kCount; ++f) {
    const FieldValue* value = values[static_cast<size_t>(f - 1)];
    if (!value) continue;
    switch (fieldType(f)) {
      case FieldType::Integer: sqlite3_bind_int64(st, at, std::get<int32_t>(*value)); break;
      case FieldType::Logical: sqlite3_bind_int64(st, at, std::get<bool>(*value) ? 1 : 0); break;
      case FieldType::DateTime: {
        const auto& dt = std::get<DateTime>(*value);
        if (dt.isNull()) sqlite3_bind_null(st, at);
        else sqlite3_bind_text(st, at, formatDate(dt).c_str(), -1, SQLITE_TRANSIENT);
        break;
      }
      case FieldType::Text: {
        const std::string_view s = fieldBytes(f, std::get<std::string>(*value));
        sqlite3_bind_blob(st, at, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
        break;
      }
    }
    ++at;
  }
  sqlite3_bind_int64(st, at, rowids_[static_cast<size_t>(current_ - 1)]);
  const int rc = sqlite3_step(st);
  sqlite3_reset(st);
  sqlite3_clear_bindings(st);
  if (rc != SQLITE_DONE) {
    touched_.push_back(record);
    abandonBatch(rc);
    return;
  }
  if (cacheValid_) {
    for (int f = 1; f <= field::kCount; ++f) {
      const FieldValue* value = values[static_cast<size_t>(f - 1)];
      if (!value) continue;
      if (fieldType(f) == FieldType::Text)
        cache_.set(f, std::string(fieldBytes(f, std::get<std::string>(*value))));
      else cache_.set(f, *value);
    }
  }
  afterWrite(record);
}

void IndexStore::finishInsert(sqlite3_stmt* st) {
  const int record = recordCount() + 1;
  const int rc = sqlite3_step(st);
  sqlite3_reset(st);
  if (rc != SQLITE_DONE) {
    abandonBatch(rc);
    return;
  }
  rowids_.push_back(sqlite3_last_insert_rowid(db_));
  if (current_ == 0) current_ = 1;
  afterWrite(record);
}

void IndexStore::addRecord(int32_t seq, const std::string& code) {
  if (!db_ || !beginWrite(recordCount() + 1)) return;
  sqlite3_stmt* st = prepared(kInsert, "INSERT INTO " + sqlName(table_) + " (" + sqlName("序号") +
                                           ", " + sqlName("编码") + ") VALUES (?, ?)");
  if (!st) {
    abandonBatch(sqlite3_errcode(db_));
    return;
  }
  sqlite3_bind_int64(st, 1, seq);
  sqlite3_bind_blob(st, 2, code.data(), static_cast<int>(code.size()), SQLITE_TRANSIENT);
  finishInsert(st);
}

void IndexStore::addFullRecord(const IndexRecord& r) {
  if (!db_ || !beginWrite(recordCount() + 1)) return;
  std::string sql = "INSERT INTO " + sqlName(table_) + " (" + columnList() + ") VALUES (?";
  for (int f = 2; f <= field::kCount; ++f) sql += ", ?";
  sql += ")";
  sqlite3_stmt* st = prepared(kInsertFull, sql);
  if (!st) {
    abandonBatch(sqlite3_errcode(db_));
    return;
  }
  for (int f = 1; f <= field::kCount; ++f) {
    switch (fieldType(f)) {
      case FieldType::Integer: sqlite3_bind_int64(st, f, r.seq); break;
      case FieldType::Logical: sqlite3_bind_int64(st, f, r.gone ? 1 : 0); break;
      case FieldType::DateTime:
        if (r.updated.isNull()) sqlite3_bind_null(st, f);
        else sqlite3_bind_text(st, f, formatDate(r.updated).c_str(), -1, SQLITE_TRANSIENT);
        break;
      case FieldType::Text: {
        const FieldValue v = r.get(f);
        const std::string_view t = fieldBytes(f, std::get<std::string>(v));
        sqlite3_bind_blob(st, f, t.data(), static_cast<int>(t.size()), SQLITE_TRANSIENT);
        break;
      }
    }
  }
  finishInsert(st);
}

void IndexStore::clear() {
  if (!db_ || !beginWrite(0)) return;
  const std::string sql = "DELETE FROM " + sqlName(table_);
  const int rc = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) {
    abandonBatch(rc);
    return;
  }
  rowids_.clear();
  current_ = 0;
  cacheValid_ = false;
  afterWrite(0);
}

bool IndexStore::findFrom(const std::function<bool(IndexStore&)>& pred) {
  const int start = current_;
  if (start == 0) return false;
  for (int k = start; k <= recordCount(); ++k) {
    goTo(k);
    if (pred(*this)) return true;
  }
  goTo(start);
  return false;
}

bool IndexStore::forEachRecord(const std::function<void(const IndexRecord&)>& fn) {
  return walkRecords([&fn](IndexRecord& r) { fn(r); }, false);
}

bool IndexStore::forEachRecordView(const std::function<void(const RecordView&)>& fn) {
  return walkViews(fn, false);
}

struct IndexStore::ViewWalk {
  const std::function<void(const RecordView&)>& fn;
  bool number;
  RecordView view;
  std::exception_ptr thrown;
  size_t seen = 0;  // records given to fn
  size_t skip = 0;  // records SQLite passes over, seen already
};

// Called by SQLite once per row of walkViews's statement, in record order,
// with the rowid and the fields: the record is seen right from the values
// SQLite made for the call, with no column fetched through the statement.
void IndexStore::viewRowFunction(sqlite3_context* context, int argc, sqlite3_value** argv) {
  auto* store = static_cast<IndexStore*>(sqlite3_user_data(context));
  ViewWalk* walk = store->viewWalk_;
  if (!walk || argc != field::kCount + 1) {
    sqlite3_result_error(context, "no walk of the records under way", -1);
    return;
  }
  // Nothing may be thrown through SQLite: a failure ends the statement and
  // is thrown again once it is finalized.
  if (walk->skip > 0) {
    --walk->skip;
    return;
  }
  try {
    if (walk->number) store->rowids_.push_back(sqlite3_value_int64(argv[0]));
    viewRow(argv + 1, walk->view);
    walk->fn(walk->view);
  } catch (...) {
    walk->thrown = std::current_exception();
    sqlite3_result_error(context, "a record could not be taken", -1);
  }
}

namespace {
// Ends the read transaction a walk began, however the walk ends.
struct ReadTransaction {
  sqlite3* db;
  bool began;
  ~ReadTransaction() {
    if (began && sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
      sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
  }
};
}  // namespace

bool IndexStore::walkViews(const std::function<void(const RecordView&)>& fn, bool number) {
  if (!db_) return false;
  if (number) rowids_.clear();
  ViewWalk walk{fn, number, {}, nullptr, 0, 0};
  // Outside a batch the file holds every record as the store sees it: the
  // walk reads the table's pages itself, in a read transaction that keeps
  // other programs from writing meanwhile. Where that stops short (a value
  // SQLite would convert, a page it does not take for sound) SQLite walks
  // the table from its start as it always does and passes over as many
  // records as were seen: a damaged file ends as SQLite's walk ends.
  const bool outside = sqlite3_get_autocommit(db_) != 0;
  const ReadTransaction transaction{
      db_, outside && sqlite3_exec(db_, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK};
  int rc = SQLITE_OK;
  if (transaction.began && viewPages(walk, rc)) return true;
  // Another program's lock was waited for already.
  if (isLockCode(rc)) {
    fail(sqlite3_errstr(rc), rc);
    return false;
  }
  return viewThroughSqlite(walk, outside);
}

bool IndexStore::viewPages(ViewWalk& walk, int& rc) {
  sqlite3_stmt* st = nullptr;
  int64_t root = 0, unstored = 1;
  // The first read of the transaction takes the file's read lock. Columns
  // whose values are not in the record as stored (generated ones, one that
  // names the rowid as its primary key) leave the walk to SQLite.
  rc = sqlite3_prepare_v2(db_,
                          "SELECT rootpage, (SELECT count(*) FROM pragma_table_xinfo(?1) WHERE "
                          "hidden != 0 OR pk != 0) FROM sqlite_master WHERE type = 'table' AND "
                          "name = ?1",
                          -1, &st, nullptr);
  if (rc == SQLITE_OK) rc = sqlite3_bind_text(st, 1, table_.c_str(), -1, SQLITE_TRANSIENT);
  if (rc == SQLITE_OK) rc = sqlite3_step(st);
  if (rc == SQLITE_ROW) {
    root = sqlite3_column_int64(st, 0);
    unstored = sqlite3_column_int64(st, 1);
  }
  sqlite3_finalize(st);
  if (rc != SQLITE_ROW) return false;
  rc = SQLITE_OK;
  const std::optional<int> pageSize = pragmaNumber(db_, "page_size");
  const std::optional<int> pageCount = pragmaNumber(db_, "page_count");
  sqlite3_file* file = nullptr;
  if (root < 1 || root > INT32_MAX || unstored != 0 || !pageSize || !pageCount || *pageCount < 1 ||
      sqlite3_file_control(db_, "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK || !file ||
      !file->pMethods)
    return false;
  // Only a file in rollback-journal mode holds every committed page itself.
  unsigned char head[100];
  if (file->pMethods->xRead(file, head, sizeof head, 0) != SQLITE_OK || head[18] != 1 ||
      head[19] != 1)
    return false;
  const uint32_t headPageSize = (uint32_t{head[16]} << 8) | head[17];
  if ((headPageSize == 1 ? 65536U : headPageSize) != static_cast<uint32_t>(*pageSize)) return false;
  TablePages pages(file, static_cast<uint32_t>(*pageSize), head[20],
                   static_cast<uint32_t>(*pageCount));
  std::array<StoredValue, field::kCount> values;
  return pages.walk(static_cast<uint32_t>(root), [&](int64_t rowid, std::string_view payload) {
    if (!splitRecord(payload, values) || !viewStored(values, walk.view)) return false;
    if (walk.number) rowids_.push_back(rowid);
    ++walk.seen;
    walk.fn(walk.view);
    return true;
  });
}

bool IndexStore::viewThroughSqlite(ViewWalk& walk, bool smallCache) {
  sqlite3_stmt* st = nullptr;
  const std::string sql = "SELECT " + std::string(kViewRowFunction) + "(rowid, " + columnList() +
                          ") FROM " + sqlName(table_) + " ORDER BY rowid";
  if (const int rc = sqlite3_prepare_v2(db_, sql.c_str(), -1, &st, nullptr); rc != SQLITE_OK) {
    fail(sqlite3_errmsg(db_), rc);
    return false;
  }
  walk.skip = walk.seen;
  viewWalk_ = &walk;
  // A walk front to back needs only the pages on the way from the root to
  // the leaf it reads: a small cache keeps the page buffers it reads into
  // warm. Only outside a batch, whose changed pages must stay in memory.
  const std::optional<int> cache = smallCache ? pragmaNumber(db_, "cache_size") : std::nullopt;
  if (cache) setPragma(db_, "cache_size", kWalkCachePages);
  int rc;
  while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
  }
  sqlite3_finalize(st);
  if (cache) setPragma(db_, "cache_size", *cache);
  viewWalk_ = nullptr;
  if (walk.thrown) std::rethrow_exception(walk.thrown);
  if (rc != SQLITE_DONE) fail(sqlite3_errstr(rc), rc);
  return rc == SQLITE_DONE;
}

bool IndexStore::walkRecords(const std::function<void(IndexRecord&)>& fn, bool number) {
  IndexRecord r;
  return walkRows(
      [&](sqlite3_stmt* st) {
        readRow(st, 1, r);
        fn(r);
      },
      number);
}

bool IndexStore::walkRows(const std::function<void(sqlite3_stmt*)>& fn, bool number) {
  if (!db_) return false;
  sqlite3_stmt* st = nullptr;
  const std::string sql =
      "SELECT rowid, " + columnList() + " FROM " + sqlName(table_) + " ORDER BY rowid";
  if (const int rc = sqlite3_prepare_v2(db_, sql.c_str(), -1, &st, nullptr); rc != SQLITE_OK) {
    fail(sqlite3_errmsg(db_), rc);
    return false;
  }
  if (number) rowids_.clear();
  int rc;
  while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
    if (number) rowids_.push_back(sqlite3_column_int64(st, 0));
    fn(st);
  }
  sqlite3_finalize(st);
  if (rc != SQLITE_DONE) fail(sqlite3_errstr(rc), rc);
  return rc == SQLITE_DONE;
}

bool IndexStore::forEachKey(const std::function<void(int32_t, const std::string&)>& fn) {
  if (!db_) return false;
  sqlite3_stmt* st = nullptr;
  const std::string sql = "SELECT " + sqlName("序号") + ", " + sqlName("编码") + " FROM " +
                          sqlName(table_) + " ORDER BY rowid";
  if (const int rc = sqlite3_prepare_v2(db_, sql.c_str(), -1, &st, nullptr); rc != SQLITE_OK) {
    fail(sqlite3_errmsg(db_), rc);
    return false;
  }
  int rc;
  while ((rc = sqlite3_step(st)) == SQLITE_ROW)
    fn(static_cast<int32_t>(sqlite3_column_int64(st, 0)), blobText(st, 1));
  sqlite3_finalize(st);
  if (rc != SQLITE_DONE) fail(sqlite3_errstr(rc), rc);
  return rc == SQLITE_DONE;
}

}  // namespace qlx
