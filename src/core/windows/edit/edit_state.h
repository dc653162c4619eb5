#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "lists/list_state.h"
#include "platform/clock.h"
#include "windows/common/main_state.h"

namespace qlx {

// EditWindow's list: 1.序号 .. 10.更新日期.
namespace editcol {
constexpr int kSeq = 0, kCode = 1, kName = 2, kAuthor = 3, kGone = 4, kMainType = 5, kTag1 = 6,
              kUpdated = 9, kCount = 10;
}  // namespace editcol

// The field each column of EditWindow's list shows (图片地址 and the
// description are not shown).
int editColumnField(int column);

// Controls an EditWindow operation moves the input focus to or selects text in.
enum class EditControl { List, JumpBox };

// What EditWindow shows, as plain state. Texts are GBK.
struct EditState {
  EditState();

  ListState list{editcol::kCount};

  // The result log 编辑框_查找结果, only ever appended to, and the status
  // line 编辑框_复制框.
  std::string log;
  void appendLog(std::string_view text) { log.append(text); }
  std::string statusText;
  CopyBars copyBars;  // 进度条1 and 进度条2, always shown

  bool progress = true;        // 选择框_进度显示
  bool fuzzy = true;           // 选择框_模糊查找
  bool backupPreviews = true;  // 选择框_备份预览图

  std::string minHours;         // 编辑框_最少时间
  std::string maxHours;         // 编辑框_最多时间
  std::string jumpText;         // 编辑框_跳转
  std::string searchCondition;  // 编辑框_查找条件
  int category = 0;             // the ticked category radio button: 0 主分类, 1..3 分类1..3

  // Handlers running right now; the window defers its close until none does.
  int busy = 0;
  // Set when the user closed the window during a long operation: the
  // operation stops after the item it is on.
  bool stopRequested = false;
};

// The window services an EditWindow operation needs beyond plain state.
class EditPort {
 public:
  virtual ~EditPort() = default;
  // Makes a row visible by the least scrolling; an index outside the list is ignored.
  virtual void ensureRowVisible(int row) = 0;
  virtual void focus(EditControl control) = 0;
  virtual void selectAllText(EditControl control) = 0;
  // Shows the state now without taking any user input (an operation that
  // does not process window events still shows its status texts).
  virtual void showNow() = 0;
  // OK/Cancel box titled "提示" over this window; true for OK.
  virtual bool confirm(const std::string& text) = 0;
  // Renders both windows and processes pending window events for up to waitMs.
  virtual void processEvents(int waitMs) = 0;
};

// Everything an EditWindow operation works on: its own window, and
// MainWindow's state and services for what it shows there.
struct EditContext {
  EditState& state;
  EditPort& port;
  MainContext& main;
  Clock now = systemNow;
};

// The time window of the two hour boxes. A file h whole hours old (h
// truncated toward zero, negative for a file dated in the future) is inside
// when minHours <= h <= maxHours; 0 and 0 mean any age. A missing file
// (no time) is inside only when any age is.
bool inTimeWindow(std::optional<TimePoint> fileTime, TimePoint now, long long minHours,
                  long long maxHours);
// The same with the boxes' texts read now and the file's own time.
bool inTimeWindow(const EditContext& ctx, std::string_view path);

// Whether a typed character may enter a hour box: every one but "-".
bool timeBoxAccepts(char32_t typed);

// Leaving the upper hour box: keeps the window at least one hour wide by
// raising the upper bound to lower + 1. An empty or 0 lower bound changes nothing.
void keepTimeGap(EditState& state);

}  // namespace qlx
