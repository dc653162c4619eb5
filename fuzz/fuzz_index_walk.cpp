// The walk over an index's records that reads the table's pages itself
// (openViewingAll) against SQLite's own reading of the same file
// (openReadingAll, a plain SELECT in rowid order): for any file both give
// the same records in the same order, the same rowids, and succeed or fail
// alike with the same error.
//
// The input is either a whole file (first byte even) or a list of edits to a
// small index made once per process (first byte odd): a few records, some
// with texts long enough to spill onto overflow pages, gaps in the rowids,
// and 512-byte pages so that the table has interior pages.
#include <sqlite3.h>

#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "index/index_store.h"
#include "index/record.h"

namespace {

constexpr size_t kMaxFileBytes = 64 * 1024;
constexpr size_t kMaxEdits = 64;

// A directory of this process's own, gone when it ends.
struct WorkDir {
  std::filesystem::path path;
  WorkDir() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/qlx-fuzz-walk-XXXXXX";
    if (!mkdtemp(pattern.data())) std::abort();
    path = pattern;
  }
  ~WorkDir() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
};

const std::filesystem::path& workDir() {
  static const WorkDir dir;
  return dir.path;
}

void writeFile(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) std::abort();
}

// The file and whatever SQLite left beside it.
void removeAll(const std::filesystem::path& path) {
  std::error_code ec;
  for (const char* suffix : {"", "-journal", "-wal", "-shm"})
    std::filesystem::remove(path.string() + suffix, ec);
}

