#include <QCheckBox>
#include <QFileDialog>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <QtTest>
#include <filesystem>
#include <fstream>

#include "log_view.h"
#include "copy_binding.h"
#include "edit_window.h"
#include "gui_support.h"
#include "picture_window.h"
#include "text.h"

using namespace qlx;
using namespace qlx::guitest;
namespace fs = std::filesystem;

class CopyWindowTest : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void picturesOfMarkedRowsKeepTheirOwnIdsAndCopyToTheDefaultTarget();
  void mainWindowCopyThroughTheFolderDialogReportsAndHides();
  void escPausesAndCancelsAndClosingAsksFirst();
  void closingTheProgramAsksAboutEditWindowsCopy();
  void windowsThatEndWhileEveryWindowCopiesStopTheirCopiesBeforeTheirStatesGo();
};

namespace {

fs::path local(const QString& p) { return fs::path(p.toStdString()); }

void writePreview(const QString& content, const std::string& id, QColor colour) {
  fs::create_directories(local(content) / id);
  QImage image(460, 215, QImage::Format_RGB32);
  image.fill(colour);
  QVERIFY(
      image.save(QString::fromStdString((local(content) / id / (id + ".jpg")).string()), "JPEG"));
}

void markRows(MainWindow* w, std::initializer_list<int> rows) {
  for (int r : rows) w->state().list.setMarked(r, true);
  w->render();
}

// Picks a folder in the next folder dialog.
void answerFolderDialog(const QString& folder) {
  QTimer::singleShot(20, qApp, [folder] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (!dialog) return answerFolderDialog(folder);
    // Accepted with nothing typed: the folder it shows is the one picked.
    dialog->setDirectory(folder);
    QMetaObject::invokeMethod(dialog, "accept");
  });
}

// MOD 5001 with one 3 GB file (sparse, so quick to make) that keeps a copy
// busy long enough for a key or a close; returns an empty target folder.
QString bigModAndTarget(const RunDir& dir) {
  fs::create_directories(local(dir.contentFolder()) / "5001");
  std::ofstream(local(dir.contentFolder()) / "5001" / "big.bin").close();
  fs::resize_file(local(dir.contentFolder()) / "5001" / "big.bin", 3ll << 30);
  const QString target = dir.path() + QStringLiteral("/out");
  QDir().mkpath(target);
  return target;
}

}  // namespace

