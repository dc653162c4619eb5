/*
 * Sets the application's names, desktop entry, window icon and Qt's own translations;
 * setUpDesktopIntegration calls the other two functions.
 */
#include "desktop.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace qlx {

QIcon programIcon() {
  QIcon icon;
  // Each size is added from its own file, so the icon can pick the nearest bitmap instead of
  // scaling one.
  for (int size : {16, 24, 32, 48, 64, 128, 256})
    icon.addFile(QStringLiteral(":/icons/qinglanxia-%1.png").arg(size), QSize(size, size));
  return icon;
}

QTranslator* installQtTranslations(QCoreApplication& app, const QLocale& locale) {
  const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
  auto* qt = new QTranslator(&app);
  // The user's locale is tried first, then Simplified Chinese; a translator that loaded neither is
  // deleted, not left with app.
  if (!qt->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"), folder) &&
      !qt->load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qtbase"),
                QStringLiteral("_"), folder)) {
    delete qt;
    return nullptr;
  }
  QCoreApplication::installTranslator(qt);
  return qt;
}

void setUpDesktopIntegration(QApplication& app) {
  QCoreApplication::setOrganizationName(QStringLiteral("qinglanxia"));
  QCoreApplication::setApplicationName(QStringLiteral("qinglanxia"));
  QGuiApplication::setDesktopFileName(QString::fromLatin1(kDesktopEntry));
  QApplication::setWindowIcon(programIcon());
  installQtTranslations(app);
}

}  // namespace qlx
