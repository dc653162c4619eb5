/*
 * Drives the main window end to end in a temporary run folder made by RunDir. Startup must build
 * every named control at a fixed place with fixed initial states. A missing or foreign data file,
 * or a folder held by another FolderLock, must make startUp fail with one message box. A started
 * window must list every record. Further cases cover the twelve controls that lockMainControls
 * disables, the folder browse dialog, building an index from the content folder's subfolders,
 * closing during an operation's final pause, and clicking and double-clicking rows. Message boxes
 * are answered ahead of time by helpers that record what was shown, and file URLs the program
 * opens are routed to UrlCatcher.
 */
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDesktopServices>
#include <QUrl>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFontDatabase>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <QtTest>

#include <unistd.h>

#include "log_view.h"
#include "gui_support.h"
#include "index/index_store.h"
#include "platform/folder_lock.h"
#include "text.h"

using namespace qlx;
using namespace qlx::guitest;

class MainWindowTest : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void startsWithEveryControlInItsPlace();
  void missingDataFilesEndTheProgramWithTheirMessage();
  void aFileThatIsNotAnIndexIsRefusedUntouched();
  void aSecondProgramOnTheFolderIsToldWhoHoldsItAndEnds();
  void listShowsEveryRecord();
  void lockDisablesExactlyTheTwelveControls();
  void browsePicksAFolderOrKeepsTheOldOne();
  void buildingAnIndexFillsTheList();
  void closingDuringAnOperationWaitsForIt();
  void aClickedRowIsShownAndDoubleClicksFindItAgain();
};

// Records the addresses the program asks the desktop to open.
class UrlCatcher : public QObject {
  Q_OBJECT
 public:
  // Each URL handed to open, in arrival order.
  QList<QUrl> opened;
 public Q_SLOTS:
  // Found by name through QDesktopServices::setUrlHandler, so it has to stay a slot that takes a
  // const QUrl&.
  void open(const QUrl& url) { opened << url; }
};