void CopyWindowTest::picturesOfMarkedRowsKeepTheirOwnIdsAndCopyToTheDefaultTarget() {
  RunDir dir({"3001", "3002", "3003"});
  writePreview(dir.contentFolder(), "3001", Qt::red);
  writePreview(dir.contentFolder(), "3003", Qt::blue);
  std::ofstream(local(dir.contentFolder()) / "3003" / "readme.txt") << "3003";
  auto w = startMainWindow(dir.path());
  markRows(w.get(), {0, 1, 2});
  QTest::mouseClick(child<QPushButton>(w.get(), "按钮_图片选择"), Qt::LeftButton);

  PictureWindow* p = w->pictureWindow();
  QVERIFY(p);
  QCOMPARE(p->windowTitle(), QStringLiteral("青岚匣 - 图片选择窗口"));
  // 选择框_默认目标目录's caption needs more than its 56 pixels: it widens
  // past the window's edge, and the window keeps its 16 pixels to the right.
  const QRect useDefault = child(p, "选择框_默认目标目录")->geometry();
  QCOMPARE(useDefault.topLeft(), QPoint(1000, 624));
  QVERIFY(useDefault.width() > 56);
  QCOMPARE(p->size(), QSize(useDefault.right() + 1 + 16, 747));
  auto* grid = child<QListWidget>(p, "超级列表框1");
  QCOMPARE(grid->parentWidget()->objectName(), QStringLiteral("分组框1"));
  // The middle MOD has no preview: the others keep their own pictures, made
  // in the background.
  QTRY_VERIFY(child<LogView>(p, "编辑框_查找结果")->toPlainText().endsWith("完毕..."));
  QCOMPARE(grid->count(), 2);
  QCOMPARE(grid->item(0)->text(), QStringLiteral("3001"));
  QCOMPARE(grid->item(1)->text(), QStringLiteral("3003"));
  const QImage first = grid->item(0)->icon().pixmap(192, 108).toImage();
  const QImage second = grid->item(1)->icon().pixmap(192, 108).toImage();
  QVERIFY(qRed(first.pixel(96, 54)) > 200 && qBlue(first.pixel(96, 54)) < 60);
  QVERIFY(qBlue(second.pixel(96, 54)) > 200 && qRed(second.pixel(96, 54)) < 60);
  QCOMPARE(child<LogView>(p, "编辑框_查找结果")->toPlainText(),
           QStringLiteral("正在生成预览图，请稍等...\n预览图生成完毕..."));
  QVERIFY(child<QCheckBox>(p, "选择框_默认目标目录")->isChecked());

  // Mark the second thumbnail and copy it into the folder named in the box.
  grid->item(1)->setSelected(true);
  QTest::mouseClick(child<QPushButton>(p, "按钮_选择"), Qt::LeftButton);
  const QString target = dir.path() + QStringLiteral("/picked");
  QDir().mkpath(target);
  child<QLineEdit>(p, "编辑框_目标目录")->setText(target);
  auto seen = answerNextMessageBox(QMessageBox::Ok);
  QTest::mouseClick(child<QPushButton>(p, "按钮_复制到"), Qt::LeftButton);
  QVERIFY(seen->shown);
  QCOMPARE(seen->text, QStringLiteral("已选择1个MOD，复制到") + target +
                           QStringLiteral("下，将覆盖原有文件，是否继续？"));
  auto* log = child<LogView>(p, "编辑框_查找结果");
  QTRY_VERIFY(
      log->toPlainText().endsWith(QStringLiteral("\n复制完毕！成功复制文件2个，失败：0个。")));
  QTRY_VERIFY(child<QPushButton>(p, "按钮_复制到")->isEnabled());
  QVERIFY(fs::exists(local(target) / "3003" / "readme.txt"));
  QVERIFY(!fs::exists(local(target) / "3001"));

  // Refilled from EditWindow: the same window, its items and marks replaced;
  // a preview changed since is shown as it is now.
  writePreview(dir.contentFolder(), "3001", Qt::green);
  fs::last_write_time(local(dir.contentFolder()) / "3001" / "3001.jpg",
                      fs::file_time_type::clock::now() + std::chrono::hours(1));
  QTest::mouseClick(child<QPushButton>(w.get(), "按钮_新窗口"), Qt::LeftButton);
  EditWindow* e = w->editWindow();
  e->state().list.setMarked(0, true);
  QTest::mouseClick(child<QPushButton>(e, "按钮_图片选择"), Qt::LeftButton);
  QCOMPARE(w->pictureWindow(), p);
  QTRY_COMPARE(p->state().thumbnailsPending, 0);
  QCOMPARE(grid->count(), 1);
  QCOMPARE(grid->item(0)->checkState(), Qt::Unchecked);
  const QImage changed = grid->item(0)->icon().pixmap(192, 108).toImage();
  QVERIFY(qGreen(changed.pixel(96, 54)) > 200 && qRed(changed.pixel(96, 54)) < 60);

  QPointer<PictureWindow> gone = p;
  p->close();
  QTRY_VERIFY(!gone);
  QVERIFY(!w->pictureWindow());
}

