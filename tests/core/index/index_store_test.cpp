#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <fstream>
#include <functional>
#include <iterator>
#include <sys/wait.h>
#include <sqlite3.h>
#include <unistd.h>
#include <stdexcept>
#include <vector>

#include "index/index_store.h"
#include "platform/files.h"
#include "support/fakes.h"
#include "support/index_faults.h"

#include <chrono>
#include <thread>

namespace qlx {
namespace {

using test::G;
using test::TempDir;

class IndexStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    path = dir.file("DOZevu.edb");
    ASSERT_TRUE(IndexStore::create(path));
    ASSERT_TRUE(store.open(path));
  }
  void addN(int n) {
    for (int k = 1; k <= n; ++k) store.addRecord(k, "id" + std::to_string(k));
  }
  TempDir dir;
  std::string path;
  IndexStore store;
};

TEST(FieldText, EveryTypeAndTheDateForms) {
  struct Case {
    FieldValue value;
    std::string utf8;
  } cases[] = {
      {int32_t{0}, "0"},
      {int32_t{-42}, "-42"},
      {int32_t{2147483647}, "2147483647"},
      {std::string("abc"), "abc"},
      {true, "真"},
      {false, "假"},
      {DateTime{2015, 3, 24, 20, 0, 0}, "2015年3月24日20时"},
      {DateTime{2015, 3, 24, 20, 5, 0}, "2015年3月24日20时5分"},
      {DateTime{2015, 3, 24, 20, 0, 7}, "2015年3月24日20时0分7秒"},
      {DateTime{2015, 3, 24, 0, 0, 0}, "2015年3月24日"},
      {DateTime{2015, 3, 24, 0, 0, 9}, "2015年3月24日0时0分9秒"},
      {DateTime{}, ""},
      {DateTime{0, 0, 1, 0, 0, 0}, "0年0月1日"},
      // The widest numbers a date can hold fill its text to the last byte.
      {DateTime{-2147483647 - 1, -2147483647 - 1, -2147483647 - 1, -2147483647 - 1, -2147483647 - 1,
                -2147483647 - 1},
       "-2147483648年-2147483648月-2147483648日-2147483648时-2147483648分-2147483648秒"},
      {DateTime{2147483647, 12, 31, 0, -1, 0}, "2147483647年12月31日0时-1分"},
  };
  for (const auto& c : cases) EXPECT_EQ(fieldText(c.value), G(c.utf8)) << c.utf8;
}

TEST_F(IndexStoreTest, EmptyTableReadsEmptyValues) {
  EXPECT_EQ(store.recordCount(), 0);
  store.goTo(3);
  EXPECT_EQ(std::get<int32_t>(store.readField(field::kSeq)), 0);
  EXPECT_EQ(std::get<std::string>(store.readField(field::kCode)), "");
  EXPECT_FALSE(std::get<bool>(store.readField(field::kGone)));
  EXPECT_TRUE(std::get<DateTime>(store.readField(field::kUpdated)).isNull());
  store.writeField(field::kName, std::string("x"));  // nothing to write into
  EXPECT_EQ(store.recordCount(), 0);
}

TEST_F(IndexStoreTest, GoToClampsToTheTable) {
  addN(5);
  const std::pair<int, int> cases[] = {{1, 1}, {3, 3}, {5, 5}, {6, 5}, {10, 5}, {0, 1}, {-7, 1}};
  for (auto [n, expected] : cases) {
    store.goTo(n);
    EXPECT_EQ(store.readText(field::kCode), "id" + std::to_string(expected)) << n;
  }
}

TEST_F(IndexStoreTest, FindFromLeavesTheCurrentRecordOnAMiss) {
  addN(6);
  store.goTo(3);
  auto codeIs = [](std::string code) {
    return
        [code](IndexStore& s) { return std::get<std::string>(s.readFieldByName("编码")) == code; };
  };
  EXPECT_FALSE(store.findFrom(codeIs("id2")));  // before the current record: not found
  EXPECT_EQ(store.current(), 3);
  EXPECT_TRUE(store.findFrom(codeIs("id5")));
  EXPECT_EQ(store.current(), 5);
  EXPECT_FALSE(store.findFrom(codeIs("nothing")));
  EXPECT_EQ(store.current(), 5);
}

TEST_F(IndexStoreTest, ValuesOfEveryTypeSurviveReopening) {
  addN(2);
  store.goTo(2);
  store.writeField(field::kName, G("名字"));
  store.writeField(field::kGone, true);
  store.writeField(field::kDesc8, std::string("\x81\x00\xff", 3));
  store.writeField(field::kUpdated, FieldValue(DateTime{2015, 3, 24, 20, 5, 0}));
  store.close();
  ASSERT_TRUE(store.open(path));
  store.goTo(2);
  EXPECT_EQ(store.readText(field::kName), G("名字"));
  EXPECT_EQ(store.readText(field::kGone), G("真"));
  EXPECT_EQ(store.readText(field::kDesc8), std::string("\x81\x00\xff", 3));
  EXPECT_EQ(store.readText(field::kUpdated), G("2015年3月24日20时5分"));
  store.goTo(1);
  EXPECT_EQ(store.readText(field::kUpdated), "");
  EXPECT_EQ(store.readText(field::kGone), G("假"));
}

