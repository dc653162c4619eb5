#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <random>
#include <sys/wait.h>

#include "export/csv_export.h"
#include "index/index_store.h"
#include "platform/files.h"
#include "support/fakes.h"

namespace qlx {
namespace {

using test::G;
using test::TempDir;

using Rows = std::vector<std::vector<std::string>>;

const std::string kBom = "\xEF\xBB\xBF";
const std::string kReplacement = "\xEF\xBF\xBD";

std::string readAll(const std::string& path) {
  std::string bytes;
  EXPECT_TRUE(readFile(path, bytes));
  return bytes;
}

int run(const std::string& command) {
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Reads a CSV file back with Python's csv module, the way other programs
// will: each value comes back hex-encoded, so any byte survives the trip.
Rows readWithPython(const std::string& csvPath) {
  const std::string script =
      "import csv,sys\n"
      "with open(sys.argv[1], newline='', encoding='utf-8-sig') as f:\n"
      "  for row in csv.reader(f, strict=True):\n"
      "    print(' '.join(v.encode('utf-8').hex() or '-' for v in row))\n";
  const std::string command = std::string(QLX_PYTHON) + " -c \"$QLX_SCRIPT\" '" + csvPath + "'";
  setenv("QLX_SCRIPT", script.c_str(), 1);
  std::FILE* p = popen(command.c_str(), "r");
  EXPECT_NE(p, nullptr);
  if (!p) return {};
  std::string out;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  EXPECT_EQ(pclose(p), 0) << "python could not read " << csvPath;
  Rows rows;
  size_t pos = 0;
  while (pos < out.size()) {
    const size_t end = out.find('\n', pos);
    const std::string line = out.substr(pos, end - pos);
    pos = end == std::string::npos ? out.size() : end + 1;
    std::vector<std::string> row;
    size_t f = 0;
    while (f <= line.size()) {
      size_t sp = line.find(' ', f);
      if (sp == std::string::npos) sp = line.size();
      std::string hex = line.substr(f, sp - f), value;
      if (hex != "-")
        for (size_t k = 0; k + 1 < hex.size(); k += 2)
          value.push_back(static_cast<char>(std::stoi(hex.substr(k, 2), nullptr, 16)));
      row.push_back(value);
      f = sp + 1;
    }
    rows.push_back(row);
  }
  return rows;
}

TEST(CsvValue, QuotesOnlyWhatMustBeQuoted) {
  const struct {
    std::string in, out;
  } cases[] = {
      {"", ""},
      {"plain text", "plain text"},
      {" spaces kept ", " spaces kept "},
      {"a,b", "\"a,b\""},
      {"say \"hi\"", "\"say \"\"hi\"\"\""},
      {"\"", "\"\"\"\""},
      {"line\nbreak", "\"line\nbreak\""},
      {"cr\ronly", "\"cr\ronly\""},
      {"crlf\r\n", "\"crlf\r\n\""},
      {"中文,逗号", "\"中文,逗号\""},
  };
  for (const auto& c : cases) EXPECT_EQ(csvValue(c.in), c.out) << c.in;
}

// An index of records whose values try to break the file: separators,
// quotes and line breaks inside values, bytes that are not GBK, and a
// Chinese character cut in two by the description's piece boundary.
class IndexCsvTest : public ::testing::Test {
 protected:
  void SetUp() override {
    index = dir.file("DOZevu.edb");
    out = dir.file("out.csv");
    ASSERT_TRUE(IndexStore::create(index));
    IndexStore store;
    ASSERT_TRUE(store.open(index));

    IndexRecord hostile;
    hostile.seq = 7;
    hostile.code = "123456789";
    hostile.name = G("名称, \"引号\"");
    hostile.author = G("作者\r\n第二行\n第三行\r");
    hostile.imageUrl = "http://a/b?x=1,2";
    hostile.gone = true;
    // 255 ASCII bytes, then 青 straddling pieces 1 and 2.
    hostile.desc = splitDescription(std::string(255, 'd') + G("青岚匣"));
    hostile.mainType = std::string("A\x80") + "B\xFF" + "C\x81";  // not GBK
    hostile.tags = {G("标签"), "", "t\"3"};
    hostile.updated = DateTime{2015, 3, 24, 20, 0, 5};
    store.addFullRecord(hostile);

    IndexRecord plain;
    plain.seq = -1;
    plain.code = "42";
    store.addFullRecord(plain);
    store.close();
  }

  TempDir dir;
  std::string index, out;
};

TEST_F(IndexCsvTest, PythonReadsBackEveryValue) {
  ASSERT_EQ(exportIndexCsv(index, out, false), CsvExportResult::Ok);
  const Rows rows = readWithPython(out);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0], (std::vector<std::string>{"序号", "编码", "名称", "作者", "图片地址",
                                               "是否失效", "描述", "主分类", "明细分类1",
                                               "明细分类2", "明细分类3", "更新日期"}));
  EXPECT_EQ(rows[1], (std::vector<std::string>{
                         "7", "123456789", "名称, \"引号\"", "作者\r\n第二行\n第三行\r",
                         "http://a/b?x=1,2", "true", std::string(255, 'd') + "青岚匣",
                         "A" + kReplacement + "B" + kReplacement + "C" + kReplacement, "标签", "",
                         "t\"3", "2015-03-24T20:00:05"}));
  EXPECT_EQ(rows[2],
            (std::vector<std::string>{"-1", "42", "", "", "", "false", "", "", "", "", "", ""}));
}

TEST_F(IndexCsvTest, BytesOfTheFile) {
  ASSERT_EQ(exportIndexCsv(index, out, false), CsvExportResult::Ok);
  const std::string bytes = readAll(out);
  EXPECT_EQ(bytes.rfind(kBom + "序号,编码,", 0), 0u);
  EXPECT_NE(bytes.find("\r\n7,123456789,\"名称, \"\"引号\"\"\",\"作者\r\n第二行\n第三行\r\","),
            std::string::npos);
  // The last row, CR LF ended; unset values are empty, not quoted.
  EXPECT_EQ(bytes.substr(bytes.size() - 24), "\r\n-1,42,,,,false,,,,,,\r\n");
}

TEST_F(IndexCsvTest, RefusesWhatItMustNotTouch) {
  // Not an index: nothing written.
  dir.write("notes.edb", "just text");
  std::string error;
  EXPECT_EQ(exportIndexCsv(dir.file("notes.edb"), out, false, &error), CsvExportResult::NotAnIndex);
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(exportIndexCsv(dir.file("missing.edb"), out, false), CsvExportResult::NotAnIndex);
  EXPECT_FALSE(fileExists(out));

  // An existing file stays as it is without overwrite, and is replaced with it.
  dir.write("out.csv", "keep me");
  EXPECT_EQ(exportIndexCsv(index, out, false), CsvExportResult::TargetExists);
  EXPECT_EQ(readAll(out), "keep me");
  EXPECT_EQ(exportIndexCsv(index, out, true), CsvExportResult::Ok);
  EXPECT_EQ(readAll(out).substr(0, 3), kBom);

  // Not even with overwrite over the index itself, by any of its names.
  std::filesystem::create_symlink(index, dir.path() / "link.csv");
  for (const std::string& target : {index, dir.file("link.csv")})
    EXPECT_EQ(exportIndexCsv(index, target, true), CsvExportResult::Failed) << target;
  EXPECT_EQ(IndexStore::check(index), IndexFileState::Ok);
  std::filesystem::remove(dir.path() / "link.csv");

  // A folder that cannot take the file: a failure, and no file left behind.
  EXPECT_EQ(exportIndexCsv(index, dir.file("no/such/folder.csv"), false), CsvExportResult::Failed);
  int files = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir.path()))
    files += e.is_regular_file();
  EXPECT_EQ(files, 3);  // the index, notes.edb, out.csv
}