void CopyWindowTest::mainWindowCopyThroughTheFolderDialogReportsAndHides() {
  RunDir dir({"4001", "4002"});
  fs::create_directories(local(dir.contentFolder()) / "4001" / "sub");
  std::ofstream(local(dir.contentFolder()) / "4001" / "sub" / "a.txt") << "a";
  auto w = startMainWindow(dir.path());
  w->copy().job().finishWaitMs = 0;
  markRows(w.get(), {0});
  const QString target = dir.path() + QStringLiteral("/out");
  QDir().mkpath(target);
  answerFolderDialog(target);
  auto seen = answerNextMessageBox(QMessageBox::Ok);
  QTest::mouseClick(child<QPushButton>(w.get(), "按钮_复制到"), Qt::LeftButton);
  auto* log = child<LogView>(w.get(), "编辑框_查找结果");
  QTRY_VERIFY(
      log->toPlainText().endsWith(QStringLiteral("\n\n复制完毕！成功复制文件1个，失败：0个。")));
  QVERIFY(
      log->toPlainText().contains(QStringLiteral("\n\n当前共选择MOD个数：1\n序号是：1\n复制到：")));
  QVERIFY(fs::exists(local(target) / "4001" / "sub" / "a.txt"));
  // After the pause MainWindow hides its status line and bars again.
  QTRY_VERIFY(child(w.get(), "编辑框_复制框")->isHidden());
  QVERIFY(child(w.get(), "进度条1")->isHidden());
  QVERIFY(child<QPushButton>(w.get(), "按钮_复制到")->isEnabled());
}

void CopyWindowTest::escPausesAndCancelsAndClosingAsksFirst() {
  RunDir dir({"5001"});
  const QString target = bigModAndTarget(dir);
  auto w = startMainWindow(dir.path());
  markRows(w.get(), {0});
  auto* copyButton = child<QPushButton>(w.get(), "按钮_复制到");

  // Esc: the copy pauses at the question; Yes stops it and hides the bars.
  answerFolderDialog(target);
  auto confirmed = answerNextMessageBox(QMessageBox::Ok);
  QTest::mouseClick(copyButton, Qt::LeftButton);
  QVERIFY(!copyButton->isEnabled());
  w->activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(w.get()));
  auto asked = answerMessageBoxes({QMessageBox::No, QMessageBox::Yes});
  QTest::keyClick(w.get(), Qt::Key_Escape);
  // The key goes to the active window; the question took that away.
  w->activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(w.get()));
  QTest::keyClick(w.get(), Qt::Key_Escape);
  QTRY_COMPARE(asked->size(), size_t{2});
  QCOMPARE(asked->at(0).text, QStringLiteral("正在复制文件中，是否强制取消？"));
  QCOMPARE(asked->at(0).title, QStringLiteral("信息："));
  QTRY_VERIFY(copyButton->isEnabled());
  QVERIFY(child(w.get(), "编辑框_复制框")->isHidden());
  QVERIFY(child(w.get(), "进度条1")->isHidden());
  QVERIFY(!fs::exists(local(target) / "5001" / "big.bin"));

  // Closing during a copy: No keeps window and copy, Yes stops and closes.
  answerFolderDialog(target);
  confirmed = answerNextMessageBox(QMessageBox::Ok);
  QTest::mouseClick(copyButton, Qt::LeftButton);
  asked = answerMessageBoxes({QMessageBox::No});
  QVERIFY(!w->close());
  QCOMPARE(asked->at(0).text, QStringLiteral("正在复制文件中，是否强制关闭？"));
  QVERIFY(w->copy().job().running());
  asked = answerMessageBoxes({QMessageBox::Yes});
  QVERIFY(w->close());
  QVERIFY(!w->copy().job().hasWorker());
  w.reset();
  QVERIFY(!fs::exists(local(target) / "5001" / "big.bin"));
}