// Several fields in one write, as one write each would leave them: a value
// of another type than its field is left out, a field given twice keeps
// the last value, a description piece is cut to 256 bytes; read at once
// and after reopening, and the other records untouched.
TEST_F(IndexStoreTest, FieldsWrittenTogetherAsOneByOne) {
  addN(3);
  store.goTo(2);
  store.writeField(field::kAuthor, std::string("kept"));
  const FieldValue name = G("名字"), first = std::string("first"), gone = true,
                   longPiece = std::string(300, 'd'), notText = int32_t{7},
                   updated = DateTime{2015, 3, 24, 20, 5, 0};
  store.writeFields({{field::kName, &first},
                     {field::kGone, &gone},
                     {field::kAuthor, &notText},
                     {field::kDesc1, &longPiece},
                     {field::kUpdated, &updated},
                     {field::kCount + 1, &first},
                     {field::kName, &name}});
  for (const bool reopened : {false, true}) {
    if (reopened) {
      store.close();
      ASSERT_TRUE(store.open(path));
    }
    store.goTo(2);
    EXPECT_EQ(store.readText(field::kName), G("名字")) << reopened;
    EXPECT_EQ(store.readText(field::kGone), G("真")) << reopened;
    EXPECT_EQ(store.readText(field::kAuthor), "kept") << reopened;
    EXPECT_EQ(store.readText(field::kDesc1), std::string(256, 'd')) << reopened;
    EXPECT_EQ(store.readText(field::kUpdated), G("2015年3月24日20时5分")) << reopened;
    for (const int other : {1, 3}) {
      store.goTo(other);
      EXPECT_EQ(store.readText(field::kName), "") << other;
      EXPECT_EQ(store.readText(field::kGone), G("假")) << other;
    }
  }
}

// A long batch keeps its changed pages in memory until it is committed:
// another program reading the index meanwhile is not locked out, and reads
// every change once the batch is committed.
TEST_F(IndexStoreTest, AReaderIsNotLockedOutInTheMiddleOfALongBatch) {
  constexpr int kRecords = 4000;  // about 8 MB of changed pages
  addN(kRecords);
  ASSERT_TRUE(store.commit());
  const FieldValue piece = std::string(250, 'd');
  std::vector<IndexStore::FieldWrite> writes;
  for (int i = 0; i < field::kDescCount; ++i) writes.push_back({field::kDesc1 + i, &piece});
  for (int k = 1; k <= kRecords; ++k) {
    store.goTo(k);
    store.writeFields(writes);
  }
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  // The records the reader sees with a description; -1 when it is locked out.
  const std::string sql = "SELECT count(*) FROM \"records\" WHERE length(\"" +
                          std::string(fieldNamesUtf8()[field::kDesc1 - 1]) + "\") > 0";
  auto described = [&]() {
    sqlite3_stmt* st = nullptr;
    int count = -1;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW)
      count = sqlite3_column_int(st, 0);
    sqlite3_finalize(st);
    return count;
  };
  EXPECT_GE(described(), 0) << sqlite3_errmsg(db);
  ASSERT_TRUE(store.commit());
  EXPECT_EQ(described(), kRecords) << sqlite3_errmsg(db);
  sqlite3_close(db);
}

TEST_F(IndexStoreTest, ClearRestartsNumbering) {
  addN(3);
  store.clear();
  EXPECT_EQ(store.recordCount(), 0);
  store.addRecord(1, "new");
  store.close();
  ASSERT_TRUE(store.open(path));
  ASSERT_EQ(store.recordCount(), 1);
  store.goTo(1);
  EXPECT_EQ(store.readText(field::kCode), "new");
}

TEST(Description, SplitsAt256Bytes) {
  const struct {
    size_t length;
    std::vector<size_t> pieces;
  } cases[] = {
      {0, {0, 0, 0, 0, 0, 0, 0, 0}},
      {300, {256, 44, 0, 0, 0, 0, 0, 0}},
      {600, {256, 256, 88, 0, 0, 0, 0, 0}},
      {2048, {256, 256, 256, 256, 256, 256, 256, 256}},
      {2100, {256, 256, 256, 256, 256, 256, 256, 256}},
  };
  for (const auto& c : cases) {
    std::string d;
    for (size_t i = 0; i < c.length; ++i) d.push_back(static_cast<char>('a' + i % 26));
    const auto pieces = splitDescription(d);
    std::string joined;
    for (size_t i = 0; i < 8; ++i) {
      EXPECT_EQ(pieces[i].size(), c.pieces[i]) << c.length << " piece " << i;
      joined += pieces[i];
    }
    EXPECT_EQ(joined, d.substr(0, 2048));
  }
}

// Adds count full records to the index at path, the k-th (k from 1) as
// fill makes it.
void addFullRecords(const std::string& path, int count,
                    const std::function<void(int k, IndexRecord& r)>& fill) {
  IndexStore s;
  ASSERT_TRUE(s.open(path));
  for (int k = 1; k <= count; ++k) {
    IndexRecord r;
    fill(k, r);
    s.addFullRecord(r);
  }
}

