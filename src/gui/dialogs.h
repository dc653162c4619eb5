#pragma once

#include <QString>

class QWidget;

namespace qlx {

// Message boxes and pickers. The pickers are the desktop's own file dialogs
// where the platform offers them; with Qt::AA_DontUseNativeDialogs (as the
// window tests run) they are Qt's own, and a test can find the active modal
// dialog, read it and press its buttons.
namespace dialogs {
// OK/Cancel box titled "提示"; true for OK.
bool confirm(QWidget* parent, const QString& text);
// Box with only an OK button and the caption "信息：".
void inform(QWidget* parent, const QString& text);
// Yes/No box with the warning icon and the caption "信息："; true for Yes.
bool askYesNo(QWidget* parent, const QString& text);
// Folder picker; an empty text when cancelled.
QString pickFolder(QWidget* parent, const QString& title, const QString& start);
// File picker for opening; an empty text when cancelled.
QString pickOpenFile(QWidget* parent, const QString& title, const QString& start,
                     const QString& filter);
// File picker for saving, starting at a proposed file; an empty text when
// cancelled.
QString pickSaveFile(QWidget* parent, const QString& start, const QString& filter);
// A filter of "description|pattern|..." pairs in the toolkit's form.
QString nameFilters(const QString& pairs);
// File picker for saving (it asks before replacing a file); an empty text
// when cancelled. A name typed without a suffix gets defaultSuffix.
QString pickSaveFile(QWidget* parent, const QString& title, const QString& start,
                     const QString& filter, const QString& defaultSuffix);
}  // namespace dialogs

}  // namespace qlx
