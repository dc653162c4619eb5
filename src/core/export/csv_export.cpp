/*
 * Writes CSV files as UTF-8 with a byte order mark, CRLF row ends and quoting where a value needs
 * it. CsvWriter gathers fields in a one-megabyte buffer, converts GBK text to UTF-8 on the way,
 * and hands full buffers to an AtomicFileWriter. exportIndexCsv checks the index, refuses an
 * existing or identical target, then writes a title row and one row per record. exportListCsv
 * writes the chosen columns of each list row. In both, finish must come before commit, or the last
 * buffered bytes never reach the file.
 */
#include "export/csv_export.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "index/index_store.h"
#include "platform/codepage.h"
#include "platform/files.h"

namespace qlx {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
// Rows go to the file a megabyte at a time.
constexpr size_t kBufferBytes = size_t{1} << 20;

// The bytes that make a value quoted: comma, quote, CR and LF. Each is an
// ASCII byte that no GBK character holds, so a GBK text needs quotes
// exactly when its UTF-8 does.
constexpr std::array<bool, 256> makeSpecialTable() {
  std::array<bool, 256> t{};
  t[','] = t['"'] = t['\r'] = t['\n'] = true;
  return t;
}
constexpr std::array<bool, 256> kSpecial = makeSpecialTable();

// Returns at the first special byte; a value without one is written as it stands.
bool needsQuotes(std::string_view v) {
  for (char c : v)
    if (kSpecial[static_cast<unsigned char>(c)]) return true;
  return false;
}

// Quoted values double each quote and wrap the whole value, so a"b,c becomes "a""b,c".
void appendValue(std::string& out, std::string_view v) {
  if (!needsQuotes(v)) {
    out.append(v);
    return;
  }
  out.push_back('"');
  for (char c : v) {
    if (c == '"') out.push_back('"');
    out.push_back(c);
  }
  out.push_back('"');
}

// A null date gives an empty cell. When every part fits its width, the digits are written into a
// template from the right, so month 3 becomes "03". Any other value goes through snprintf with the
// same format.
std::string isoDate(const DateTime& dt) {
  if (dt.isNull()) return {};
  const auto two = [](int v) { return v >= 0 && v <= 99; };
  if (dt.year >= 0 && dt.year <= 9999 && two(dt.month) && two(dt.day) && two(dt.hour) &&
      two(dt.minute) && two(dt.second)) {
    std::string t = "0000-00-00T00:00:00";
    const auto put = [&](size_t at, int v, int digits) {
      for (int k = digits - 1; k >= 0; --k, v /= 10)
        t[at + static_cast<size_t>(k)] = static_cast<char>('0' + v % 10);
    };
    put(0, dt.year, 4);
    put(5, dt.month, 2);
    put(8, dt.day, 2);
    put(11, dt.hour, 2);
    put(14, dt.minute, 2);
    put(17, dt.second, 2);
    return t;
  }
  // 80 bytes hold six ints at full width plus five separators, so snprintf never cuts the text.
  char buf[80];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d", dt.year, dt.month, dt.day,
                dt.hour, dt.minute, dt.second);
  return buf;
}

}  // namespace

std::string csvValue(std::string_view utf8) {
  std::string out;
  appendValue(out, utf8);
  return out;
}

CsvWriter::CsvWriter(AtomicFileWriter& out) : out_(out), buffer_(kBufferBytes, '\0') {
  // The byte order mark goes in first, so even a file with no rows starts with it.
  std::memcpy(room(kByteOrderMark.size()), kByteOrderMark.data(), kByteOrderMark.size());
  used_ += kByteOrderMark.size();
}

// When n bytes no longer fit, the buffer is flushed, and grown if n exceeds its whole size. The
// caller writes at the returned pointer and then advances used_ itself.
char* CsvWriter::room(size_t n) {
  if (buffer_.size() - used_ < n) {
    finish();
    if (buffer_.size() < n) buffer_.resize(n);
  }
  return buffer_.data() + used_;
}

// An empty buffer writes nothing; after a write, filling starts again at the front.
void CsvWriter::finish() {
  if (used_ == 0) return;
  out_.write(std::string_view(buffer_.data(), used_));
  used_ = 0;
}

// first_ is true at the start of each row, so no comma goes before a row's first field.
void CsvWriter::separate() {
  if (!first_) {
    *room(1) = ',';
    ++used_;
  }
  first_ = false;
}

void CsvWriter::field(std::string_view utf8) {
  separate();
  std::string_view value = utf8;
  // scratch_ is reused for every quoted value instead of building a new string each time.
  if (needsQuotes(utf8)) {
    scratch_.clear();
    appendValue(scratch_, utf8);
    value = scratch_;
  }
  std::memcpy(room(value.size()), value.data(), value.size());
  used_ += value.size();
}