void MainWindowTest::startsWithEveryControlInItsPlace() {
  RunDir dir;
  auto w = startMainWindow(dir.path());
  QCOMPARE(w->windowTitle(), QStringLiteral("青岚匣（Lanshan21 V1.76） - 主窗口"));
  // The window opens at a fixed size and position.
  QCOMPARE(w->size(), QSize(1004, 834));
  QCOMPARE(w->pos(), QPoint(50, 50));

  // Controls are looked up by object name, so renaming a widget in the window code breaks this
  // list.
  const char* names[] = {"分组框_基本信息",
                         "标签1",
                         "编辑框_创意工坊位置",
                         "按钮_浏览创意工坊位置",
                         "标签2",
                         "编辑框_创意工坊页面",
                         "按钮_备份",
                         "按钮_恢复",
                         "按钮_图片选择",
                         "编辑框_MOD信息",
                         "编辑框_查找结果",
                         "分组框_预览图",
                         "图片框_预览图",
                         "超级链接框_无预览图",
                         "分组框_索引编排",
                         "按钮_新建索引",
                         "按钮_追加索引",
                         "按钮_下载网页源码",
                         "按钮_导入说明",
                         "按钮_获取预览图信息",
                         "按钮_下载预览图",
                         "按钮_全部选择",
                         "按钮_选择",
                         "按钮_取消选择",
                         "编辑框_复制框",
                         "分组框_操作控制",
                         "组合框_查找项目",
                         "编辑框_查找条件",
                         "选择框_模糊查找",
                         "选择框_进度显示",
                         "按钮_文本输入查找",
                         "按钮_选中作者查作品",
                         "按钮_复制到",
                         "编辑框_跳转",
                         "按钮_跳转",
                         "按钮_新窗口",
                         "进度条2",
                         "进度条1",
                         "超级列表框1",
                         "标签3"};
  // The name is the failure message, so a missing control is reported by name.
  for (const char* name : names) QVERIFY2(child(w.get(), name), name);

  // Places are relative to the parent. 标签1's caption needs more than its
  // 120 pixels: the label widens, and the box beside it gives way from the
  // left, keeping its right edge.
  const QRect label1 = child(w.get(), "标签1")->geometry();
  QCOMPARE(label1.topLeft(), QPoint(8, 24));
  QVERIFY(label1.width() > 120);
  // Worked: if the label ends at x 143, the box starts at 144 and is 296 wide, so it still ends
  // just before 440.
  QCOMPARE(child(w.get(), "编辑框_创意工坊位置")->geometry(),
           QRect(label1.right() + 1, 16, 440 - (label1.right() + 1), 24));
  QCOMPARE(child(w.get(), "编辑框_创意工坊位置")->parentWidget()->objectName(),
           QStringLiteral("分组框_基本信息"));
  QCOMPARE(child(w.get(), "超级链接框_无预览图")->geometry(), QRect(103, 71, 160, 48));
  QCOMPARE(child(w.get(), "超级链接框_无预览图")->parentWidget()->objectName(),
           QStringLiteral("图片框_预览图"));
  QCOMPARE(child(w.get(), "组合框_查找项目")->parentWidget()->objectName(),
           QStringLiteral("分组框_操作控制"));
  QCOMPARE(child(w.get(), "超级列表框1")->geometry(), QRect(16, 112, 936, 408));
  QCOMPARE(child<QPushButton>(w.get(), "按钮_下载网页源码")->text(),
           QStringLiteral("下载网页文档"));
  QCOMPARE(child<QPushButton>(w.get(), "按钮_跳转")->text(), QStringLiteral("跳转到..."));
  QCOMPARE(child<QGroupBox>(w.get(), "分组框_操作控制")->title(), QStringLiteral("Go!"));
  QCOMPARE(child<QGroupBox>(w.get(), "分组框_预览图")->title(), QStringLiteral("预览图"));

  // Initial states.
  QVERIFY(child<QLineEdit>(w.get(), "编辑框_创意工坊位置")->isReadOnly());
  QVERIFY(!child<QLineEdit>(w.get(), "编辑框_创意工坊页面")->isReadOnly());
  QVERIFY(child(w.get(), "编辑框_复制框")->isHidden());
  QVERIFY(child(w.get(), "超级链接框_无预览图")->isHidden());
  QVERIFY(child(w.get(), "进度条1")->isHidden());
  QVERIFY(child(w.get(), "进度条2")->isHidden());
  QVERIFY(child(w.get(), "标签3")->isHidden());
  QVERIFY(child<QCheckBox>(w.get(), "选择框_模糊查找")->isChecked());
  QVERIFY(child<QCheckBox>(w.get(), "选择框_进度显示")->isChecked());
  auto* combo = child<QComboBox>(w.get(), "组合框_查找项目");
  QCOMPARE(combo->currentText(), QStringLiteral("编码"));
  // Six fixed entries, not editable, with the expected one current at start.
  QCOMPARE(combo->count(), 6);
  QVERIFY(!combo->isEditable());
  QVERIFY(!child<QLabel>(w.get(), "图片框_预览图")->pixmap().isNull());
  QCOMPARE(child<LogView>(w.get(), "编辑框_MOD信息")->toPlainText(),
           QStringLiteral("本窗口为MOD信息窗口，欢迎使用！"));
  const QString guide = child<LogView>(w.get(), "编辑框_查找结果")->toPlainText();
  QVERIFY(guide.startsWith(QStringLiteral("初次使用说明：\n\n1.先建立索引")));
  QVERIFY(guide.endsWith(QStringLiteral("15.V1.73增加备份及恢复功能。\n\n2015.03.24.2000 V1.76")));

  auto* list = child<QTableView>(w.get(), "超级列表框1");
  QCOMPARE(list->model()->columnCount(), 19);
  QCOMPARE(list->model()->headerData(18, Qt::Horizontal).toString(), QStringLiteral("更新日期"));
  QCOMPARE(list->columnWidth(4), 640);
  QCOMPARE(list->selectionMode(), QAbstractItemView::ExtendedSelection);

  // The label widths checked above depend on the fonts, so a machine without a font for Chinese
  // fails here.
  QVERIFY2(QFontDatabase::families(QFontDatabase::SimplifiedChinese).size() > 0,
           "a font that can show Chinese is installed");
}

