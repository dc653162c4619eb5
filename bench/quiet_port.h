#pragma once

#include <string>

#include "windows/common/main_state.h"
#include "windows/edit/edit_state.h"

namespace qlx::bench {

// A window that answers OK to every question and otherwise does nothing:
// what the operations cost without the window.
class QuietPort final : public MainPort {
 public:
  bool confirm(const std::string&) override { return true; }
  void inform(const std::string&) override {}
  void processEvents(int) override {}
  void lockMainControls() override {}
  void unlockMainControls() override {}
  void ensureRowVisible(int) override {}
  void focus(Control) override {}
  void selectAllText(Control) override {}
  void setClipboard(const std::string&) override {}
  void openFolder(const std::string&) override {}
  bool pickFolder(const std::string&, std::string&) override { return false; }
};

// EditWindow's counterpart.
class QuietEditPort final : public EditPort {
 public:
  void ensureRowVisible(int) override {}
  void focus(EditControl) override {}
  void selectAllText(EditControl) override {}
  void showNow() override {}
  bool confirm(const std::string&) override { return true; }
  void processEvents(int) override {}
};

}  // namespace qlx::bench
