#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "copy/copy_view.h"
#include "lists/list_state.h"
#include "lists/list_view.h"

namespace qlx {

class IndexStore;
struct MainContext;

// What MainWindow and EditWindow share as list windows, as plain state:
// the list, the result log, the status line and the copy's bars (what a
// copy shows), the two check boxes, the search and jump boxes, and whether
// a handler runs. Texts are GBK. MainWindow shows its status line
// 编辑框_复制框 only while an operation runs (and progress display is on),
// and hides its copy bars between copies; EditWindow always shows both.
struct ListWindowState : CopyShown {
  // kind: the window (Main or Edit); columnFields: the field number each
  // column of the list shows.
  ListWindowState(CopyWindow kind, std::vector<int> columnFields);

  CopyWindow kind() const { return kind_; }

  ListState list;

  void appendLog(std::string_view text) { log.append(text); }

  bool progress = true;  // 选择框_进度显示
  bool fuzzy = true;     // 选择框_模糊查找

  std::string searchCondition;  // 编辑框_查找条件
  std::string jumpText;         // 编辑框_跳转

  // Handlers running right now; the window defers its close until none does.
  int busy = 0;
  // Set when the user closed the window during a long operation: the
  // operation stops after the item it is on.
  bool stopRequested = false;

  // Whether the status line comes and goes with the operations (MainWindow).
  bool statusComesAndGoes() const { return kind_ == CopyWindow::Main; }
  // The column that shows a field; -1 when none does.
  int columnOf(int fieldNo) const;
  // Where a copy started from this window shows itself.
  CopyView copyView() { return {kind_, *this}; }

 private:
  CopyWindow kind_;
  std::vector<int> columnFields_;
};

// The window services an operation on a list window needs beyond plain
// state; MainPort and EditPort are ones.
class ListWindowPort : public ListViewPort {
 public:
  // OK/Cancel box titled "提示" over this window; true for OK.
  virtual bool confirm(const std::string& text) = 0;
  // Renders the state and processes pending window events for up to waitMs.
  virtual void processEvents(int waitMs) = 0;
};

// Everything an operation on "the marked rows of a list window" works on:
// the window's list state and port, and MainWindow's context (the index,
// the content folder and its controls, locked while the operation runs).
// For MainWindow itself state and port are MainWindow's own.
struct ListWindowContext {
  ListWindowState& state;
  ListWindowPort& port;
  MainContext& main;

  // The user closed this window or MainWindow during the operation.
  bool stopRequested() const;
  // At the start of a long operation: MainWindow's status line shows while
  // progress display is on.
  void showStatus();
  // At its end, while the controls are still locked: MainWindow keeps the
  // final status in sight for a moment and then hides it.
  void holdAndHideStatus();
  // After it returned (at whatever step): MainWindow's status line goes.
  void hideStatus();
};

// Which record of the index a list row stands for: the one its own 序号
// names when that record holds the row's 编码; otherwise (the index was
// rebuilt or appended to since the list was filled) the first record with
// that 编码; 0 when no record has it. The records' codes are read in one
// pass over the keys, at the first row whose number does not fit (or at
// once, for an operation on many rows); never once per row.
class RowRecords {
 public:
  explicit RowRecords(IndexStore& store) : store_(store) {}
  // Reads every record's code now.
  void readCodes();
  // seqText and code as the row shows them (columns 1.序号 and 2.编码).
  int recordOf(std::string_view seqText, const std::string& code);

 private:
  IndexStore& store_;
  bool codesRead_ = false;
  std::vector<std::string> codes_;  // record n's 编码 at n - 1
  std::unordered_map<std::string, int> firstOf_;
};

// The three mark buttons of a list window: 选择 marks the highlighted rows,
// 全部选择 all rows and 取消选择 none; MainWindow reports every one in its
// log, EditWindow not 取消选择.
void markHighlightedRows(ListWindowContext w);
void markAllRows(ListWindowContext w);
void unmarkAllRows(ListWindowContext w);
// 选中作者查作品: every row by an author of the marked rows.
void findAuthorsWorks(ListWindowContext w);

}  // namespace qlx