// A missing index file is reported even when the settings file is also missing; the settings
// message comes only when the index file exists.
void MainWindowTest::missingDataFilesEndTheProgramWithTheirMessage() {
  const struct {
    bool index, settings;
    QString message;
  } cases[] = {
      {false, false, QStringLiteral("DOZevu.edb文件不存在，现在将退出！")},
      {false, true, QStringLiteral("DOZevu.edb文件不存在，现在将退出！")},
      {true, false, QStringLiteral("ZEZuroz.txt文件不存在，现在将退出！")},
  };
  for (const auto& c : cases) {
    RunDir dir({}, c.index, c.settings);
    WindowSet windows(dir.path());
    MainWindow& w = windows.mainWindow;
    // Two answers are queued although one box is expected, so a second box would be answered and
    // counted instead of blocking the test.
    auto seen = answerMessageBoxes({QMessageBox::Ok, QMessageBox::Ok});
    QVERIFY(!w.startUp());
    QTRY_COMPARE(seen->size(), size_t{1});
    // The short wait gives a late second box time to appear before the count is checked again.
    QTest::qWait(50);
    QCOMPARE(seen->size(), size_t{1});  // only one message
    QCOMPARE(seen->at(0).text, c.message);
    QCOMPARE(seen->at(0).title, QStringLiteral("信息："));
  }
}

void MainWindowTest::aFileThatIsNotAnIndexIsRefusedUntouched() {
  RunDir dir({}, false, true);
  const QString path = dir.path() + "/DOZevu.edb";
  QFile f(path);
  QVERIFY(f.open(QIODevice::WriteOnly));
  f.write("this is somebody's spreadsheet, not an index");
  f.close();
  WindowSet windows(dir.path());
  MainWindow& w = windows.mainWindow;
  auto seen = answerNextMessageBox(QMessageBox::Ok);
  QVERIFY(!w.startUp());
  QVERIFY(seen->shown);
  QVERIFY(seen->text.contains(QStringLiteral("不是本程序的索引文件")));
  // The refused file is read back to prove that startup left its bytes as they were.
  QVERIFY(f.open(QIODevice::ReadOnly));
  QCOMPARE(f.readAll(), QByteArray("this is somebody's spreadsheet, not an index"));
}

void MainWindowTest::aSecondProgramOnTheFolderIsToldWhoHoldsItAndEnds() {
  RunDir dir({"100"});
  // The folder is taken as another running program takes it.
  FolderLock other;
  // This process takes the lock, so the message must name the test's own process number.
  QCOMPARE(other.take(fromQ(dir.path())), FolderLock::Result::Taken);
  {
    WindowSet windows(dir.path());
    MainWindow& w = windows.mainWindow;
    auto seen = answerNextMessageBox(QMessageBox::Ok);
    QVERIFY(!w.startUp());
    QVERIFY(seen->shown);
    QCOMPARE(seen->text,
             QStringLiteral("另一个青岚匣（进程号%1）正在使用数据文件夹%2，现在将退出！")
                 .arg(getpid())
                 .arg(dir.path()));
    // Startup stops before any record is loaded.
    QCOMPARE(w.state().list.rowCount(), 0);
  }
  // Once the other program has ended, the folder is free; the window holds
  // it while it lives.
  other.release();
  auto w = startMainWindow(dir.path());
  QCOMPARE(w->state().list.rowCount(), 1);
  FolderLock again;
  // While the window lives it holds the folder, so another take reports HeldElsewhere; reset
  // destroys the window and frees it.
  QCOMPARE(again.take(fromQ(dir.path())), FolderLock::Result::HeldElsewhere);
  w.reset();
  QCOMPARE(again.take(fromQ(dir.path())), FolderLock::Result::Taken);
}