// The program ends with MainWindow: a copy running in EditWindow is asked
// about first, and No keeps both windows and the copy.
void CopyWindowTest::closingTheProgramAsksAboutEditWindowsCopy() {
  RunDir dir({"5001"});
  const QString target = bigModAndTarget(dir);
  auto w = startMainWindow(dir.path());
  QTest::mouseClick(child<QPushButton>(w.get(), "按钮_新窗口"), Qt::LeftButton);
  QPointer<EditWindow> e = w->editWindow();
  QVERIFY(e);
  e->state().list.setMarked(0, true);
  e->render();
  answerFolderDialog(target);
  auto confirmed = answerNextMessageBox(QMessageBox::Ok);
  auto* copyButton = child<QPushButton>(e, "按钮_复制到");
  QTest::mouseClick(copyButton, Qt::LeftButton);
  QVERIFY(!copyButton->isEnabled());

  auto asked = answerMessageBoxes({QMessageBox::No});
  QVERIFY(!w->close());
  QCOMPARE(asked->size(), size_t{1});
  QVERIFY(e);
  QVERIFY(!copyButton->isEnabled());
  asked = answerMessageBoxes({QMessageBox::Yes});
  QVERIFY(w->close());
  QTRY_VERIFY(!e);
  w.reset();
  QVERIFY(!fs::exists(local(target) / "5001" / "big.bin"));
}

// The windows end (as at the program's end) while EditWindow and
// PictureWindow are open and each of the three windows copies: every copy
// stops, its worker joined and its updates dropped, before the states the
// windows show go; the file being written is dropped.
void CopyWindowTest::windowsThatEndWhileEveryWindowCopiesStopTheirCopiesBeforeTheirStatesGo() {
  RunDir dir({"5001"});
  const QString mainTarget = bigModAndTarget(dir);
  writePreview(dir.contentFolder(), "5001", Qt::green);
  const QString editTarget = dir.path() + QStringLiteral("/edit-out");
  const QString pictureTarget = dir.path() + QStringLiteral("/picture-out");
  for (const QString& t : {editTarget, pictureTarget}) QDir().mkpath(t);
  auto w = startMainWindow(dir.path());
  // PictureWindow copies into the folder in its box, without a dialog.
  auto startCopy = [](QWidget* window, const QString& dialogTarget) {
    if (!dialogTarget.isEmpty()) answerFolderDialog(dialogTarget);
    auto confirmed = answerNextMessageBox(QMessageBox::Ok);
    auto* button = child<QPushButton>(window, "按钮_复制到");
    QTest::mouseClick(button, Qt::LeftButton);
    QVERIFY(confirmed->shown);
    QVERIFY(!button->isEnabled());
  };

  markRows(w.get(), {0});
  startCopy(w.get(), mainTarget);
  QTest::mouseClick(child<QPushButton>(w.get(), "按钮_新窗口"), Qt::LeftButton);
  QPointer<EditWindow> e = w->editWindow();
  QVERIFY(e);
  e->state().list.setMarked(0, true);
  e->render();
  startCopy(e, editTarget);
  QTest::mouseClick(child<QPushButton>(w.get(), "按钮_图片选择"), Qt::LeftButton);
  QPointer<PictureWindow> p = w->pictureWindow();
  QVERIFY(p);
  auto* grid = child<QListWidget>(p, "超级列表框1");
  QTRY_COMPARE(grid->count(), 1);
  grid->item(0)->setSelected(true);
  QTest::mouseClick(child<QPushButton>(p, "按钮_选择"), Qt::LeftButton);
  child<QLineEdit>(p, "编辑框_目标目录")->setText(pictureTarget);
  startCopy(p, QString());
  QVERIFY(w->copy().job().running());
  QVERIFY(e->copy().job().running());
  QVERIFY(p->copy().job().running());

  w.reset();
  QVERIFY(!e);
  QVERIFY(!p);
  // Whatever the workers posted last is dropped with its window.
  QTest::qWait(50);
  for (const QString& t : {mainTarget, editTarget, pictureTarget})
    QVERIFY(!fs::exists(local(t) / "5001" / "big.bin"));
}

QLX_GUI_TEST_MAIN(CopyWindowTest)
#include "copy_window_test.moc"
