#include "export/csv_export.h"

#include <cstdio>
#include <filesystem>

#include "index/index_store.h"
#include "platform/codepage.h"
#include "platform/files.h"

namespace qlx {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

bool needsQuotes(std::string_view v) {
  return v.find_first_of(",\"\r\n") != std::string_view::npos;
}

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

std::string isoDate(const DateTime& dt) {
  if (dt.isNull()) return {};
  char buf[40];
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

CsvWriter::CsvWriter(AtomicFileWriter& out) : out_(out) { out_.write(kByteOrderMark); }

const std::string& CsvWriter::toUtf8(std::string_view gbk) {
  scratch_ = gbkToUtf8(gbk);
  return scratch_;
}

void CsvWriter::field(std::string_view utf8) {
  if (!first_) row_.push_back(',');
  first_ = false;
  appendValue(row_, utf8);
}

void CsvWriter::endRow() {
  row_.append("\r\n");
  out_.write(row_);
  row_.clear();
  first_ = true;
}

const std::vector<std::string>& indexCsvTitles() {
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
  if (std::filesystem::equivalent(nativePath(indexPath), nativePath(csvPath), ec))
    return failWith(CsvExportResult::Failed, "the output file is the index itself");

  IndexStore store;
  if (!store.open(indexPath)) return failWith(CsvExportResult::NotAnIndex, store.error());
  AtomicFileWriter file(csvPath);
  if (!file.ok()) return failWith(CsvExportResult::Failed, file.error());
  CsvWriter csv(file);
  for (const auto& title : indexCsvTitles()) csv.field(title);
  csv.endRow();
  store.forEachRecord([&](const IndexRecord& r) {
    csv.field(std::to_string(r.seq));
    csv.gbkField(r.code);
    csv.gbkField(r.name);
    csv.gbkField(r.author);
    csv.gbkField(r.imageUrl);
    csv.field(r.gone ? "true" : "false");
    // Joined before the conversion: a double-byte character may straddle
    // two pieces.
    csv.gbkField(r.description());
    csv.gbkField(r.mainType);
    for (const auto& tag : r.tags) csv.gbkField(tag);
    csv.field(isoDate(r.updated));
    csv.endRow();
  });
  if (!store.error().empty()) return failWith(CsvExportResult::Failed, store.error());
  store.close();
  if (!file.commit(overwrite)) {
    const bool exists = !overwrite && fileExists(csvPath);
    return failWith(exists ? CsvExportResult::TargetExists : CsvExportResult::Failed, file.error());
  }
  return CsvExportResult::Ok;
}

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
    if (file.commit(true)) return true;
  }
  if (error) *error = file.error();
  return false;
}

}  // namespace qlx