void sql(const std::filesystem::path& path, const std::string& text) {
  sqlite3* db = nullptr;
  if (sqlite3_open(path.c_str(), &db) != SQLITE_OK ||
      sqlite3_exec(db, text.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)
    std::abort();
  sqlite3_close(db);
}

std::string quoted(std::string_view name) { return "\"" + std::string(name) + "\""; }

// The index the edits apply to, made by the store itself.
const std::string& baseIndex() {
  static const std::string bytes = [] {
    const std::filesystem::path path = workDir() / "base.db";
    removeAll(path);
    if (!qlx::IndexStore::create(path.string())) std::abort();
    sql(path, "PRAGMA page_size=512; VACUUM;");
    {
      qlx::IndexStore store;
      if (!store.open(path.string())) std::abort();
      for (int i = 1; i <= 14; ++i) {
        qlx::IndexRecord r;
        r.seq = i % 5 == 0 ? -i : i;
        r.code = std::to_string(1000000 + i * 7919);
        r.name = std::string(static_cast<size_t>(i * 3), static_cast<char>('a' + i));
        r.author = i % 3 == 0 ? "" : "author";
        r.gone = i % 4 == 0;
        // Every third record spills onto overflow pages, one of them onto
        // a chain of several.
        if (i % 3 == 1) {
          const std::string long_text(i == 7 ? 1500 : 300, static_cast<char>('A' + i));
          r.desc = qlx::splitDescription(long_text);
        }
        r.mainType = "type";
        r.tags[0] = "tag";
        if (i % 2 == 0) r.updated = qlx::DateTime{2020, 1 + i % 12, 1 + i, i, 2 * i, 3 * i};
        store.addFullRecord(r);
      }
      if (!store.commit()) std::abort();
    }
    // Gaps in the rowids, and a last record holding a number where a text
    // belongs (the page walk leaves that one to SQLite).
    const std::string table = quoted("records");
    sql(path, "DELETE FROM " + table + " WHERE rowid IN (3, 8, 9);UPDATE " + table + " SET " +
                  quoted(qlx::fieldNamesUtf8()[qlx::field::kName - 1]) +
                  " = 12345 WHERE rowid = 14;");
    std::ifstream in(path, std::ios::binary);
    std::string out((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    removeAll(path);
    if (out.empty()) std::abort();
    return out;
  }();
  return bytes;
}

qlx::IndexRecord fromView(const qlx::RecordView& v) {
  using namespace qlx::field;
  auto text = [&v](int f) { return std::string(v.texts[static_cast<size_t>(f - 1)]); };
  qlx::IndexRecord r;
  r.seq = v.seq;
  r.code = text(kCode);
  r.name = text(kName);
  r.author = text(kAuthor);
  r.imageUrl = text(kImageUrl);
  r.gone = v.gone;
  for (int i = 0; i < kDescCount; ++i) r.desc[static_cast<size_t>(i)] = text(kDesc1 + i);
  r.mainType = text(kMainType);
  for (int i = 0; i < 3; ++i) r.tags[static_cast<size_t>(i)] = text(kTag1 + i);
  r.updated = v.updated;
  return r;
}

bool sameRecord(const qlx::IndexRecord& a, const qlx::IndexRecord& b) {
  for (int f = 1; f <= qlx::field::kCount; ++f)
    if (a.get(f) != b.get(f)) return false;
  return true;
}

bool sameRecords(const std::vector<qlx::IndexRecord>& a, const std::vector<qlx::IndexRecord>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (!sameRecord(a[i], b[i])) return false;
  return true;
}

struct Outcome {
  bool ok = false;
  std::vector<qlx::IndexRecord> seen;
  std::string error;
  qlx::StoreFault fault = qlx::StoreFault::None;
  // After a walk that succeeded: every record as read by its rowid, which
  // the walk numbered.
  std::vector<qlx::IndexRecord> byRowid;
};

void finish(qlx::IndexStore& store, Outcome& o) {
  o.error = store.error();
  o.fault = store.fault();
  if (o.ok) store.readRecords(1, store.recordCount(), o.byRowid);
}

[[noreturn]] void differ(const char* what, const Outcome& pages, const Outcome& plain) {
  std::fprintf(stderr,
               "index walk differs (%s): pages ok=%d seen=%zu error='%s'; "
               "sqlite ok=%d seen=%zu error='%s'\n",
               what, pages.ok, pages.seen.size(), pages.error.c_str(), plain.ok, plain.seen.size(),
               plain.error.c_str());
  std::abort();
}

// Whether a b-tree page of the file has a cell that starts so near the
// page's end that its size and rowid may lie past it: SQLite then reads
// the bytes that follow the page in its memory, so that its reading of the
// file depends on what they happen to be and two readings of the same
// file may differ.
bool cellRunsPastItsPage(const std::string& file) {
  if (file.size() < 100) return false;
  auto byte = [&file](size_t at) { return static_cast<uint8_t>(file[at]); };
  const size_t headPageSize = size_t{byte(16)} << 8 | byte(17);
  const size_t pageSize = headPageSize == 1 ? 65536 : headPageSize;
  if (pageSize < 512 || (pageSize & (pageSize - 1)) != 0) return false;
  constexpr size_t kCellHead = 18;  // two varints of up to nine bytes
  for (size_t page = 0; page * pageSize < file.size(); ++page) {
    const size_t start = page * pageSize;
    const size_t h = start + (page == 0 ? 100 : 0);
    if (h + 12 > file.size()) break;
    const uint8_t kind = byte(h);
    if (kind != 2 && kind != 5 && kind != 10 && kind != 13) continue;
    const size_t cells = size_t{byte(h + 3)} << 8 | byte(h + 4);
    const size_t pointers = h + (kind == 2 || kind == 5 ? 12 : 8);
    for (size_t i = 0; i < cells && pointers + 2 * i + 1 < std::min(file.size(), start + pageSize);
         ++i) {
      const size_t at =
          (size_t{byte(pointers + 2 * i)} << 8 | byte(pointers + 2 * i + 1)) & (pageSize - 1);
      if (at + kCellHead > pageSize) return true;
    }
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  std::string file;
  if ((data[0] & 1) == 0) {
    if (size - 1 > kMaxFileBytes) return 0;
    file.assign(reinterpret_cast<const char*>(data + 1), size - 1);
  } else {
    // Four bytes an edit: a 22-bit offset into the file, a kind and a
    // value v. The kinds: the byte set to v; the byte raised by v; a 2-byte
    // big-endian 2 * v (a cell's place, a count); a 4-byte big-endian v (a
    // page number).
    if ((size - 1) / 4 > kMaxEdits) return 0;
    file = baseIndex();
    for (size_t at = 1; at + 4 <= size; at += 4) {
      const uint8_t* e = data + at;
      const size_t offset =
          (e[0] | (size_t{e[1]} << 8) | (size_t{e[2] & 0x3fU} << 16)) % file.size();
      const uint8_t v = e[3];
      auto put = [&](uint32_t value, size_t width) {
        for (size_t i = 0; i < width && offset + i < file.size(); ++i)
          file[offset + i] = static_cast<char>(value >> (8 * (width - 1 - i)));
      };
      switch (e[2] >> 6) {
        case 0: put(v, 1); break;
        case 1: put(static_cast<uint8_t>(file[offset]) + v, 1); break;
        case 2: put(2U * v, 2); break;
        default: put(v, 4); break;
      }
    }
  }

  // Each reading gets the file afresh, at the same path (errors name it):
  // opening may change a file (a journal mode put back to the store's).
  const std::filesystem::path path = workDir() / "index.db";
  Outcome pages, plain;
  removeAll(path);
  writeFile(path, file);
  {
    qlx::IndexStore store;
    pages.ok = store.openViewingAll(
        path.string(), [&](const qlx::RecordView& v) { pages.seen.push_back(fromView(v)); });
    finish(store, pages);
  }
  removeAll(path);
  writeFile(path, file);
  {
    qlx::IndexStore store;
    plain.ok =
        store.openReadingAll(path.string(), [&](qlx::IndexRecord& r) { plain.seen.push_back(r); });
    finish(store, plain);
  }
  removeAll(path);

  // Both readings ran (for the sanitizers); only a file SQLite reads the
  // same way each time has one reading to compare with.
  if (cellRunsPastItsPage(file)) return 0;
  if (pages.ok != plain.ok) differ("success", pages, plain);
  if (pages.error != plain.error || pages.fault != plain.fault) differ("error", pages, plain);
  if (!sameRecords(pages.seen, plain.seen)) differ("records", pages, plain);
  if (!sameRecords(pages.byRowid, plain.byRowid)) differ("rowids", pages, plain);
  return 0;
}