// A SQLite database made with the given statements.
void sqliteFile(const std::string& path, const char* sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
  sqlite3_close(db);
}

// Opening while reading every record numbers them as open() does, also
// where records were taken out of the file and their rowids left gaps.
TEST(IndexFile, OpenReadingAllNumbersTheRecordsItReads) {
  TempDir dir;
  const std::string path = dir.file("DOZevu.edb");
  ASSERT_TRUE(IndexStore::create(path));
  {
    IndexStore s;
    ASSERT_TRUE(s.open(path));
    for (int k = 1; k <= 6; ++k) s.addRecord(k, "id" + std::to_string(k));
  }
  sqliteFile(path, "DELETE FROM records WHERE rowid IN (1, 4)");
  IndexStore s;
  std::vector<std::string> codes;
  ASSERT_TRUE(s.openReadingAll(path, [&codes](IndexRecord& r) { codes.push_back(r.code); }));
  EXPECT_EQ(codes, (std::vector<std::string>{"id2", "id3", "id5", "id6"}));
  ASSERT_EQ(s.recordCount(), 4);
  EXPECT_EQ(s.current(), 1);
  for (int k = 1; k <= 4; ++k) {
    s.goTo(k);
    EXPECT_EQ(s.readText(field::kCode), codes[static_cast<size_t>(k - 1)]);
  }
  // Writes reach the record of that number, and an added record comes last.
  s.goTo(3);
  s.writeField(field::kName, std::string("third"));
  s.addRecord(7, "id7");
  s.close();
  ASSERT_TRUE(s.open(path));
  ASSERT_EQ(s.recordCount(), 5);
  s.goTo(3);
  EXPECT_EQ(s.readText(field::kCode), "id5");
  EXPECT_EQ(s.readText(field::kName), "third");
  s.goTo(5);
  EXPECT_EQ(s.readText(field::kCode), "id7");
  EXPECT_EQ(IndexStore::opensReadOnly(path, std::chrono::milliseconds(50)),
            std::optional<bool>(false));
  EXPECT_EQ(IndexStore::opensReadOnly(dir.file("missing.edb"), std::chrono::milliseconds(50)),
            std::nullopt);
}

// A run of records read at once holds what each record reads alone: over
// rowid gaps, at both ends of the table, and after another program took a
// row out or added one while the store was open.
TEST(IndexFile, ARunOfRecordsReadsWhatEachRecordReadsAlone) {
  TempDir dir;
  const std::string path = dir.file("DOZevu.edb");
  ASSERT_TRUE(IndexStore::create(path));
  {
    IndexStore s;
    ASSERT_TRUE(s.open(path));
    for (int k = 1; k <= 9; ++k) {
      s.addRecord(k, "id" + std::to_string(k));
      s.goTo(k);
      s.writeField(field::kName, "name " + std::to_string(k));
      s.writeField(field::kGone, k % 3 == 0);
    }
  }
  sqliteFile(path, "DELETE FROM records WHERE rowid IN (2, 5)");
  IndexStore s;
  ASSERT_TRUE(s.open(path));
  ASSERT_EQ(s.recordCount(), 7);
  sqliteFile(path,
             "DELETE FROM records WHERE rowid = 7;"
             "INSERT INTO records(\"序号\", \"编码\") VALUES (10, 'added')");
  auto fields = [](const IndexRecord& r) {
    std::vector<std::string> texts;
    for (int f = 1; f <= field::kCount; ++f) texts.push_back(r.text(f));
    return texts;
  };
  const struct {
    int first, count;
  } kRuns[] = {{1, 7}, {1, 3}, {3, 2}, {4, 100}, {0, 2}, {7, 1}, {6, 0}, {8, 5}};
  for (const auto& run : kRuns) {
    std::vector<IndexRecord> got{IndexRecord{}};
    s.readRecords(run.first, run.count, got);
    std::vector<std::vector<std::string>> want;
    for (int k = std::max(run.first, 1); k < run.first + run.count && k <= s.recordCount(); ++k) {
      s.goTo(k);
      want.push_back(fields(s.currentRecord()));
    }
    std::vector<std::vector<std::string>> read;
    for (const IndexRecord& r : got) read.push_back(fields(r));
    EXPECT_EQ(read, want) << run.first << "+" << run.count;
  }
}

