#pragma once

#include <string>
#include <vector>

#include "copy/copy_job.h"
#include "copy/copy_view.h"
#include "lists/list_state.h"
#include "windows/common/list_window.h"

namespace qlx {

struct MainContext;

// One thumbnail of the grid: the MOD's WorkshopId (its caption) and the
// image made from that MOD's own preview. Until that image is made the item
// shows a placeholder.
struct PictureItem {
  std::string id;
  int image = -1;
  bool marked = false;
  bool highlighted = false;
};

// What PictureWindow shows, as plain state. Texts are GBK.
struct PictureState : CopyShown {
  std::vector<PictureItem> items;  // in the order they were inserted
  int current = -1;                // the current item; -1 when none
  uint64_t itemsVersion = 0;       // bumped whenever items are added or removed

  // Each fill has a number of its own; thumbnails that arrive for an earlier
  // fill are refused. Pending counts this fill's thumbnails not made yet.
  uint64_t fill = 0;
  int thumbnailsPending = 0;

  std::string targetBox;         // 编辑框_目标目录
  bool useDefaultTarget = true;  // 选择框_默认目标目录

  // Handlers (and fills from other windows) running right now; the window
  // defers its close until none does.
  int busy = 0;

  // Where a copy started from PictureWindow shows itself: its log and bars.
  CopyView copyView() { return {CopyWindow::Picture, *this}; }
};

// The window services PictureWindow needs beyond plain state.
class PicturePort {
 public:
  virtual ~PicturePort() = default;
  // A new image list for the grid, whose image k is the 192 x 108 thumbnail
  // of files[k]: the shown images go, thumbnails still being made for an
  // earlier fill are abandoned, and these are made in the background. Each
  // comes back through thumbnailArrived on the window's thread, in any
  // order; one already at hand may come back before this returns.
  virtual void startThumbnails(uint64_t fill, const std::vector<std::string>& files) = 0;
  virtual void focusGrid() = 0;
};

struct PictureContext {
  PictureState& state;
  PicturePort& port;
  MainContext& main;
};

// The most thumbnails one fill shows.
constexpr int kMaxPictures = 76;

// 图片选择 in MainWindow or EditWindow: the marked rows' previews into
// PictureWindow, opened or brought to the front. More than 76 marked rows
// are refused; a MOD whose preview is missing or gives no picture is left
// out, and every other one keeps its own picture.
void fillPictureWindow(ListWindowContext from);

// 选择: the highlighted items are marked; the log tells this and all marks.
void markHighlightedPictures(PictureContext& ctx);
// 全部选择 and 取消选择.
void markAllPictures(PictureState& state);
void unmarkAllPictures(PictureState& state);
// 删除 (the current item) and 全部删除; the images stay where they are.
void deleteCurrentPicture(PictureState& state);
void deleteAllPictures(PictureState& state);
// Double-click: the current item's MOD folder.
void openPictureFolder(PictureContext& ctx);

// What a thumbnail's arrival did to the grid: the row of the item showing
// that image (-1 when none does any more), and whether the item dropped out
// because its preview gave no picture.
struct ThumbnailArrival {
  int row = -1;
  bool dropped = false;
};
// The thumbnail of image `image` of fill `fill` is made, or the preview gave
// no picture (made false: its item drops out, the others keep their own
// images). A thumbnail of an earlier fill changes nothing. When the fill's
// last thumbnail is in, PictureWindow's log says the previews are done.
ThumbnailArrival thumbnailArrived(PictureState& state, uint64_t fill, int image, bool made);

// The marked items as copy rows (no numbers).
std::vector<CopyRow> markedPictureRows(const PictureState& state);

}  // namespace qlx