// The command-line tool: exit status and the file it leaves, per call.
TEST_F(IndexCsvTest, ToolRefusesOverwritingWithoutForce) {
  const std::string tool = std::string(QLX_TOOLS_DIR) + "/qlx_export_csv";
  const std::string in = "'" + index + "'", target = "'" + out + "'";
  const struct {
    std::string args;
    int status;
    bool written;  // out.csv holds an export afterwards
  } steps[] = {
      {"", 2, false},
      {in, 2, false},
      {"--bogus " + in + " " + target, 2, false},
      {"'" + dir.file("missing.edb") + "' " + target, 1, false},
      {in + " " + target, 0, true},
      {in + " " + target, 1, true},
      {"--force " + in + " " + target, 0, true},
  };
  for (const auto& s : steps) {
    EXPECT_EQ(run(tool + " " + s.args + " 2>/dev/null"), s.status) << s.args;
    EXPECT_EQ(fileExists(out), s.written) << s.args;
  }
  dir.write("out.csv", "old");
  EXPECT_EQ(run(tool + " " + in + " " + target + " 2>/dev/null"), 1);
  EXPECT_EQ(readAll(out), "old");
}

TEST(ListCsv, WritesTheChosenColumnsInTheirOrder) {
  TempDir dir;
  ListState list(4);
  list.appendRow({"1", G("甲"), "a,b", "x"});
  list.appendRow({"2", G("乙"), "\xFF", "y"});
  const std::string out = dir.file("list.csv");
  dir.write("list.csv", "replaced by the export");
  ASSERT_TRUE(exportListCsv(list, {2, 0, 1}, {"C", "序号", "名称"}, out));
  EXPECT_EQ(readAll(out), kBom + "C,序号,名称\r\n\"a,b\",1,甲\r\n" + kReplacement + ",2,乙\r\n");
  EXPECT_EQ(readWithPython(out),
            (Rows{{"C", "序号", "名称"}, {"a,b", "1", "甲"}, {kReplacement, "2", "乙"}}));

  std::string error;
  EXPECT_FALSE(exportListCsv(list, {0}, {"A"}, dir.file("no/folder.csv"), &error));
  EXPECT_FALSE(error.empty());
}