// Seeing the records in place gives what reading them gives, field by field:
// GBK texts, rowids with gaps, and dates in every shape a file may hold.
TEST(IndexFile, RecordViewsHoldWhatRecordsHold) {
  TempDir dir;
  const std::string path = dir.file("DOZevu.edb");
  ASSERT_TRUE(IndexStore::create(path));
  ASSERT_NO_FATAL_FAILURE(addFullRecords(path, 12, [](int k, IndexRecord& r) {
    r.seq = k;
    r.code = std::to_string(300000000 + k);
    r.name = G("青岚名称") + std::string(static_cast<size_t>(k), '\xd7');
    r.author = k % 2 ? G("作者") : "";
    r.imageUrl = "http://i/" + std::to_string(k);
    r.gone = k % 3 == 0;
    r.desc = splitDescription(std::string(static_cast<size_t>(k) * 190, 'd') + G("描述"));
    r.mainType = "Mod";
    r.tags = {"a", "", G("道路")};
    r.updated = DateTime{2010 + k, k, k, k, k, k % 2 ? k : 0};
  }));
  // Dates written by other programs, each read as the general scan reads it.
  sqliteFile(path,
             "DELETE FROM records WHERE rowid IN (1, 5, 6);"
             "UPDATE records SET \"更新日期\" = '2015-3-24 8:05:00' WHERE rowid = 2;"
             "UPDATE records SET \"更新日期\" = '2015-03-24' WHERE rowid = 3;"
             "UPDATE records SET \"更新日期\" = '2015-03-24 08:05' WHERE rowid = 4;"
             "UPDATE records SET \"更新日期\" = ' 2015-03-24 08:05:09' WHERE rowid = 7;"
             "UPDATE records SET \"更新日期\" = '2015-03-24 08:05:0x' WHERE rowid = 8;"
             "UPDATE records SET \"更新日期\" = '-015-03-24 08:05:09' WHERE rowid = 9;"
             "UPDATE records SET \"更新日期\" = 'garbage' WHERE rowid = 10;"
             "UPDATE records SET \"更新日期\" = NULL WHERE rowid = 11;");
  std::vector<IndexRecord> records;
  IndexStore reading;
  ASSERT_TRUE(reading.openReadingAll(path, [&](IndexRecord& r) { records.push_back(r); }));
  ASSERT_EQ(records.size(), 9u);
  EXPECT_EQ(records[0].updated, (DateTime{2015, 3, 24, 8, 5, 0}));
  EXPECT_EQ(records[1].updated, (DateTime{2015, 3, 24, 0, 0, 0}));
  EXPECT_EQ(records[3].updated, (DateTime{2015, 3, 24, 8, 5, 9}));
  EXPECT_TRUE(records[7].updated.isNull());
  auto expectSameAs = [&records](const RecordView& v, size_t k) {
    ASSERT_LT(k, records.size());
    const IndexRecord& r = records[k];
    EXPECT_EQ(v.seq, r.seq) << k;
    EXPECT_EQ(v.gone, r.gone) << k;
    EXPECT_EQ(v.updated, r.updated) << k;
    for (int f = 1; f <= field::kCount; ++f) {
      if (fieldType(f) == FieldType::Text)
        EXPECT_EQ(v.texts[static_cast<size_t>(f - 1)], r.text(f)) << k << " field " << f;
      else EXPECT_EQ(v.texts[static_cast<size_t>(f - 1)], "") << k << " field " << f;
    }
  };
  IndexStore viewing;
  size_t k = 0;
  ASSERT_TRUE(viewing.openViewingAll(path, [&](const RecordView& v) { expectSameAs(v, k++); }));
  EXPECT_EQ(k, records.size());
  EXPECT_EQ(viewing.recordCount(), 9);
  k = 0;
  ASSERT_TRUE(viewing.forEachRecordView([&](const RecordView& v) { expectSameAs(v, k++); }));
  EXPECT_EQ(k, records.size());
}

