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
// image made from that MOD's own preview.
struct PictureItem {
  std::string id;
  int image = -1;
  bool marked = false;
  bool highlighted = false;
};

// What PictureWindow shows, as plain state. Texts are GBK.
struct PictureState {
  std::vector<PictureItem> items;  // in the order they were inserted
  int current = -1;                // the current item; -1 when none
  uint64_t itemsVersion = 0;       // bumped whenever items are added or removed

  std::string log;               // 编辑框_查找结果, only ever appended to
  std::string targetBox;         // 编辑框_目标目录
  bool useDefaultTarget = true;  // 选择框_默认目标目录
  CopyBars copyBars;

  // Handlers (and fills from other windows) running right now; the window
  // defers its close until none does.
  int busy = 0;
};

// The window services PictureWindow needs beyond plain state.
class PicturePort {
 public:
  virtual ~PicturePort() = default;
  // Makes 192 x 108 thumbnails of preview files into a new image list, in
  // order: for each file the index of its image there, or -1 when the file
  // gives no picture. The shown images stay until useNewThumbnails.
  virtual std::vector<int> makeThumbnails(const std::vector<std::string>& files) = 0;
  // The grid's items go and the new image list replaces the old one.
  virtual void useNewThumbnails() = 0;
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

// The marked items as copy rows (no numbers).
std::vector<CopyRow> markedPictureRows(const PictureState& state);

}  // namespace qlx
