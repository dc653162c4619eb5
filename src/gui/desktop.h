#pragma once

#include <QIcon>
#include <QLocale>

class QApplication;
class QCoreApplication;
class QTranslator;

namespace qlx {

// The name of the program's desktop entry (data/), without ".desktop".
inline constexpr const char* kDesktopEntry = "io.github.qinglanxia.Qinglanxia";

// Ties the program to the desktop: the desktop entry its windows belong to
// (so a taskbar shows the menu entry's name and icon), the icon of every
// window, the name the user's settings are kept under, and Qt's own dialog
// and button texts in the user's language.
void setUpDesktopIntegration(QApplication& app);

// Loads Qt's own translations (file dialogs, standard buttons) for a locale,
// or for Simplified Chinese, the program's own language, when that locale
// has none. Returns the installed translator, owned by app; nullptr when
// neither is installed on the system.
QTranslator* installQtTranslations(QCoreApplication& app, const QLocale& locale = QLocale());

// The program's icon at the icon theme's sizes.
QIcon programIcon();

}  // namespace qlx