// Views of every record, read from the file's pages, against the records
// SQLite reads one column at a time: files of every page size, with room
// reserved on each page, records spilling over several pages, rowids with
// gaps, and values of other kinds than the store writes (read by SQLite
// from that record on).
TEST(IndexFile, RecordViewsOfEveryShapeOfFileHoldWhatSqliteReads) {
  struct Case {
    const char* name;
    int reserve;  // bytes kept free at the end of every page
    const char* sql;
  } cases[] = {
      {"as written", 0, ""},
      {"small pages", 0, "PRAGMA page_size=512; VACUUM;"},
      {"large pages", 0, "PRAGMA page_size=65536; VACUUM;"},
      {"reserved bytes", 40, ""},
      {"gaps", 0,
       "DELETE FROM records WHERE rowid % 7 = 3 OR rowid = 1;"
       "INSERT INTO records (rowid, \"序号\") VALUES (1099511627776, 9);"},
      {"a number in a text", 0, "UPDATE records SET \"名称\" = 123 WHERE rowid = 700;"},
      {"a text in a number", 0, "UPDATE records SET \"序号\" = 'x7' WHERE rowid = 5;"},
      {"a real", 0, "UPDATE records SET \"是否失效\" = 2.5 WHERE rowid = 1200;"},
      {"a blob as date", 0,
       "UPDATE records SET \"更新日期\" = CAST('2015-03-24 08:05:00' AS BLOB) WHERE rowid = 1500;"},
      {"left in WAL mode", 0, "PRAGMA journal_mode=WAL;"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string path = dir.file("DOZevu.edb");
    ASSERT_TRUE(IndexStore::create(path));
    if (c.reserve > 0) {
      sqlite3* db = nullptr;
      ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
      int reserve = c.reserve;
      ASSERT_EQ(sqlite3_file_control(db, "main", SQLITE_FCNTL_RESERVE_BYTES, &reserve), SQLITE_OK);
      ASSERT_EQ(sqlite3_exec(db, "VACUUM", nullptr, nullptr, nullptr), SQLITE_OK);
      sqlite3_close(db);
    }
    ASSERT_NO_FATAL_FAILURE(addFullRecords(path, 2000, [](int k, IndexRecord& r) {
      r.seq = k % 11 == 0 ? -k : k;
      r.code = std::to_string(300000000 + k);
      r.name = G("名称") + std::string(static_cast<size_t>(k % 40), 'n');
      r.gone = k % 3 == 0;
      // Now and then a record larger than a page of any size.
      const size_t desc = k % 97 == 0 ? 9000 : static_cast<size_t>(k % 300);
      for (size_t i = 0; i < r.desc.size(); ++i)
        r.desc[i] = std::string(desc, static_cast<char>('a' + i));
      r.tags = {"", G("道路"), "t"};
      if (k % 5 != 0) r.updated = DateTime{2000 + k % 30, 1 + k % 12, 1 + k % 28, k % 24, 0, k % 2};
    }));
    if (*c.sql) sqliteFile(path, c.sql);
    std::vector<IndexRecord> records;
    IndexStore reading;
    ASSERT_TRUE(reading.openReadingAll(path, [&](IndexRecord& r) { records.push_back(r); }));
    reading.close();
    IndexStore viewing;
    size_t k = 0;
    ASSERT_TRUE(viewing.openViewingAll(path, [&](const RecordView& v) {
      ASSERT_LT(k, records.size());
      const IndexRecord& r = records[k++];
      ASSERT_EQ(v.seq, r.seq) << k;
      ASSERT_EQ(v.gone, r.gone) << k;
      ASSERT_EQ(v.updated, r.updated) << k;
      for (int f = 1; f <= field::kCount; ++f) {
        if (fieldType(f) == FieldType::Text) {
          ASSERT_EQ(v.texts[static_cast<size_t>(f - 1)], r.text(f)) << k << " field " << f;
        }
      }
    }));
    EXPECT_EQ(k, records.size());
    EXPECT_EQ(viewing.recordCount(), static_cast<int>(records.size()));
    // The numbering is the one open() makes.
    IndexStore opened;
    ASSERT_TRUE(opened.open(path));
    for (const int n : {1, static_cast<int>(records.size())}) {
      viewing.goTo(n);
      opened.goTo(n);
      EXPECT_EQ(viewing.currentRecord().code, opened.currentRecord().code) << n;
    }
  }
}

// A file damaged here and there: the views read from its pages end as
// SQLite's reading ends (refused, or the same records).
TEST(IndexFile, RecordViewsOfADamagedFileEndAsSqliteReadingEnds) {
  TempDir dir;
  const std::string clean = dir.file("clean.edb");
  ASSERT_TRUE(IndexStore::create(clean));
  ASSERT_NO_FATAL_FAILURE(addFullRecords(clean, 800, [](int k, IndexRecord& r) {
    r.seq = k;
    r.code = std::to_string(k);
    r.desc[0] = std::string(static_cast<size_t>(k % 7 == 0 ? 6000 : 300), 'd');
  }));
  std::string bytes;
  {
    std::ifstream in(clean, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), {});
  }
  const size_t pages = bytes.size() / 4096;
  int refused = 0;
  for (const size_t page : {size_t{2}, size_t{3}, pages / 3, pages / 2, pages - 1}) {
    for (const size_t at : {0, 3, 5, 8, 9, 12, 100, 3000, 4095}) {
      SCOPED_TRACE(testing::Message() << "page " << page << " byte " << at);
      const std::string path = dir.file("damaged.edb");
      std::string damaged = bytes;
      damaged[(page - 1) * 4096 + at] = '\xff';
      {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << damaged;
      }
      std::vector<IndexRecord> records;
      IndexStore reading;
      const bool read = reading.openReadingAll(path, [&](IndexRecord& r) { records.push_back(r); });
      reading.close();
      std::vector<std::string> viewed;
      IndexStore viewing;
      const bool viewedAll = viewing.openViewingAll(path, [&](const RecordView& v) {
        viewed.push_back(std::to_string(v.seq) + std::string(v.texts[field::kCode - 1]) +
                         std::string(v.texts[field::kDesc1 - 1]));
      });
      viewing.close();
      ASSERT_EQ(viewedAll, read);
      refused += read ? 0 : 1;
      if (!read) continue;
      ASSERT_EQ(viewed.size(), records.size());
      for (size_t k = 0; k < records.size(); ++k)
        ASSERT_EQ(viewed[k], std::to_string(records[k].seq) + records[k].code + records[k].desc[0])
            << k;
    }
  }
  // Damage that SQLite notices is among the cases.
  EXPECT_GT(refused, 0);
}

