#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3_file;

namespace qlx {

// The rows of a table read straight from the database file's pages, in
// rowid order, without SQLite stepping a statement over them: a walk over
// the whole index reads the file in long runs of pages and takes each
// record's payload as it lies. The caller holds the file in a read
// transaction throughout, so that no other program writes it meanwhile.
//
// Whatever the walk does not take for sound, at least wherever SQLite
// would not (a damaged page, a page of another kind), ends it early: the
// caller then has SQLite walk the table, which tells a damaged file as it
// always does.
// One value of a record as the file stores it.
struct StoredValue {
  uint64_t type = 0;       // SQLite's serial type
  std::string_view bytes;  // the value's bytes as stored
  bool isNull() const { return type == 0; }
  bool isInteger() const { return (type >= 1 && type <= 6) || type == 8 || type == 9; }
  bool isBytes() const { return type >= 12; }  // a blob or a text
  int64_t integer() const;
};

// The values of a record of exactly values.size() columns; false when the
// payload holds another number of them or is damaged.
bool splitRecord(std::string_view payload, std::span<StoredValue> values);

class TablePages {
 public:
  // file: SQLite's own handle of the database (never a second one: closing
  // it would drop the process's locks on the file).
  TablePages(sqlite3_file* file, uint32_t pageSize, uint32_t reservedBytes, uint32_t pageCount);

  // row(rowid, payload) for every row of the table rooted at page root,
  // until it returns false. The payload holds until row returns. True when
  // every row was seen.
  bool walk(uint32_t root, const std::function<bool(int64_t, std::string_view)>& row);

 private:
  // A page of the file; null when it cannot be read. It holds until the
  // next call.
  const unsigned char* page(uint32_t number);
  // The whole payload of a cell whose local part (local of size bytes)
  // starts at cell; overflow pages follow it. False when the chain is
  // damaged.
  bool assemble(const unsigned char* local, uint32_t localSize, uint32_t overflow, uint64_t size);
  bool cellCountSound(uint32_t number, uint32_t cells) const;
  bool leaf(uint32_t number, const std::function<bool(int64_t, std::string_view)>& row);

  sqlite3_file* file_;
  uint32_t pageSize_;
  uint32_t usable_;
  uint32_t pageCount_;
  uint32_t root_ = 0;
  std::vector<unsigned char> run_;  // pages runFirst_.. read at once
  uint32_t runFirst_ = 0;
  uint32_t runPages_ = 0;
  std::string payload_;  // a payload that spills to overflow pages
  int64_t lastRowid_ = 0;
  bool anyRow_ = false;
  uint32_t pagesSeen_ = 0;
};

}  // namespace qlx
