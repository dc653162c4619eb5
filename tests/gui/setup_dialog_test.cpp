/*
 * Checks the first-start set-up dialog against a home folder built in a temporary directory.
 * Machine writes a libraryfolders.vdf that lists two libraries, with three items in the first and
 * one in the second, and found() passes that home to findWorkshopFolders to get the folders the
 * dialog offers. Each test builds a SetupDialog or calls runSetup, presses its buttons, and checks
 * the settings file, the index file, or that the data folder was never made. Browsing goes through
 * a FolderPicker callback, and noPicker makes any unexpected call show as a warning.
 */
#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include "gui_support.h"
#include "index/index_store.h"
#include "setup_dialog.h"
#include "text.h"

using namespace qlx;
using namespace qlx::guitest;

class SetupDialogTest : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void okWithTheFirstFolderFound();
  void okAfterBrowsing();
  void cancelEndsAFirstStartWithTodaysMessage();
  void anUnwritableDataFolderIsReportedAndNothingMade();
  void aFolderOutsideGbkIsReportedAndNothingMade();
};

namespace {

// A home with a Steam installation holding items in its own library and
// in a second one, and the data folder the set-up fills.
struct Machine {
  QTemporaryDir dir;
  // Members are initialized in declaration order, so dir exists before home and library are built
  // from its path, and home exists before data.
  QString home = dir.path() + QStringLiteral("/home");
  QString library = dir.path() + QStringLiteral("/disk/SteamLibrary");
  QString data = home + QStringLiteral("/.local/share/qinglanxia");
  static QString content(const QString& lib) {
    return lib + QStringLiteral("/steamapps/workshop/content/255710");
  }
  QString root() const { return home + QStringLiteral("/.local/share/Steam"); }
  Machine() {
    for (const char* item : {"1001", "1002", "1003"})
      QDir().mkpath(content(root()) + QLatin1Char('/') + QLatin1String(item));
    QDir().mkpath(content(library) + QStringLiteral("/2001"));
    QFile list(root() + QStringLiteral("/steamapps/libraryfolders.vdf"));
    list.open(QIODevice::WriteOnly);
    // Two entries, 0 for the default root and 1 for the second library, with the paths written
    // into the quoted strings as UTF-8.
    list.write("\"libraryfolders\"\n{\n\t\"0\"\n\t{\n\t\t\"path\"\t\t\"" + root().toUtf8() +
               "\"\n\t}\n\t\"1\"\n\t{\n\t\t\"path\"\t\t\"" + library.toUtf8() + "\"\n\t}\n}\n");
  }
  std::vector<WorkshopFolder> found() const {
    return findWorkshopFolders(home.toStdString(), std::string());
  }
  QStringList dataFiles() const {
    return QDir(data).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
  }
  QByteArray settings() const {
    // If ZEZuroz.txt is missing, the open fails and readAll gives empty bytes, so the comparisons
    // fail rather than crash.
    QFile f(data + QStringLiteral("/ZEZuroz.txt"));
    f.open(QIODevice::ReadOnly);
    return f.readAll();
  }
};

FolderPicker noPicker() {
  // Logs a warning and returns an empty path, so a browse that should not happen shows up in the
  // test output.
  return [](QWidget*, const QString&, const QString&) {
    qWarning("the folder picker was not expected");
    return QString();
  };
}

QAbstractButton* dialogButton(SetupDialog& d, QDialogButtonBox::StandardButton which) {
  return child<QDialogButtonBox>(&d, "按钮组_确定取消")->button(which);
}

// The page prefix that the settings file holds on its second line.
const QByteArray kPrefix = "https://steamcommunity.com/sharedfiles/filedetails/?id=";

}  // namespace

void SetupDialogTest::okWithTheFirstFolderFound() {
  Machine m;
  SetupDialog d(m.data, m.found(), noPicker());
  d.show();
  auto* list = child<QListWidget>(&d, "列表框_创意工坊位置");
  QCOMPARE(list->count(), 2);
  // The first folder found is preselected.
  QCOMPARE(list->currentRow(), 0);
  QVERIFY(list->item(0)->text().contains(QStringLiteral("3个MOD")));
  QVERIFY(list->item(1)->text().contains(QStringLiteral("1个MOD")));
  QVERIFY(!child<QLabel>(&d, "标签_未找到")->isVisible());
  QVERIFY(child<QLabel>(&d, "标签_数据文件夹")->text().contains(m.data));

  dialogButton(d, QDialogButtonBox::Ok)->click();
  QCOMPARE(d.result(), int(QDialog::Accepted));
  QVERIFY(d.setupResult().indexCreated);
  const QString chosen = QDir(Machine::content(m.root())).canonicalPath();
  // The settings hold the chosen folder in canonical form, then the page prefix, each followed by
  // a newline.
  QCOMPARE(m.settings(), chosen.toUtf8() + "\n" + kPrefix + "\n");

  // The main window opens on the new folder and offers to index it at once.
  auto w = startMainWindow(m.data);
  QCOMPARE(child<QLineEdit>(w.get(), "编辑框_创意工坊位置")->text(), chosen);
  QCOMPARE(child<QLineEdit>(w.get(), "编辑框_创意工坊页面")->text(), QString::fromUtf8(kPrefix));
  auto seen = answerNextMessageBox(QMessageBox::Ok);
  w->offerNewIndex();
  QVERIFY(seen->shown);
  QVERIFY(seen->text.contains(QStringLiteral("现在就新建索引吗")));
  // Ok was answered, so the three items of the chosen folder became rows.
  QCOMPARE(w->state().list.rowCount(), 3);
}

