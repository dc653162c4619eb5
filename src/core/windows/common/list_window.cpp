/*
 * Behaviour shared by MainWindow and EditWindow as list windows. It covers field-to-column lookup,
 * stop requests, the status line that comes and goes only in MainWindow, and mapping list rows to
 * index records. RowRecords tries each row's own 序号 first and reads every code only once, when
 * that fails. The mark and author-search buttons pass the window's list and log to the list-level
 * operations.
 */
#include "windows/common/list_window.h"

#include <utility>

#include "index/index_store.h"
#include "lists/jump.h"
#include "lists/marks.h"
#include "platform/number_text.h"
#include "windows/common/main_state.h"

namespace qlx {

ListWindowState::ListWindowState(CopyWindow kind, std::vector<int> columnFields)
    : CopyShown{{}, {}, kind != CopyWindow::Main, CopyBars{kind != CopyWindow::Main}},
      list(static_cast<int>(columnFields.size())),
      kind_(kind),
      columnFields_(std::move(columnFields)) {}

int ListWindowState::columnOf(int fieldNo) const {
  for (size_t c = 0; c < columnFields_.size(); ++c)
    if (columnFields_[c] == fieldNo) return static_cast<int>(c);
  return -1;
}

bool ListWindowContext::stopRequested() const {
  // Either window's flag stops the operation, so closing MainWindow also stops work started from
  // another window.
  return state.stopRequested || main.state.stopRequested;
}

void ListWindowContext::showStatus() {
  if (state.statusComesAndGoes() && state.progress) state.statusVisible = true;
}

void ListWindowContext::holdAndHideStatus() {
  if (!state.statusComesAndGoes()) return;
  // Events are processed before the status line is hidden, so the final status is drawn and stays
  // visible for finishWaitMs.
  port.processEvents(main.finishWaitMs);
  state.statusVisible = false;
}

void ListWindowContext::hideStatus() {
  if (state.statusComesAndGoes()) state.statusVisible = false;
}

void RowRecords::readCodes() {
  if (codesRead_) return;
  codesRead_ = true;
  codes_.reserve(static_cast<size_t>(store_.recordCount()));
  // codes_ holds the nth code visited at n - 1, and its size after the push is that code's 1-based
  // number. emplace keeps an existing entry, so a duplicate code maps to its first record.
  store_.forEachKey([this](int32_t, const std::string& c) {
    codes_.push_back(c);
    firstOf_.emplace(c, static_cast<int>(codes_.size()));
  });
}

int RowRecords::recordOf(std::string_view seqText, const std::string& code) {
  const long long n = leadingInteger(seqText);
  // Fast path, for example: seqText "12" whose 编码 equals codes_[11] gives 12. A number outside 1
  // to the count skips this path.
  if (codesRead_) {
    if (n >= 1 && n <= static_cast<long long>(codes_.size()) &&
        codes_[static_cast<size_t>(n - 1)] == code)
      return static_cast<int>(n);
  } else if (n >= 1 && n <= store_.recordCount()) {
    // Before the codes are read, only the named record is visited, not every key.
    store_.goTo(static_cast<int>(n));
    if (store_.currentRecord().code == code) return static_cast<int>(n);
  }
  // On any mismatch, all codes are read once; later rows then use the map or the vector and never
  // the store.
  readCodes();
  const auto it = firstOf_.find(code);
  return it != firstOf_.end() ? it->second : 0;
}

void markHighlightedRows(ListWindowContext w) {
  markHighlightedRows(w.state.list, w.state.log, w.port);
}

void markAllRows(ListWindowContext w) { markAllRows(w.state.list, w.state.log); }

void unmarkAllRows(ListWindowContext w) {
  // The flag is true only for MainWindow, which alone reports 取消选择 in its log.
  unmarkAllRows(w.state.list, w.state.log, w.state.kind() == CopyWindow::Main);
}

void findAuthorsWorks(ListWindowContext w) {
  findAuthorsWorks(w.state.list, w.state.log, w.state.fuzzy, w.port);
}

}  // namespace qlx