// The exports as they were first written, value by value: each value
// converted to UTF-8 on its own and quoted when it must be, a row at a
// time. The buffered writer must give exactly these bytes.
std::string valueByValue(const std::vector<std::vector<std::string>>& gbkRows,
                         const std::vector<std::string>& utf8Titles) {
  std::string out = kBom;
  auto row = [&](const std::vector<std::string>& values) {
    for (size_t i = 0; i < values.size(); ++i) out += (i ? "," : "") + csvValue(values[i]);
    out += "\r\n";
  };
  row(utf8Titles);
  for (const auto& gbkRow : gbkRows) {
    std::vector<std::string> values;
    for (const auto& v : gbkRow) values.push_back(gbkToUtf8(v));
    row(values);
  }
  return out;
}

// Values from every corner: separators, quotes and line breaks, Chinese
// and bytes that are not GBK (a lead byte before a quote included), long
// runs of ASCII, and the empty value.
std::string randomValue(std::mt19937& rng) {
  static const std::vector<std::string> pieces = {G("名称"),
                                                  G("青岚匣"),
                                                  ",",
                                                  "\"",
                                                  "\r",
                                                  "\n",
                                                  "\r\n",
                                                  "\x80",
                                                  "\xFF",
                                                  "\x81\"",
                                                  "\x81",
                                                  std::string(1, '\0'),
                                                  "plain ascii text ",
                                                  "x",
                                                  std::string(300, 'd'),
                                                  G("，")};
  std::string v;
  for (int k = static_cast<int>(rng() % 6); k > 0; --k) v += pieces[rng() % pieces.size()];
  return v;
}

std::string isoDateText(const DateTime& d) {
  if (d.isNull()) return "";
  char buf[80];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d", d.year, d.month, d.day, d.hour,
                d.minute, d.second);
  return buf;
}

// Over a megabyte of output, so the writer's buffer fills several times.
TEST(IndexCsv, SameBytesAsValueByValue) {
  TempDir dir;
  const std::string index = dir.file("DOZevu.edb"), out = dir.file("out.csv");
  ASSERT_TRUE(IndexStore::create(index));
  IndexStore store;
  ASSERT_TRUE(store.open(index));
  const std::vector<DateTime> dates = {{},
                                       {2015, 3, 24, 20, 0, 5},
                                       {1, 1, 1, 0, 0, 0},
                                       {9999, 12, 31, 23, 59, 59},
                                       {2016, 2, 29, 7, 8, 9}};
  std::mt19937 rng(17);
  std::vector<std::vector<std::string>> rows;
  std::vector<std::string> dateTexts;
  for (int k = 1; k <= 700; ++k) {
    IndexRecord r;
    r.seq = k % 50 == 0 ? -k : k;
    r.code = std::to_string(1000000 + k);
    r.name = randomValue(rng);
    r.author = randomValue(rng);
    r.imageUrl = randomValue(rng);
    r.gone = rng() % 2;
    std::string description = randomValue(rng) + std::string(1000 + rng() % 1000, 'q');
    for (int n = static_cast<int>(rng() % 8); n > 0; --n) description += randomValue(rng);
    r.desc = splitDescription(description);
    r.mainType = randomValue(rng);
    for (auto& t : r.tags) t = randomValue(rng);
    r.updated = dates[rng() % dates.size()];
    store.addFullRecord(r);
    rows.push_back({std::to_string(r.seq), r.code, r.name, r.author, r.imageUrl,
                    r.gone ? "true" : "false", r.description(), r.mainType, r.tags[0], r.tags[1],
                    r.tags[2], isoDateText(r.updated)});
  }
  store.close();
  ASSERT_EQ(exportIndexCsv(index, out, false), CsvExportResult::Ok);
  const std::string bytes = readAll(out);
  EXPECT_GT(bytes.size(), size_t{1} << 20);
  EXPECT_TRUE(bytes == valueByValue(rows, indexCsvTitles()));
}