// Files the page walk leaves to SQLite, each read as SQLite reads it: a
// column that names the rowid (its value is not in the stored record), and
// a record whose payload size is written in nine bytes (SQLite reads it as
// another size and calls the file damaged).
TEST(IndexFile, RecordViewsOfOddlyWrittenFilesHoldWhatSqliteReads) {
  for (const bool rowidColumn : {true, false}) {
    SCOPED_TRACE(rowidColumn ? "a column naming the rowid" : "a nine-byte payload size");
    TempDir dir;
    const std::string path = dir.file("DOZevu.edb");
    if (rowidColumn) {
      std::string sql = "CREATE TABLE records (";
      for (const auto name : fieldNamesUtf8()) {
        sql += sql.back() == '(' ? "\"" : ", \"";
        sql += name;
        sql += name == fieldNamesUtf8()[0] ? "\" INTEGER PRIMARY KEY" : "\"";
      }
      sql += "); INSERT INTO records (\"序号\", \"编码\") VALUES (10, 'a'), (20, 'b');";
      sqliteFile(path, sql.c_str());
    } else {
      ASSERT_TRUE(IndexStore::create(path));
      sqliteFile(path, "PRAGMA page_size=512; VACUUM;");
      ASSERT_NO_FATAL_FAILURE(addFullRecords(path, 3, [](int k, IndexRecord& r) {
        r.seq = k;
        r.code = std::to_string(k);
        r.name = std::string(k == 3 ? 250 : 1, 'n');
      }));
      size_t root = 0;
      {
        sqlite3* db = nullptr;
        sqlite3_stmt* st = nullptr;
        ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT rootpage FROM sqlite_master WHERE name='records'",
                                     -1, &st, nullptr),
                  SQLITE_OK);
        ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
        root = static_cast<size_t>(sqlite3_column_int64(st, 0));
        sqlite3_finalize(st);
        sqlite3_close(db);
      }
      std::string bytes;
      {
        std::ifstream in(path, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
      }
      // The table is one leaf page; the last record's cell lies lowest on
      // it, right after the free space.
      const size_t page = (root - 1) * 512;
      ASSERT_GE(root, 2u);
      ASSERT_LE(page + 512, bytes.size());
      auto* p = reinterpret_cast<unsigned char*>(bytes.data()) + page;
      auto be16 = [](const unsigned char* b) { return size_t{b[0]} << 8 | b[1]; };
      ASSERT_EQ(p[0], 13);
      ASSERT_EQ(be16(p + 3), 3u);
      const size_t at = be16(p + 8 + 4);
      ASSERT_EQ(at, be16(p + 5));
      const size_t size = size_t{p[at] & 0x7fU} << 7 | p[at + 1];
      ASSERT_TRUE(p[at] >= 0x80 && p[at + 1] < 0x80 && size >= 256 && size < 384) << size;
      // The same size in nine bytes, the last of them read whole by the
      // varint rule and without its top bit by SQLite's reading of sizes.
      std::string cell(7, '\x80');
      cell += '\x81';
      cell += static_cast<char>(size - 256);
      cell.append(bytes, page + at + 2, size + 1);
      bytes.replace(page + at - 7, cell.size(), cell);
      p[8 + 4] = p[5] = static_cast<unsigned char>((at - 7) >> 8);
      p[8 + 5] = p[6] = static_cast<unsigned char>((at - 7) & 0xff);
      std::ofstream out(path, std::ios::binary | std::ios::trunc);
      out << bytes;
    }
    std::vector<std::string> read, viewed;
    IndexStore reading;
    const bool readAll = reading.openReadingAll(
        path, [&](IndexRecord& r) { read.push_back(std::to_string(r.seq) + r.code + r.name); });
    const std::string readError = reading.error();
    reading.close();
    IndexStore viewing;
    const bool viewedAll = viewing.openViewingAll(path, [&](const RecordView& v) {
      viewed.push_back(std::to_string(v.seq) + std::string(v.texts[field::kCode - 1]) +
                       std::string(v.texts[field::kName - 1]));
    });
    EXPECT_EQ(viewedAll, readAll);
    EXPECT_EQ(viewing.error(), readError);
    EXPECT_EQ(viewed, read);
    // What SQLite reads: the numbers of the rowids, or a damaged file.
    EXPECT_EQ(readAll, rowidColumn);
    if (rowidColumn) {
      EXPECT_EQ(read, (std::vector<std::string>{"10a", "20b"}));
    }
  }
}

// A walk of views whose callback throws: the failure reaches the caller,
// the store goes on serving, and a walk in the middle of a batch sees the
// batch's writes without ending it.
TEST_F(IndexStoreTest, AViewWalkCutShortByAThrowAndAViewWalkInABatch) {
  addN(5);
  ASSERT_TRUE(store.commit());
  int seen = 0;
  EXPECT_THROW(store.forEachRecordView([&](const RecordView&) {
    if (++seen == 3) throw std::runtime_error("stop");
  }),
               std::runtime_error);
  EXPECT_EQ(seen, 3);
  EXPECT_TRUE(store.error().empty());
  store.holdWrites();
  store.goTo(4);
  store.writeField(field::kName, G("改过"));
  std::vector<std::string> names;
  ASSERT_TRUE(store.forEachRecordView(
      [&](const RecordView& v) { names.emplace_back(v.texts[field::kName - 1]); }));
  EXPECT_EQ(names, (std::vector<std::string>{"", "", "", G("改过"), ""}));
  store.rollback();
  EXPECT_FALSE(store.failed());
  store.goTo(4);
  EXPECT_EQ(store.readText(field::kName), "");
  ASSERT_TRUE(store.forEachRecordView([&](const RecordView&) {}));
  store.close();
  ASSERT_TRUE(store.openViewingAll(path, [](const RecordView&) {}));
  EXPECT_EQ(store.recordCount(), 5);
}