void CsvWriter::gbkField(std::string_view gbk) {
  // Quoted values are converted first and then quoted by field. Checking the GBK bytes suffices,
  // since the special bytes mean the same in both encodings.
  if (needsQuotes(gbk)) {
    field(gbkToUtf8(gbk));
    return;
  }
  // Converted straight into the buffer.
  separate();
  // Room is taken for the worst case of kUtf8PerGbkByte per input byte; writeGbkAsUtf8 returns how
  // many bytes it actually wrote.
  used_ += writeGbkAsUtf8(gbk, room(gbk.size() * kUtf8PerGbkByte));
}

void CsvWriter::endRow() {
  std::memcpy(room(2), "\r\n", 2);
  used_ += 2;
  first_ = true;
}

const std::vector<std::string>& indexCsvTitles() {
  // The titles are built once. The description fields become a single "描述" column placed where
  // kDesc1 is, and every other field keeps its UTF-8 name.
  static const std::vector<std::string> titles = [] {
    std::vector<std::string> t;
    const auto& names = fieldNamesUtf8();
    for (int f = 1; f <= field::kCount; ++f) {
      if (f == field::kDesc1) t.emplace_back("描述");
      if (f >= field::kDesc1 && f <= field::kDesc8) continue;
      t.emplace_back(names[static_cast<size_t>(f - 1)]);
    }
    return t;
  }();
  return titles;
}

CsvExportResult exportIndexCsv(const std::string& indexPath, const std::string& csvPath,
                               bool overwrite, std::string* error) {
  auto failWith = [&](CsvExportResult r, const std::string& why) {
    if (error) *error = why;
    return r;
  };
  if (IndexStore::check(indexPath) != IndexFileState::Ok)
    return failWith(CsvExportResult::NotAnIndex, gbkToUtf8(indexPath) + " is not an index file");
  // Refused before any work; the final rename refuses again should the
  // file appear meanwhile.
  if (!overwrite && fileExists(csvPath))
    return failWith(CsvExportResult::TargetExists, gbkToUtf8(csvPath) + " exists");
  // Even when told to replace the target, never the index itself.
  std::error_code ec;
  // When either path does not exist, equivalent sets ec and returns false, so a new target passes
  // this check.
  if (std::filesystem::equivalent(nativePath(indexPath), nativePath(csvPath), ec))
    return failWith(CsvExportResult::Failed, "the output file is the index itself");

  IndexStore store;
  // A store that fails to open is reported as NotAnIndex with the store's own error text.
  if (!store.open(indexPath)) return failWith(CsvExportResult::NotAnIndex, store.error());
  AtomicFileWriter file(csvPath);
  if (!file.ok()) return failWith(CsvExportResult::Failed, file.error());
  CsvWriter csv(file);
  for (const auto& title : indexCsvTitles()) csv.field(title);
  csv.endRow();
  std::string description;
  // The walk's return value is unused; a failure shows up in store.error() afterwards.
  store.forEachRecord([&](const IndexRecord& r) {
    csv.field(std::to_string(r.seq));
    csv.gbkField(r.code);
    csv.gbkField(r.name);
    csv.gbkField(r.author);
    csv.gbkField(r.imageUrl);
    csv.field(r.gone ? "true" : "false");
    // Joined before the conversion: a double-byte character may straddle
    // two pieces.
    description.clear();
    for (const auto& piece : r.desc) description += piece;
    csv.gbkField(description);
    csv.gbkField(r.mainType);
    for (const auto& tag : r.tags) csv.gbkField(tag);
    csv.field(isoDate(r.updated));
    csv.endRow();
  });
  // On a read error the function returns before commit, so the CSV is never committed.
  if (!store.error().empty()) return failWith(CsvExportResult::Failed, store.error());
  store.close();
  // The last partial buffer is written before commit.
  csv.finish();
  if (!file.commit(overwrite)) {
    // A file that appeared since the first check is reported as TargetExists; any other commit
    // failure is Failed.
    const bool exists = !overwrite && fileExists(csvPath);
    return failWith(exists ? CsvExportResult::TargetExists : CsvExportResult::Failed, file.error());
  }
  return CsvExportResult::Ok;
}

// The titles and the cells of each row are written in the order the two vectors give.
bool exportListCsv(const ListState& list, const std::vector<int>& columns,
                   const std::vector<std::string>& titles, const std::string& csvPath,
                   std::string* error) {
  AtomicFileWriter file(csvPath);
  if (file.ok()) {
    CsvWriter csv(file);
    for (const auto& title : titles) csv.field(title);
    csv.endRow();
    for (int r = 0; r < list.rowCount(); ++r) {
      for (int c : columns) csv.gbkField(list.cell(r, c));
      csv.endRow();
    }
    csv.finish();
    // commit(true) replaces any existing file. A failed open or commit leaves the writer's error
    // in *error.
    if (file.commit(true)) return true;
  }
  if (error) *error = file.error();
  return false;
}

}  // namespace qlx