// A list's cells as shown, one of them larger than the writer's buffer.
TEST(ListCsv, SameBytesAsValueByValue) {
  TempDir dir;
  std::mt19937 rng(23);
  ListState list(3);
  std::vector<std::vector<std::string>> rows;
  for (int r = 0; r < 500; ++r) {
    std::vector<std::string> cells = {randomValue(rng), randomValue(rng), randomValue(rng)};
    if (r == 250) cells[1] = std::string(3 << 20, 'z') + G("长");
    list.appendRow(cells);
    rows.push_back({cells[2], cells[0]});
  }
  const std::string out = dir.file("list.csv");
  ASSERT_TRUE(exportListCsv(list, {2, 0}, {"C", "A,\"B\""}, out));
  EXPECT_TRUE(readAll(out) == valueByValue(rows, {"C", "A,\"B\""}));
  rows.clear();
  for (int r = 0; r < list.rowCount(); ++r) rows.push_back({std::string(list.cell(r, 1))});
  ASSERT_TRUE(exportListCsv(list, {1}, {"B"}, out));
  EXPECT_TRUE(readAll(out) == valueByValue(rows, {"B"}));
}

// The streaming writer: nothing appears under the target's name before the
// commit, and an abandoned or refused write leaves no temporary file.
TEST(AtomicFileWriter, TargetAppearsWholeOrNotAtAll) {
  TempDir dir;
  const std::string target = dir.file("t.csv");
  auto count = [&] {
    int n = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path())) ++n;
    return n;
  };
  {
    AtomicFileWriter w(target);
    ASSERT_TRUE(w.ok());
    w.write(std::string(1 << 20, 'x'));  // larger than the buffer
    EXPECT_FALSE(fileExists(target));
  }
  EXPECT_EQ(count(), 0);
  {
    AtomicFileWriter w(target);
    w.write("first");
    ASSERT_TRUE(w.commit(false));
  }
  {
    AtomicFileWriter w(target);
    w.write("second");
    EXPECT_FALSE(w.commit(false));
    EXPECT_FALSE(w.error().empty());
  }
  EXPECT_EQ(readAll(target), "first");
  EXPECT_EQ(count(), 1);
  {
    AtomicFileWriter w(target);
    w.write(std::string(300000, 'y'));
    w.write("z");
    ASSERT_TRUE(w.commit(true));
  }
  EXPECT_EQ(readAll(target), std::string(300000, 'y') + "z");
  EXPECT_EQ(count(), 1);
}

// An export killed while writing leaves its temporary file (as large as the
// export) behind. The next export into that folder removes what killed
// exports left there, whatever their target; a running writer's file and
// files that are not the program's stay.
TEST(CsvExport, AnExportClearsWhatKilledExportsLeftInItsFolder) {
  const long ended = test::endedProcessId();
  for (const bool wholeIndex : {false, true}) {
    TempDir dir;
    const std::string stale[] = {test::leftoverName("out.csv", ended),
                                 test::leftoverName("other.csv", ended)};
    const std::string kept[] = {test::leftoverName("out.csv", 1), "out.csv.Ab12Cd", "out.csv.part"};
    for (const std::string& name : stale) dir.write(name, std::string(100000, 'x'));
    for (const std::string& name : kept) dir.write(name, "kept");
    const std::string out = dir.file("out.csv");
    if (wholeIndex) {
      const std::string index = dir.file("DOZevu.edb");
      IndexStore::create(index);
      EXPECT_EQ(exportIndexCsv(index, out, false), CsvExportResult::Ok);
    } else {
      ListState list(1);
      list.appendRow({"1"});
      EXPECT_TRUE(exportListCsv(list, {0}, {"A"}, out));
    }
    for (const std::string& name : stale) EXPECT_FALSE(fileExists(dir.file(name))) << name;
    for (const std::string& name : kept) EXPECT_EQ(readAll(dir.file(name)), "kept") << name;
    EXPECT_TRUE(fileExists(out));
  }
}

// A disk that fails the write, the sync or the rename fails the commit: the
// target keeps what it held and no temporary file stays.
TEST(AtomicFileWriter, AFullDiskFailsTheCommitAndLeavesNothing) {
  for (const WriteStep step : {WriteStep::Write, WriteStep::Sync, WriteStep::Rename}) {
    TempDir dir;
    const std::string target = dir.file("t.csv");
    dir.write("t.csv", "before");
    setWriteFault([step](WriteStep s, const std::string&) { return s == step ? ENOSPC : 0; });
    {
      AtomicFileWriter w(target);
      ASSERT_TRUE(w.ok());
      w.write(std::string(1 << 20, 'x'));
      EXPECT_FALSE(w.commit(true));
      EXPECT_FALSE(w.error().empty());
    }
    setWriteFault({});
    EXPECT_EQ(readAll(target), "before");
    int files = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path())) ++files;
    EXPECT_EQ(files, 1);
  }
}

}  // namespace
}  // namespace qlx
