#pragma once

#include <QString>
#include <optional>

#include "main_window.h"
#include "windows/common/main_state.h"
#include "windows/edit/edit_state.h"
#include "windows/picture/pictures.h"

namespace qlx {

class HttpClient;

// The plain states the program's windows show. EditWindow's and
// PictureWindow's are made anew for each window of theirs that opens.
struct WindowStates {
  MainState main;
  std::optional<EditState> edit;
  std::optional<PictureState> picture;
};

// The program's windows over their states, as main() runs them and the
// window tests start them. The states are made first and go last: MainWindow
// goes first and takes EditWindow and PictureWindow (its child windows) with
// it, so no window, list view or copy worker outlives the state it shows.
struct WindowSet {
  explicit WindowSet(const QString& runDir, HttpClient* http = nullptr)
      : mainWindow(states, runDir, http) {}

  WindowStates states;
  MainWindow mainWindow;
};

}  // namespace qlx