TEST(IndexFile, ThingsThatAreNotAnIndexAreRefusedUntouched) {
  TempDir dir;
  const std::pair<std::string, std::string> files[] = {
      {"zero.edb", ""},
      {"garbage.edb", std::string("\x00\x01garbage\xff\xfe", 12)},
      {"text.edb", "SQLite format 3 but not really a database at all, just text\n"},
  };
  for (const auto& [name, bytes] : files) dir.write(name, bytes);
  sqliteFile(dir.file("other.edb"),
             "CREATE TABLE notes(a TEXT, b INTEGER); INSERT INTO notes VALUES('x', 1);");
  // The records table with its last field missing.
  std::string columns;
  const auto& names = fieldNamesUtf8();
  for (size_t i = 0; i + 1 < names.size(); ++i)
    columns += (i ? ", \"" : "\"") + std::string(names[i]) + "\"";
  sqliteFile(dir.file("short.edb"), ("CREATE TABLE records(" + columns + ");").c_str());
  IndexStore::create(dir.file("full.edb"));

  for (const char* name : {"zero.edb", "garbage.edb", "text.edb", "other.edb", "short.edb"}) {
    std::string before, after;
    readFile(dir.file(name), before);
    EXPECT_EQ(IndexStore::check(dir.file(name)), IndexFileState::NotAnIndex) << name;
    IndexStore s;
    EXPECT_FALSE(s.open(dir.file(name))) << name;
    EXPECT_FALSE(s.error().empty());
    int seen = 0;
    EXPECT_FALSE(s.openReadingAll(dir.file(name), [&seen](IndexRecord&) { ++seen; })) << name;
    EXPECT_FALSE(s.isOpen());
    EXPECT_EQ(seen, 0);
    readFile(dir.file(name), after);
    EXPECT_EQ(before, after) << name;
    EXPECT_FALSE(std::filesystem::exists(dir.path() / (std::string(name) + "-journal")));
  }
  EXPECT_EQ(IndexStore::check(dir.file("missing.edb")), IndexFileState::Missing);
  EXPECT_EQ(IndexStore::check(dir.file("full.edb")), IndexFileState::Ok);
}

TEST(IndexFile, CreateRefusesAnExistingFile) {
  TempDir dir;
  dir.write("DOZevu.edb", "mine");
  std::string error;
  EXPECT_FALSE(IndexStore::create(dir.file("DOZevu.edb"), &error));
  std::string bytes;
  readFile(dir.file("DOZevu.edb"), bytes);
  EXPECT_EQ(bytes, "mine");
}

// A process killed in the middle of a long batch of writes leaves a valid
// index that holds at least every record it had committed.
TEST(IndexFile, KillDuringABatchLeavesAValidIndex) {
  TempDir dir;
  const std::string path = dir.file("DOZevu.edb");
  ASSERT_TRUE(IndexStore::create(path));
  int pipefd[2];
  ASSERT_EQ(pipe(pipefd), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(pipefd[0]);
    IndexStore s;
    if (!s.open(path)) _exit(1);
    for (int k = 1;; ++k) {
      s.addRecord(k, "code" + std::to_string(k));
      s.goTo(k);
      s.writeField(field::kName, std::string(300, 'n'));
      if (k % 500 == 0) {
        s.commit();
        const int32_t committed = k;
        if (write(pipefd[1], &committed, sizeof committed) != sizeof committed) _exit(1);
      }
    }
  }
  close(pipefd[1]);
  int32_t committed = 0, value = 0;
  while (committed < 3000 && read(pipefd[0], &value, sizeof value) == sizeof value)
    committed = value;
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  close(pipefd[0]);
  ASSERT_GE(committed, 3000);

  EXPECT_EQ(IndexStore::check(path), IndexFileState::Ok);
  IndexStore s;
  ASSERT_TRUE(s.open(path));
  EXPECT_GE(s.recordCount(), committed);
  for (int k = 1; k <= s.recordCount(); k += 97) {
    s.goTo(k);
    EXPECT_EQ(std::get<int32_t>(s.readField(field::kSeq)), k);
    EXPECT_EQ(s.readText(field::kCode), "code" + std::to_string(k));
  }
}

using namespace std::chrono_literals;
using test::OtherProgram;

// A program killed while its batch had already reached the file leaves the
// journal beside it; the start-up check plays it back (it is no damage) and
// the index is as of its last commit.
TEST(IndexFile, AJournalLeftByAKilledWriteIsPlayedBackNotCalledDamage) {
  TempDir dir;
  const std::string path = dir.file("DOZevu.edb");
  ASSERT_TRUE(IndexStore::create(path));
  {
    IndexStore s;
    ASSERT_TRUE(s.open(path));
    s.addRecord(1, "kept");
  }
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    // A small cache: the batch goes to the file before it is committed.
    sqlite3_exec(db, "PRAGMA cache_size=10; BEGIN;", nullptr, nullptr, nullptr);
    for (int k = 0; k < 2000; ++k)
      sqlite3_exec(db, "INSERT INTO records(\"序号\", \"编码\") VALUES (2, 'lost')", nullptr,
                   nullptr, nullptr);
    _exit(0);  // killed before the commit
  }
  waitpid(child, nullptr, 0);
  ASSERT_TRUE(std::filesystem::exists(path + "-journal"));
  EXPECT_EQ(IndexStore::check(path), IndexFileState::Ok);
  IndexStore s;
  ASSERT_TRUE(s.open(path)) << s.error();
  ASSERT_EQ(s.recordCount(), 1);
  EXPECT_EQ(s.readText(field::kCode), "kept");
}

