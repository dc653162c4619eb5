/*
 * Fills the top of MainWindow from one list row: the caption, the preview picture's bytes or the
 * no-picture flag, the code on the clipboard, and the description read from the index.
 * showCurrentRecord takes the number and code from columns 0 and 1 and hands them to showRecord,
 * which shows the preview and then reads the description. goToShownRow reads the number back out
 * of the caption to scroll the list to that MOD.
 */
#include "windows/common/record_display.h"

#include <climits>

#include "index/index_store.h"
#include "platform/codepage.h"
#include "platform/files.h"
#include "platform/number_text.h"

namespace qlx {

namespace {
// A preview bigger than this is not shown (the file stays as it is).
constexpr int64_t kMaxPictureBytes = 64ll << 20;
}  // namespace

// Example: "a<br>b" gives "a\r\nb\r\n"; "a<br>" gives "a\r\n", because the empty piece after the
// last marker is dropped.
std::string descriptionBoxText(std::string_view d) {
  if (d.empty()) return {};
  std::string out;
  size_t pos = 0;
  for (;;) {
    const size_t br = d.find("<br>", pos);
    if (br == std::string_view::npos) {
      if (pos < d.size()) {
        out.append(d.substr(pos));
        out += "\r\n";
      }
      break;
    }
    out.append(d.substr(pos, br - pos));
    out += "\r\n";
    pos = br + 4;
  }
  return out;
}

void showPreview(MainContext& ctx, const std::string& numberText, const std::string& code) {
  MainState& s = ctx.state;
  ctx.port.setClipboard(code);
  s.previewCaption = gbk("预览图:") + numberText + "/" + code;
  const std::string picture = ctx.modFile(code, ".jpg");
  s.startPicture = false;
  // Cleared first, so a missing or oversized picture never leaves the previous MOD's bytes
  // showing.
  s.pictureBytes.clear();
  if (!code.empty() && fileExists(picture)) {
    s.noPreviewVisible = false;
    readFile(picture, s.pictureBytes, kMaxPictureBytes);
  } else {
    s.noPreviewVisible = true;
  }
  // Bumped on every call, including when the picture stays empty.
  ++s.pictureVersion;
}

void showRecord(MainContext& ctx, const std::string& numberText, const std::string& code,
                int recordNo) {
  showPreview(ctx, numberText, code);
  IndexStore store;
  std::string description;
  op::settleIndex(ctx);
  // When the index cannot be opened, the description stays empty and the box is cleared.
  if (ctx.openIndex(store)) {
    store.goTo(recordNo);
    description = store.currentRecord().description();
    store.closeAll();
  }
  ctx.state.modInfo = descriptionBoxText(description);
}

void showCurrentRecord(MainContext& ctx, int row) {
  const ListState& list = ctx.state.list;
  if (!list.validRow(row)) return;
  const std::string number(list.cell(row, 0));
  const std::string code(list.cell(row, 1));
  // Clamped into int: a number text such as "99999999999" becomes INT_MAX.
  const long long n = leadingInteger(number);
  showRecord(ctx, number, code,
             n > INT_MAX   ? INT_MAX
             : n < INT_MIN ? INT_MIN
                           : static_cast<int>(n));
}

void openModFolder(MainContext& ctx, int row) {
  if (!ctx.state.list.validRow(row)) return;
  ctx.port.openFolder(ctx.modFolder(ctx.state.list.cell(row, 1)));
}

void goToShownRow(MainContext& ctx, int k) {
  const std::string& c = ctx.state.previewCaption;
  const size_t slash = c.find('/');
  // The number stands from byte 8 (after the 7-byte "预览图:") up to the "/".
  long long number = 0;
  if (slash != std::string::npos && slash > 7)
    number = leadingInteger(std::string_view(c).substr(7, slash - 7));
  ctx.port.focus(Control::List);
  const long long count = ctx.state.list.rowCount();
  // The shown MOD's row: after a sort the row that shows its number.
  const int shown = number >= 1 && number <= count ? ctx.state.list.rowOfRecord(number) : -1;
  // After a sort, number becomes the shown row plus one, so t is that row.
  if (shown >= 0) number = shown + 1;
  const long long t = number - 1;
  auto visible = [&](long long row) {
    if (row >= 0 && row < count) ctx.port.ensureRowVisible(static_cast<int>(row));
  };
  // Example: count 100, number 50, k 47: row 96 is made visible first, then row 49, which leaves
  // row 49 near the top of the view.
  if (count - number > 23) {
    visible(t + k);
  } else {
    visible(count - 1);
  }
  visible(t);
}

}  // namespace qlx
