#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "lists/list_state.h"
#include "platform/clock.h"
#include "windows/common/list_window.h"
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

// What EditWindow shows, as plain state: a list window (one column per
// field it shows) and its own boxes. Texts are GBK.
struct EditState : ListWindowState {
  EditState();

  bool backupPreviews = true;  // 选择框_备份预览图

  std::string minHours;  // 编辑框_最少时间
  std::string maxHours;  // 编辑框_最多时间
  int category = 0;      // the ticked category radio button: 0 主分类, 1..3 分类1..3
};

// The window services an EditWindow operation needs beyond plain state.
// Those of a list window (confirm, processEvents, ensureRowVisible,
// focusList) come from ListWindowPort; processEvents renders both windows.
class EditPort : public ListWindowPort {
 public:
  virtual void focus(EditControl control) = 0;
  void focusList() override { focus(EditControl::List); }
  virtual void selectAllText(EditControl control) = 0;
  // Shows the state now without taking any user input (an operation that
  // does not process window events still shows its status texts).
  virtual void showNow() = 0;
};

// Everything an EditWindow operation works on: its own window, and
// MainWindow's state and services for what it shows there.
struct EditContext {
  EditState& state;
  EditPort& port;
  MainContext& main;
  Clock now = systemNow;

  // EditWindow as a list window.
  ListWindowContext listWindow() { return {state, port, main}; }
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
