#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "lists/list_state.h"

namespace qlx {

class AtomicFileWriter;

// CSV as RFC 4180 writes it, in UTF-8 for spreadsheet programs: a byte order
// mark first (without it they read the file in the system's code page), rows
// ended by CR LF, and a value quoted when it holds a comma, a quote, CR or LF,
// its quotes doubled. The program's GBK texts are converted on the way out;
// a byte that is not GBK becomes U+FFFD. Rows gather in a large buffer that
// goes to the file in one piece when full and at finish().
class CsvWriter {
 public:
  explicit CsvWriter(AtomicFileWriter& out);
  CsvWriter(const CsvWriter&) = delete;
  CsvWriter& operator=(const CsvWriter&) = delete;

  void field(std::string_view utf8);
  void gbkField(std::string_view gbk);
  void endRow();
  // Writes what is gathered; before the file is committed.
  void finish();

 private:
  // Room for n more bytes at the end of the buffer.
  char* room(size_t n);
  void separate();

  AtomicFileWriter& out_;
  std::string buffer_;
  size_t used_ = 0;  // bytes of buffer_ that hold rows
  std::string scratch_;
  bool first_ = true;
};

// One value as it appears in a CSV row, quoted when it must be.
std::string csvValue(std::string_view utf8);

enum class CsvExportResult { Ok, NotAnIndex, TargetExists, Failed };

// Writes every record of an index to a CSV file: a title row, then per
// record 序号, 编码, 名称, 作者, 图片地址, 是否失效 (true/false), the
// description (描述1 to 描述8 joined), 主分类, 明细分类1 to 3 and 更新日期
// (ISO 8601, empty when unset). The records are streamed from the index and
// the file appears whole or not at all. An existing target is replaced only
// with overwrite. Paths are GBK; error gets a reason in UTF-8 on failure.
CsvExportResult exportIndexCsv(const std::string& indexPath, const std::string& csvPath,
                               bool overwrite, std::string* error = nullptr);

// The titles of the index export's columns (UTF-8).
const std::vector<std::string>& indexCsvTitles();

// Writes the rows of a list as it is shown: the given columns in the given
// order under the given titles (UTF-8), every row in the list's order.
// Replaces an existing file (the user chose it in a save dialog).
bool exportListCsv(const ListState& list, const std::vector<int>& columns,
                   const std::vector<std::string>& titles, const std::string& csvPath,
                   std::string* error = nullptr);

}  // namespace qlx
