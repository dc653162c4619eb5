/*
 * Holds EditWindow's column-to-field table and the rules of its two hour boxes. EditState hands
 * the table to ListWindowState, editColumnField reads it, and inTimeWindow and keepTimeGap read
 * the boxes' texts through leadingInteger.
 */
#include "windows/edit/edit_state.h"

#include <chrono>
#include <climits>
#include <iterator>
#include <vector>

#include "platform/codepage.h"
#include "platform/number_text.h"

namespace qlx {

namespace {
// Indexed by editcol column; column 7 is the field after kTag1, which lies between kTag1 and
// kTag3.
constexpr int kFields[editcol::kCount] = {
    field::kSeq,      field::kCode, field::kName,     field::kAuthor, field::kGone,
    field::kMainType, field::kTag1, field::kTag1 + 1, field::kTag3,   field::kUpdated};
}  // namespace

EditState::EditState()
    : ListWindowState(CopyWindow::Edit, std::vector<int>(std::begin(kFields), std::end(kFields))) {
  log = gbk("本窗口为信息显示窗口，欢迎使用！");
}

int editColumnField(int column) {
  // Any column outside 0..9 gives field 0.
  return column >= 0 && column < editcol::kCount ? kFields[column] : 0;
}

bool inTimeWindow(std::optional<TimePoint> fileTime, TimePoint now, long long minHours,
                  long long maxHours) {
  if (minHours == 0 && maxHours == 0) return true;
  if (!fileTime) return false;
  // duration_cast truncates toward zero: a file 90 minutes old has h = 1, so bounds 2 and 5 leave
  // it outside.
  const long long h = std::chrono::duration_cast<std::chrono::hours>(now - *fileTime).count();
  return minHours <= h && h <= maxHours;
}

bool inTimeWindow(const EditContext& ctx, std::string_view path) {
  return inTimeWindow(lastWriteTime(path), ctx.now(), leadingInteger(ctx.state.minHours),
                      leadingInteger(ctx.state.maxHours));
}

bool timeBoxAccepts(char32_t typed) { return typed != U'-'; }

void keepTimeGap(EditState& state) {
  const long long lower = leadingInteger(state.minHours);
  if (lower == 0) return;
  const long long upper = leadingInteger(state.maxHours);
  if (upper > lower) return;  // whole hours: at least one hour apart
  // Lower 5 with upper 3 or empty gives upper 6; a lower bound of LLONG_MAX is copied unchanged,
  // since adding 1 would overflow.
  state.maxHours = num(lower == LLONG_MAX ? lower : lower + 1);
}

}  // namespace qlx
