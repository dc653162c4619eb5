#pragma once

#include <QSize>

class QWidget;

namespace qlx {

// Sizes and places a top-level window whose controls fill area (the window
// itself, or a main window's central widget) at the given size.
//
// The window opens on the screen it was last on when that screen is there,
// at its last place there (moved inside the screen's free area if need be);
// otherwise 50, 50 from the top left of the free area of its owner's
// screen, or of the primary screen. When the window does not fit that screen's free area, its
// controls go into a scroll area and the window becomes resizable, at most
// as large as its controls; it then also gets back its last size. Size and
// place are remembered in the user's settings (QSettings, once the program
// has set its organization name) whenever the window is hidden or closed,
// under the window's object name.
void fitWindow(QWidget* window, QWidget* area, QSize size, const QWidget* owner);

}  // namespace qlx
