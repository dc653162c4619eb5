/*
 * Checks desktop conventions the program keeps. Qt's own dialog buttons follow the user's locale,
 * or stay Chinese where Qt has no texts for it. The installed desktop entry names the
 * application's window class and icon, and every window carries an icon in small and large sizes.
 * The main window's result log opens at the top of its usage guide. Tab moves focus out of each
 * result log without changing its text. Each slot builds its own run folder and main window, so
 * none depends on another's state.
 */
#include <QApplication>
#include <QFile>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBlock>
#include <QTranslator>
#include <QtTest>

#include "log_view.h"
#include "desktop.h"
#include "edit_window.h"
#include "gui_support.h"
#include "picture_window.h"
#include "sort_window.h"

using namespace qlx;
using namespace qlx::guitest;

class DesktopConventionsTest : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void qtsOwnDialogsSpeakTheUsersLanguageOrChinese_data();
  void qtsOwnDialogsSpeakTheUsersLanguageOrChinese();
  void everyWindowHasTheProgramsIconAndBelongsToItsDesktopEntry();
  void theUsageGuideOpensAtItsFirstStep();
  void tabLeavesTheResultLogs();
};

// Esperanto expects the Chinese text, so a locale Qt cannot translate must leave the Chinese
// Cancel caption in place rather than falling back to English.
void DesktopConventionsTest::qtsOwnDialogsSpeakTheUsersLanguageOrChinese_data() {
  QTest::addColumn<QLocale>("locale");
  QTest::addColumn<QString>("cancel");
  QTest::newRow("Simplified Chinese")
      << QLocale(QLocale::Chinese, QLocale::China) << QStringLiteral("取消");
  QTest::newRow("German") << QLocale(QLocale::German, QLocale::Germany)
                          << QStringLiteral("Abbrechen");
  QTest::newRow("a language Qt has no texts for")
      << QLocale(QLocale::Esperanto) << QStringLiteral("取消");
}

void DesktopConventionsTest::qtsOwnDialogsSpeakTheUsersLanguageOrChinese() {
  QFETCH(QLocale, locale);
  QFETCH(QString, cancel);
  QTranslator* installed = installQtTranslations(*qApp, locale);
  QVERIFY2(installed, "Qt's translations are installed (qt6-translations-l10n)");
  // The box is built but never shown: its Cancel button's caption alone reveals which translation
  // is active.
  QMessageBox box(QMessageBox::Question, QStringLiteral("提示"), QStringLiteral("?"),
                  QMessageBox::Ok | QMessageBox::Cancel);
  QCOMPARE(box.button(QMessageBox::Cancel)->text(), cancel);
  // Removing and deleting the translator means the next data row sees only its own translator.
  QCoreApplication::removeTranslator(installed);
  delete installed;
}

void DesktopConventionsTest::everyWindowHasTheProgramsIconAndBelongsToItsDesktopEntry() {
  setUpDesktopIntegration(*qApp);
  // The entry the desktop knows the program by is the one data/ installs,
  // and on X11 it is found by the windows' class, the application's name.
  QFile entry(QStringLiteral(QT_TESTCASE_SOURCEDIR "/../data/") +
              QGuiApplication::desktopFileName() + QStringLiteral(".desktop"));
  // The file name is the failure message, so a missing entry shows the path it was looked for at.
  QVERIFY2(entry.open(QIODevice::ReadOnly), qPrintable(entry.fileName()));
  const QByteArray text = entry.readAll();
  // The surrounding newlines make each match a whole line, so a longer class or icon value that
  // merely starts the same would not pass.
  QVERIFY(text.contains("\nStartupWMClass=" + QCoreApplication::applicationName().toUtf8() + "\n"));
  QVERIFY(text.contains("\nIcon=qinglanxia\n"));

  RunDir dir({"3001"});
  auto w = startMainWindow(dir.path());
  w->createEditWindow();
  w->createPictureWindow();
  // The sort window is opened on EditWindow's list with EditWindow as parent, so it is checked
  // alongside the three other windows.
  QWidget* sort =
      SortWindow::open(w->state().sort, w->editWindow()->state().list, {}, w->editWindow());
  for (QWidget* window :
       std::vector<QWidget*>{w.get(), w->editWindow(), w->pictureWindow(), sort}) {
    const QList<QSize> sizes = window->windowIcon().availableSizes();
    // Both the smallest and the largest size must be present; pixmap(48) then asks for a size in
    // between, which must not come out empty.
    QVERIFY2(sizes.contains(QSize(16, 16)) && sizes.contains(QSize(256, 256)),
             qPrintable(window->objectName()));
    QVERIFY(!window->windowIcon().pixmap(48).isNull());
  }
}

void DesktopConventionsTest::theUsageGuideOpensAtItsFirstStep() {
  RunDir dir;
  auto w = startMainWindow(dir.path());
  // Waiting for the window to be exposed lets layout and scrolling settle before the scroll value
  // is read.
  QVERIFY(QTest::qWaitForWindowExposed(w.get()));
  auto* log = child<LogView>(w.get(), "编辑框_查找结果");
  QCOMPARE(log->verticalScrollBar()->value(), 0);
  // paragraphAt near the top-left corner reads what is at the top of the viewport, which must be
  // the guide's first heading.
  QVERIFY(log->paragraphAt(QPoint(4, 4)).startsWith(QStringLiteral("初次使用说明")));
}

void DesktopConventionsTest::tabLeavesTheResultLogs() {
  RunDir dir({"3001"});
  auto w = startMainWindow(dir.path());
  w->createEditWindow();
  w->createPictureWindow();
  // The edit and picture windows reuse the object name 编辑框_查找结果, so a name alone does not pick one
  // log.
  const struct {
    QWidget* window;
    const char* name;
  } logs[] = {{w.get(), "编辑框_查找结果"},
              {w.get(), "编辑框_MOD信息"},
              {w->editWindow(), "编辑框_查找结果"},
              {w->pictureWindow(), "编辑框_查找结果"}};
  for (const auto& l : logs) {
    // The window's own log: the other windows are MainWindow's children.
    LogView* log = nullptr;
    for (auto* found : l.window->findChildren<LogView*>(QString::fromUtf8(l.name)))
      if (found->window() == l.window) log = found;
    QVERIFY(log);
    const QString before = log->toPlainText();
    l.window->activateWindow();
    // QTRY_COMPARE polls until the window is really active, since key focus only reaches an active
    // window.
    QTRY_COMPARE(QApplication::activeWindow(), l.window);
    log->setFocus(Qt::TabFocusReason);
    QVERIFY(log->hasFocus());
    QTest::keyClick(log, Qt::Key_Tab);
    // After Tab the log must have lost focus and hold the same text, so the key moved focus
    // instead of being typed in.
    QVERIFY2(!log->hasFocus(), l.name);
    QCOMPARE(log->toPlainText(), before);
  }
}

QLX_GUI_TEST_MAIN(DesktopConventionsTest)
#include "desktop_conventions_test.moc"