// (序号, 编码, 名称) of every record, as the file holds them.
std::vector<std::tuple<int, std::string, std::string>> contents(const std::string& path) {
  std::vector<std::tuple<int, std::string, std::string>> out;
  IndexStore s;
  EXPECT_TRUE(s.open(path)) << s.error();
  s.forEachRecord([&](const IndexRecord& r) { out.emplace_back(r.seq, r.code, r.name); });
  return out;
}

// Another program's lock is waited for, and a lock that stays makes the file
// "in use", never "not an index".
TEST(IndexFile, ALockThatStaysIsInUseAndALockThatEndsIsWaitedFor) {
  TempDir dir;
  const std::string path = dir.file("DOZevu.edb");
  ASSERT_TRUE(IndexStore::create(path));
  {
    OtherProgram other(path, OtherProgram::Hold::Writing);
    ASSERT_TRUE(other.holds());
    EXPECT_EQ(IndexStore::check(path, 50ms), IndexFileState::Locked);
    IndexStore s;
    s.setLockWait(50ms);
    EXPECT_FALSE(s.open(path));
    EXPECT_EQ(s.fault(), StoreFault::Locked);
    EXPECT_FALSE(s.openReadingAll(path, [](IndexRecord&) {}));
    EXPECT_EQ(s.fault(), StoreFault::Locked);
  }
  // The other program ends its write well within the wait.
  auto other = std::make_unique<OtherProgram>(path, OtherProgram::Hold::Writing);
  std::thread ends([&] {
    std::this_thread::sleep_for(100ms);
    other->release();
  });
  EXPECT_EQ(IndexStore::check(path, 20s), IndexFileState::Ok);
  ends.join();
  IndexStore s;
  EXPECT_TRUE(s.open(path)) << s.error();
  EXPECT_EQ(s.fault(), StoreFault::None);
}

// A write that fails takes its whole batch back and nothing more is
// written: the file stays as of the last commit, and the store names the
// records whose changes are not in it.
TEST_F(IndexStoreTest, AFailedWriteTakesTheBatchBackAndRefusesTheRest) {
  addN(4);
  ASSERT_TRUE(store.commit());
  const auto before = contents(path);
  struct Case {
    const char* what;
    std::function<void()> fault;  // makes the next writes or the commit fail
    std::function<void()> undo;
  };
  std::unique_ptr<OtherProgram> reader;
  const Case cases[] = {
      {"a full disk", [&] { store.capPages(store.pageCount()); }, [&] { store.capPages(1 << 30); }},
      {"a reader that does not let go",
       [&] {
         store.setLockWait(20ms);
         reader = std::make_unique<OtherProgram>(path, OtherProgram::Hold::Reading);
       },
       [&] { reader.reset(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(store.open(path));
    c.fault();
    for (const int k : {2, 3}) {
      store.goTo(k);
      store.writeField(field::kName, std::string(3000, 'x'));
      store.writeField(field::kAuthor, std::string("a"));
    }
    store.commit();
    EXPECT_TRUE(store.failed());
    EXPECT_FALSE(store.error().empty());
    // Once failed, nothing more is written, even where it would fit.
    store.goTo(4);
    store.writeField(field::kAuthor, std::string("b"));
    store.commit();
    EXPECT_EQ(store.lostRecords(), (std::vector<int>{2, 3, 4}));
    // The store reads what the file holds.
    store.goTo(2);
    EXPECT_EQ(store.readText(field::kName), "");
    c.undo();
    store.close();
    EXPECT_EQ(contents(path), before);
    EXPECT_FALSE(std::filesystem::exists(path + "-journal"));
  }
}

// A batch held whole: other connections read the file as it was until the
// commit; a failure or a rollback leaves it exactly so.
TEST_F(IndexStoreTest, AHeldBatchIsInTheFileWholeOrNotAtAll) {
  addN(3);
  store.close();
  const auto before = contents(path);
  // More records than an unheld batch takes before it commits on its own.
  constexpr int kNew = 20100;
  // The full disk first, while the file is small; the commit last.
  for (const std::string end : {"full disk", "rollback", "commit"}) {
    SCOPED_TRACE(end);
    ASSERT_TRUE(store.open(path));
    if (end == "full disk") store.capPages(store.pageCount() + 5);
    store.holdWrites();
    store.clear();
    for (int k = 1; k <= kNew; ++k) {
      store.addRecord(k, "new" + std::to_string(k));
      if (k % 1000 == 0) store.commitIfOlderThan(0ms);
    }
    EXPECT_EQ(contents(path), before);
    if (end == "rollback") store.rollback();
    else store.commit();
    EXPECT_EQ(store.failed(), end == "full disk");
    store.close();
    if (end == "commit") EXPECT_EQ(contents(path).size(), static_cast<size_t>(kNew));
    else EXPECT_EQ(contents(path), before);
  }
}

}  // namespace
}  // namespace qlx
