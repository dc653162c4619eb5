#pragma once

#include <cstdint>
#include <string>

namespace qlx {

// The three windows with a copy button; they differ in what they log and
// what they reset after a copy.
enum class CopyWindow { Main, Edit, Picture };

// The two progress bars of a window: 进度条1 counts items, 进度条2 shows
// the current file in percent.
struct CopyBars {
  bool visible = true;
  int64_t max1 = 0, pos1 = 0;
  int64_t pos2 = 0;
};

// What a window shows of a copy, as part of the window's own state (each
// window's state is one): touched only on the window's thread, where the
// worker posts its changes.
struct CopyShown {
  std::string log;         // 编辑框_查找结果, only ever appended to
  std::string statusText;  // 编辑框_复制框; PictureWindow has none and logs instead
  // MainWindow shows its status line only while an operation or a copy runs.
  bool statusVisible = true;
  CopyBars copyBars;
};

// Where a copy started from a window shows itself: which window it is, and
// that window's state.
struct CopyView {
  CopyWindow kind;
  CopyShown& shown;
};

}  // namespace qlx