void MainWindowTest::listShowsEveryRecord() {
  std::vector<std::string> codes;
  for (int k = 0; k < 500; ++k) codes.push_back(std::to_string(2000000 + k));
  RunDir dir(codes);
  auto w = startMainWindow(dir.path());
  auto* list = child<QTableView>(w.get(), "超级列表框1");
  QCOMPARE(list->model()->rowCount(), 500);
  // Column 0 shows the one-based serial and column 1 the code, so row 499 shows 500 and 2000000 +
  // 499.
  QCOMPARE(list->model()->index(499, 0).data().toString(), QStringLiteral("500"));
  QCOMPARE(list->model()->index(499, 1).data().toString(), QStringLiteral("2000499"));
  QCOMPARE(list->model()->index(499, 5).data().toString(), QStringLiteral("假"));
  // Check boxes start unchecked.
  QCOMPARE(list->model()->index(0, 0).data(Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
  QCOMPARE(child<QLineEdit>(w.get(), "编辑框_创意工坊位置")->text(), dir.contentFolder());
  QCOMPARE(child<QLineEdit>(w.get(), "编辑框_创意工坊页面")->text(),
           QStringLiteral("http://127.0.0.1:9/page?id="));
}

void MainWindowTest::lockDisablesExactlyTheTwelveControls() {
  RunDir dir;
  auto w = startMainWindow(dir.path());
  const QStringList locked = MainWindow::lockedControlNames();
  QCOMPARE(locked.size(), 12);
  w->lockMainControls();
  for (QWidget* c : w->findChildren<QWidget*>()) {
    // Unnamed widgets and Qt's internal qt_ children are skipped.
    if (c->objectName().isEmpty() || c->objectName().startsWith("qt_")) continue;
    // Direct children of a named table view are skipped.
    if (c->parentWidget() && !c->parentWidget()->objectName().isEmpty() &&
        qobject_cast<QTableView*>(c->parentWidget()))
      continue;
    // Every other named widget must be disabled exactly when it is one of the twelve.
    QCOMPARE(c->isEnabled(), !locked.contains(c->objectName()));
  }
  w->unlockMainControls();
  // One button is disabled before a lock and unlock cycle; the loop below then requires every
  // listed control to be enabled, whatever state it had before the lock.
  child(w.get(), "按钮_新窗口")->setEnabled(false);
  w->lockMainControls();
  w->unlockMainControls();
  for (const QString& name : locked)
    QVERIFY2(w->findChild<QWidget*>(name)->isEnabled(), qPrintable(name));
}

void MainWindowTest::browsePicksAFolderOrKeepsTheOldOne() {
  RunDir dir;
  QDir(dir.path()).mkpath("picked");
  auto w = startMainWindow(dir.path());
  auto* box = child<QLineEdit>(w.get(), "编辑框_创意工坊位置");
  const QString before = box->text();

  QString title;
  // The click below blocks in the modal dialog's event loop, so this timer fires inside that loop
  // and finds the dialog as the active modal widget.
  QTimer::singleShot(50, [&] {
    auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    // With no dialog up the lambda does nothing, and the title check fails.
    if (!d) return;
    title = d->windowTitle();
    d->reject();
  });
  QTest::mouseClick(child<QPushButton>(w.get(), "按钮_浏览创意工坊位置"), Qt::LeftButton);
  QCOMPARE(title, QStringLiteral("浏览创意工坊下载MOD所在的文件夹"));
  // Cancelling keeps the old folder.
  QCOMPARE(box->text(), before);

  QTimer::singleShot(50, [&] {
    auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (!d) return;
    // The user opens the folder and presses Choose.
    d->setDirectory(dir.path() + "/picked");
    static_cast<QDialog*>(d)->accept();
  });
  QTest::mouseClick(child<QPushButton>(w.get(), "按钮_浏览创意工坊位置"), Qt::LeftButton);
  QCOMPARE(box->text(), QDir::toNativeSeparators(dir.path() + "/picked"));
  // The box shows native separators and matches the folder held in the window's state.
  QCOMPARE(fromQ(box->text()), w->state().contentFolder);
}

void MainWindowTest::buildingAnIndexFillsTheList() {
  RunDir dir({"old"});
  // The folders are made out of order; the list comes out sorted by code, with row 0 holding 100
  // and the third row's serial being 3.
  for (const char* n : {"300", "100", "200"}) QDir(dir.contentFolder()).mkpath(n);
  auto w = startMainWindow(dir.path());
  auto seen = answerNextMessageBox(QMessageBox::Ok);
  QTest::mouseClick(child<QPushButton>(w.get(), "按钮_新建索引"), Qt::LeftButton);
  QVERIFY(seen->shown);
  QCOMPARE(seen->title, QStringLiteral("提示"));
  auto* list = child<QTableView>(w.get(), "超级列表框1");
  QCOMPARE(list->model()->rowCount(), 3);
  QCOMPARE(list->model()->index(0, 1).data().toString(), QStringLiteral("100"));
  QCOMPARE(list->model()->index(2, 0).data().toString(), QStringLiteral("3"));
  QVERIFY(child<LogView>(w.get(), "编辑框_查找结果")
              ->toPlainText()
              .endsWith(QStringLiteral("\n\n索引完成，共索引目录3个")));
  // The copy box stays hidden but holds the final message.
  QVERIFY(child(w.get(), "编辑框_复制框")->isHidden());
  QCOMPARE(child<QLineEdit>(w.get(), "编辑框_复制框")->text(),
           QStringLiteral("索引完成，共索引目录3个"));
  // After the operation, every locked control is enabled again.
  for (const QString& name : MainWindow::lockedControlNames())
    QVERIFY(w->findChild<QWidget*>(name)->isEnabled());
}

void MainWindowTest::closingDuringAnOperationWaitsForIt() {
  RunDir dir;
  for (int k = 0; k < 50; ++k) QDir(dir.contentFolder()).mkpath(QString::number(k));
  auto w = startMainWindow(dir.path());
  // Sets the pause at the end of an operation to 200 ms, long enough for the inner timer to land
  // inside it.
  w->setFinishWait(200);
  bool closedDuring = false;
  // The zero timer fires once the click's handler is running its event loop; the 50 ms timer
  // inside it then fires during the pause.
  QTimer::singleShot(0, [&] {
    // While the pause at the end runs, the user closes the window.
    QTimer::singleShot(50, [&] {
      w->close();
      // Visible right after close means that close was put off while the handler still ran.
      closedDuring = w->isVisible();
    });
  });
  QTest::mouseClick(child<QPushButton>(w.get(), "按钮_追加索引"), Qt::LeftButton);
  QVERIFY(closedDuring);  // still open while the handler ran
  QTRY_VERIFY(!w->isVisible());
  IndexStore store;
  // The index file holds records, so the operation finished writing before the window went away.
  QVERIFY(store.open(dir.file("DOZevu.edb")));
  QVERIFY(store.recordCount() > 0);
}

void MainWindowTest::aClickedRowIsShownAndDoubleClicksFindItAgain() {
  std::vector<std::string> codes;
  for (int k = 0; k < 100; ++k) codes.push_back(std::to_string(500 + k));
  RunDir dir(codes);
  auto w = startMainWindow(dir.path());
  auto* list = child<QTableView>(w.get(), "超级列表框1");
  // Index of the row at the top of the viewport.
  auto topRow = [&] { return list->rowAt(0); };

  // Row 30 (序号 31, code 530) clicked: shown, its code on the clipboard.
  list->scrollTo(list->model()->index(30, 0), QAbstractItemView::PositionAtTop);
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                    list->visualRect(list->model()->index(30, 2)).center());
  // The picture box title shows the serial and the code.
  QCOMPARE(child<QGroupBox>(w.get(), "分组框_预览图")->title(), QStringLiteral("预览图:31/530"));
  QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("530"));
  QVERIFY(child(w.get(), "超级链接框_无预览图")->isVisible());

  // Scrolled away, a double-click on the no-picture link or on the picture
  // around it brings the row back to the top.
  list->scrollToBottom();
  QTest::mouseDClick(child(w.get(), "超级链接框_无预览图"), Qt::LeftButton);
  QCOMPARE(topRow(), 30);
  list->scrollToBottom();
  // The point (5, 5) is on the picture but outside the link, which sits at (103, 71).
  QTest::mouseDClick(child(w.get(), "图片框_预览图"), Qt::LeftButton, {}, QPoint(5, 5));
  QCOMPARE(topRow(), 30);

  // A double-click on the row opens its folder.
  UrlCatcher catcher;
  // File URLs go to catcher.open instead of the desktop; the handler is unset right after so that
  // nothing else is caught.
  QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "open");
  QTest::mouseDClick(list->viewport(), Qt::LeftButton, {},
                     list->visualRect(list->model()->index(30, 2)).center());
  QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
  QCOMPARE(catcher.opened.size(), 1);
  // cleanPath on both sides makes separators and trailing slashes irrelevant to the comparison.
  QCOMPARE(QDir::cleanPath(catcher.opened[0].toLocalFile()),
           QDir::cleanPath(dir.contentFolder() + "/530"));
}

QLX_GUI_TEST_MAIN(MainWindowTest)
#include "main_window_test.moc"
