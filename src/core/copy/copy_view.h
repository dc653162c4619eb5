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

// Where a window shows its copy: fields of the window's own state, touched
// only on the window's thread (the worker posts its changes there).
struct CopyView {
  CopyWindow kind = CopyWindow::Main;
  std::string* log = nullptr;
  std::string* status = nullptr;  // 编辑框_复制框; PictureWindow has none
  bool* statusVisible = nullptr;  // MainWindow hides its status line between copies
  CopyBars* bars = nullptr;
};

}  // namespace qlx