void SetupDialogTest::okAfterBrowsing() {
  Machine m;
  const QString picked = m.dir.path() + QStringLiteral("/elsewhere/255710");
  for (const char* item : {"7", "8"})
    QDir().mkpath(picked + QLatin1Char('/') + QLatin1String(item));
  QStringList asked;
  // With no folders found, the not-found label shows and Ok stays disabled until a folder is
  // browsed.
  SetupDialog d(m.data, {}, [&](QWidget*, const QString& title, const QString&) {
    asked << title;
    return picked;
  });
  d.show();
  auto* list = child<QListWidget>(&d, "列表框_创意工坊位置");
  QVERIFY(child<QLabel>(&d, "标签_未找到")->isVisible());
  QVERIFY(!dialogButton(d, QDialogButtonBox::Ok)->isEnabled());

  child<QPushButton>(&d, "按钮_浏览")->click();
  QCOMPARE(asked, QStringList{QStringLiteral("浏览创意工坊下载MOD所在的文件夹")});
  QCOMPARE(list->count(), 1);
  QCOMPARE(list->currentRow(), 0);
  QVERIFY(list->item(0)->text().contains(QStringLiteral("2个MOD")));
  QVERIFY(!child<QLabel>(&d, "标签_未找到")->isVisible());
  // The same folder picked again is chosen, not listed twice.
  child<QPushButton>(&d, "按钮_浏览")->click();
  QCOMPARE(list->count(), 1);

  dialogButton(d, QDialogButtonBox::Ok)->click();
  QCOMPARE(d.result(), int(QDialog::Accepted));
  QCOMPARE(m.settings(), picked.toUtf8() + "\n" + kPrefix + "\n");
  // After Ok, the dialog has also written an index file that IndexStore::check accepts.
  QCOMPARE(IndexStore::check(fromQ(m.data + QStringLiteral("/DOZevu.edb"))), IndexFileState::Ok);
}

void SetupDialogTest::cancelEndsAFirstStartWithTodaysMessage() {
  for (const bool firstStart : {true, false}) {
    Machine m;
    // Cancels the set-up window once it is up, then answers (and records)
    // any message box; the timer ends with this round.
    QStringList messages;
    QTimer watcher;
    // Polls every 10 ms: a SetupDialog found as the active modal widget is cancelled, and a
    // QMessageBox has its text recorded before Ok is clicked.
    connect(&watcher, &QTimer::timeout, [&messages] {
      QWidget* modal = QApplication::activeModalWidget();
      if (auto* d = qobject_cast<SetupDialog*>(modal)) {
        dialogButton(*d, QDialogButtonBox::Cancel)->click();
      } else if (auto* box = qobject_cast<QMessageBox*>(modal)) {
        messages << box->text();
        box->button(QMessageBox::Ok)->click();
      }
    });
    watcher.start(10);
    // runSetup returns only after the timer has cancelled the dialog, and it reports Cancelled in
    // both rounds.
    QCOMPARE(runSetup(fromQ(m.data), m.found(), firstStart, noPicker()), SetupStep::Cancelled);
    if (firstStart) {
      // Only a first start shows the exit message; a later start cancels silently.
      QCOMPARE(messages, QStringList{QStringLiteral("DOZevu.edb文件不存在，现在将退出！")});
    } else {
      QVERIFY(messages.isEmpty());
    }
    // In both rounds, cancelling leaves no data folder.
    QVERIFY(!QDir(m.data).exists());
  }
}

void SetupDialogTest::anUnwritableDataFolderIsReportedAndNothingMade() {
  Machine m;
  // A file where a folder of the data folder's path should be: not even the
  // superuser can make the folder.
  const QString blocker = m.home + QStringLiteral("/.local/state");
  QFile file(blocker);
  QVERIFY(file.open(QIODevice::WriteOnly));
  file.close();
  // The data path runs through a plain file, so making the folder fails whatever the permissions.
  const QString data = blocker + QStringLiteral("/qinglanxia");
  SetupDialog d(data, m.found(), noPicker());
  d.show();
  auto seen = answerNextMessageBox(QMessageBox::Ok);
  dialogButton(d, QDialogButtonBox::Ok)->click();
  QVERIFY(seen->shown);
  QVERIFY(seen->text.contains(QStringLiteral("无法创建数据文件夹")));
  QVERIFY(seen->text.contains(QStringLiteral("没有创建或改动任何文件")));
  QVERIFY(d.isVisible());  // another folder may be chosen, or Cancel
  QVERIFY(!d.setupResult().ok);
  // The blocking file is still a file, so nothing was made in its place.
  QVERIFY(QFileInfo(blocker).isFile());
}

void SetupDialogTest::aFolderOutsideGbkIsReportedAndNothingMade() {
  Machine m;
  // The emoji in the path is outside GBK, which the dialog refuses on Ok.
  const QString picked = m.dir.path() + QStringLiteral("/🎮/255710");
  QDir().mkpath(picked + QStringLiteral("/1"));
  SetupDialog d(m.data, m.found(),
                [&](QWidget*, const QString&, const QString&) { return picked; });
  d.show();
  child<QPushButton>(&d, "按钮_浏览")->click();
  // The picked folder is added after the two found ones, as row 2, and becomes current.
  QCOMPARE(child<QListWidget>(&d, "列表框_创意工坊位置")->currentRow(), 2);
  auto seen = answerNextMessageBox(QMessageBox::Ok);
  dialogButton(d, QDialogButtonBox::Ok)->click();
  QVERIFY(seen->shown);
  QVERIFY(seen->text.contains(QStringLiteral("GBK")));
  QVERIFY(d.isVisible());
  // After the refusal, no data folder exists.
  QVERIFY(!QDir(m.data).exists());
}

QLX_GUI_TEST_MAIN(SetupDialogTest)
#include "setup_dialog_test.moc"
