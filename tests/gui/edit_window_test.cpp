/*
 * Exercises EditWindow as a user reaches it through MainWindow's 按钮_新窗口: its layout and defaults,
 * how searching, clicking and jumping in its list reach MainWindow's preview and info log, and
 * filtering in the hour boxes. It also covers category extraction, filtering and sorting, the
 * nesting lock on MainWindow's controls, and closing either window during a document refresh. Each
 * slot builds a run folder of codes from 3001 upward, starts MainWindow on it and opens the edit
 * window by clicking. Some slots first write a description into the index with IndexStore, so the
 * text MainWindow shows can be checked exactly.
 */
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QtTest>
#include <filesystem>
#include <fstream>

#include "log_view.h"
#include "edit_window.h"
#include "gui_support.h"
#include "index/index_store.h"
#include "platform/http.h"
#include "text.h"

using namespace qlx;
using namespace qlx::guitest;

class EditWindowTest : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void opensFromTheMainWindowWithEveryControlInItsPlace();
  void aRowTheUserPicksIsShownInMainWindowButSearchesAndFocusNeverShowOne();
  void aJumpAmongTheMarkedRowsShowsTheRowsOwnModAndThePictureFindsIt();
  void hourBoxesRefuseTheMinusAndKeepTheWindowOneHourWide();
  void extractingFillsTheColumnsAndShowingMarkedRowsFilters();
  void lockNestsAndClosingMainWindowTakesEditWindowAlong();
  void closingDuringARefreshStopsItAfterTheItemAndThenCloses();
};

namespace {

// Record k, counted from 1, gets code 3000+k: row index 30 is record 31 with code 3031.
std::vector<std::string> codes(int n) {
  std::vector<std::string> out;
  for (int k = 1; k <= n; ++k) out.push_back(std::to_string(3000 + k));
  return out;
}

EditWindow* openEditWindow(MainWindow* w) {
  QTest::mouseClick(child<QPushButton>(w, "按钮_新窗口"), Qt::LeftButton);
  // Returns whatever MainWindow holds after the click, so a second click shows whether the same
  // window was reused.
  return w->editWindow();
}

void clickRow(QTableView* list, int row) {
  // A row out of view has a visualRect outside the viewport and the click would miss it, so it is
  // scrolled in first.
  list->scrollTo(list->model()->index(row, 2));
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                    list->visualRect(list->model()->index(row, 2)).center());
}

}  // namespace

void EditWindowTest::opensFromTheMainWindowWithEveryControlInItsPlace() {
  RunDir dir(codes(5));
  auto w = startMainWindow(dir.path());
  EditWindow* e = openEditWindow(w.get());
  QVERIFY(e);
  QVERIFY(e->isVisible());
  QCOMPARE(e->windowTitle(), QStringLiteral("青岚匣 - 编辑窗口"));
  QCOMPARE(e->size(), QSize(998, 619));
  QCOMPARE(e->pos(), QPoint(50, 50));

  // Geometry is relative to the parent widget, so the parent's name is checked too; the same
  // rectangle inside another group box would otherwise pass.
  const struct {
    const char* name;
    const char* parent;
    QRect place;
  } places[] = {
      {"分组框_编辑", "EditWindow", {8, 8, 976, 576}},
      {"编辑框_最少时间", "分组框1", {16, 20, 64, 20}},
      {"标签3", "分组框1", {119, 8, 14, 16}},
      {"编辑框_跳转", "分组框3", {16, 112, 56, 24}},
      {"编辑框_查找结果", "分组框2", {8, 20, 232, 148}},
      {"按钮_复制到", "分组框4", {8, 104, 80, 64}},
      {"按钮_图片选择", "分组框5", {16, 144, 96, 24}},
      {"单选框_分类3", "分组框6", {120, 64, 56, 16}},
      {"按钮_选中作者查作品", "分组框6", {8, 144, 184, 24}},
      {"编辑框_复制框", "分组框_编辑", {8, 208, 616, 16}},
      {"进度条2", "分组框_编辑", {848, 208, 120, 16}},
      {"超级列表框1", "分组框_编辑", {8, 232, 960, 336}},
  };
  for (const auto& p : places) {
    QWidget* c = child(e, p.name);
    QVERIFY2(c, p.name);
    QCOMPARE(c->geometry(), p.place);
    QCOMPARE(c->parentWidget()->objectName(), QString::fromUtf8(p.parent));
  }
  // Pairs of object name and expected button caption.
  const char* captions[][2] = {
      {"按钮_更新文档", "更新网页文档"},   {"按钮_全选", "全部选择"},
      {"按钮_提取分类", "提取分类及时间"}, {"按钮_选择显示", "显示选择项目"},
      {"按钮_查找编码", "按编码查找"},     {"按钮_复制到", "复制"}};
  for (const auto& c : captions)
    QCOMPARE(child<QPushButton>(e, c[0])->text(), QString::fromUtf8(c[1]));
  QCOMPARE(child<QGroupBox>(e, "分组框_编辑")->title(), QStringLiteral("编辑选项"));
  QCOMPARE(child<QLabel>(e, "标签4")->text(), QStringLiteral("Go"));

  for (const char* box : {"选择框_进度显示", "选择框_模糊查找", "选择框_备份预览图"})
    QVERIFY(child<QCheckBox>(e, box)->isChecked());
  QVERIFY(child<QRadioButton>(e, "单选框_主分类")->isChecked());
  QVERIFY(!child<QRadioButton>(e, "单选框_分类1")->isChecked());
  QCOMPARE(child<LogView>(e, "编辑框_查找结果")->toPlainText(),
           QStringLiteral("本窗口为信息显示窗口，欢迎使用！"));
  QVERIFY(child(e, "编辑框_复制框")->isVisible());
  QVERIFY(child(e, "进度条1")->isVisible());
  QVERIFY(child(e, "气球提示框1")->isHidden());
  QVERIFY(
      child(e, "标签3")->toolTip().startsWith(QStringLiteral("提示：\n    更新时间为网页文档")));
  QCOMPARE(child(e, "按钮_全图检测")->toolTip(), QStringLiteral("检测是否有没下载过全图的MOD。"));

  auto* list = child<QTableView>(e, "超级列表框1");
  // Ten columns, the last headed with its number prefix; row 4 column 1 shows 3005, the fifth
  // record's code.
  QCOMPARE(list->model()->columnCount(), 10);
  QCOMPARE(list->model()->rowCount(), 5);
  QCOMPARE(list->model()->headerData(9, Qt::Horizontal).toString(), QStringLiteral("10.更新日期"));
  QCOMPARE(list->columnWidth(9), 160);
  QCOMPARE(list->model()->index(4, 1).data().toString(), QStringLiteral("3005"));
  QVERIFY(child<QPushButton>(w.get(), "按钮_新窗口")->isEnabled());

  // ">" again: the same window, its marks kept.
  e->state().list.setMarked(2, true);
  // The mark is set through the state, and the second click must return the same window with that
  // mark still in column 0's check state.
  QCOMPARE(openEditWindow(w.get()), e);
  QCOMPARE(list->model()->index(2, 0).data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
}

void EditWindowTest::aRowTheUserPicksIsShownInMainWindowButSearchesAndFocusNeverShowOne() {
  RunDir dir(codes(40));
  {
    // The store goes out of scope at the end of the block, before MainWindow opens the same index
    // file.
    IndexStore store;
    store.open(dir.file(QStringLiteral("DOZevu.edb")));
    store.goTo(31);
    // The <br> in this description is expected later in the info log as a line break:
    // "one\ntwo\n".
    store.writeField(field::kDesc1, std::string("one<br>two"));
  }
  auto w = startMainWindow(dir.path());
  EditWindow* e = openEditWindow(w.get());
  auto* list = child<QTableView>(e, "超级列表框1");

  // A search gives the list the focus: no row becomes current, MainWindow shows nothing.
  child<QLineEdit>(e, "编辑框_查找条件")->setText(QStringLiteral("3031"));
  QTest::mouseClick(child<QPushButton>(e, "按钮_查找编码"), Qt::LeftButton);
  // The focus check also passes when the edit window is not active, since no widget then reports
  // focus.
  QVERIFY(list->hasFocus() || QApplication::focusWidget() == list || !e->isActiveWindow());
  // A search selects the found row but makes none current, so the preview title stays the bare
  // 预览图.
  QVERIFY(!list->currentIndex().isValid());
  QCOMPARE(child<QGroupBox>(w.get(), "分组框_预览图")->title(), QStringLiteral("预览图"));
  QCOMPARE(list->selectionModel()->selectedRows().size(), 1);
  QVERIFY(child<LogView>(e, "编辑框_查找结果")
              ->toPlainText()
              .endsWith(QStringLiteral("已查找到MOD个数：1\n序号是：31")));

  // Clicking row index 30 makes record 31 current. That titles the preview "31/3031", copies the
  // code to the clipboard and makes the row current in MainWindow's list without selecting it
  // there.
  clickRow(list, 30);
  QCOMPARE(child<QGroupBox>(w.get(), "分组框_预览图")->title(), QStringLiteral("预览图:31/3031"));
  QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("3031"));
  QCOMPARE(child<LogView>(w.get(), "编辑框_MOD信息")->toPlainText(), QStringLiteral("one\ntwo\n"));
  QVERIFY(child<QLabel>(w.get(), "超级链接框_无预览图")->isVisible());
  QCOMPARE(child<QTableView>(w.get(), "超级列表框1")->currentIndex().row(), 30);
  QVERIFY(child<QTableView>(w.get(), "超级列表框1")->selectionModel()->selectedRows().isEmpty());

  // Enter in the jump box: MainWindow shows row 5's MOD, the box keeps the focus.
  auto* jump = child<QLineEdit>(e, "编辑框_跳转");
  // The jump box takes a one-based number: 5 selects row index 4, and the typed text stays
  // selected in the box.
  jump->setFocus();
  QTest::keyClicks(jump, QStringLiteral("5"));
  QTest::keyClick(jump, Qt::Key_Return);
  QCOMPARE(child<QGroupBox>(w.get(), "分组框_预览图")->title(), QStringLiteral("预览图:5/3005"));
  QCOMPARE(list->selectionModel()->selectedRows().size(), 1);
  QCOMPARE(list->selectionModel()->selectedRows().at(0).row(), 4);
  QCOMPARE(jump->selectedText(), QStringLiteral("5"));
}

void EditWindowTest::aJumpAmongTheMarkedRowsShowsTheRowsOwnModAndThePictureFindsIt() {
  RunDir dir(codes(100));
  {
    IndexStore store;
    store.open(dir.file(QStringLiteral("DOZevu.edb")));
    store.goTo(61);
    store.writeField(field::kDesc1, std::string("sixty-one"));
  }
  auto w = startMainWindow(dir.path());
  EditWindow* e = openEditWindow(w.get());
  auto* list = child<QTableView>(e, "超级列表框1");
  // Rows 4 and 60 are records 5 and 61; showing only marked rows leaves two.
  e->state().list.setMarked(4, true);
  e->state().list.setMarked(60, true);
  QTest::mouseClick(child<QPushButton>(e, "按钮_选择显示"), Qt::LeftButton);
  QCOMPARE(list->model()->rowCount(), 2);

  // No row shows 2: the jump lands on row 2, record 61, and says so.
  auto* jump = child<QLineEdit>(e, "编辑框_跳转");
  jump->setFocus();
  QTest::keyClicks(jump, QStringLiteral("2"));
  // With the filter on, 2 counts the shown rows, not record numbers. It lands on row index 1,
  // which holds record 61, and the preview, clipboard and info log all follow record 61.
  QTest::keyClick(jump, Qt::Key_Return);
  QCOMPARE(list->selectionModel()->selectedRows().size(), 1);
  QCOMPARE(list->selectionModel()->selectedRows().at(0).row(), 1);
  QCOMPARE(child<QGroupBox>(w.get(), "分组框_预览图")->title(), QStringLiteral("预览图:61/3061"));
  QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("3061"));
  QCOMPARE(child<LogView>(w.get(), "编辑框_MOD信息")->toPlainText(), QStringLiteral("sixty-one\n"));

  // Both double-clicks in MainWindow bring record 61's row into view.
  auto* mainList = child<QTableView>(w.get(), "超级列表框1");
  // A row counts as shown when its rectangle overlaps the viewport, even partly.
  auto shown = [&](int row) {
    return mainList->viewport()->rect().intersects(
        mainList->visualRect(mainList->model()->index(row, 0)));
  };
  for (const char* target : {"超级链接框_无预览图", "图片框_预览图"}) {
    // Scrolling to the top first puts row 60 out of view, so each double-click must itself bring
    // the row back.
    mainList->scrollToTop();
    QVERIFY(!shown(60));
    QTest::mouseDClick(child(w.get(), target), Qt::LeftButton, {}, QPoint(5, 5));
    QVERIFY2(shown(60), target);
  }
}

void EditWindowTest::hourBoxesRefuseTheMinusAndKeepTheWindowOneHourWide() {
  RunDir dir(codes(1));
  auto w = startMainWindow(dir.path());
  EditWindow* e = openEditWindow(w.get());
  QApplication::setActiveWindow(e);
  QVERIFY(QTest::qWaitForWindowActive(e));
  auto* lower = child<QLineEdit>(e, "编辑框_最少时间");
  auto* upper = child<QLineEdit>(e, "编辑框_最多时间");
  lower->setFocus();
  // Typing "-5-a" leaves "5a": minus signs are refused, letters are not.
  QTest::keyClicks(lower, QStringLiteral("-5-a"));
  QCOMPARE(lower->text(), QStringLiteral("5a"));
  upper->setFocus();
  QTest::keyClicks(upper, QStringLiteral("-3"));
  QCOMPARE(upper->text(), QStringLiteral("3"));
  // Leaving the upper box raises it to lower + 1.
  child<QLineEdit>(e, "编辑框_查找条件")->setFocus();
  QTRY_COMPARE(upper->text(), QStringLiteral("6"));
  QCOMPARE(e->state().maxHours, std::string("6"));
}

void EditWindowTest::extractingFillsTheColumnsAndShowingMarkedRowsFilters() {
  RunDir dir(codes(3));
  // One workshop tag block whose second link text, given as UTF-8 bytes, is what column 7 must
  // hold after extraction.
  const std::string page =
      "<div class=\"workshopTags\"><span class=\"workshopTagsTitle\">Type:&nbsp;</span>"
      "<a href=\"x\">Mod</a><a href=\"y\">\xE6\xAD\xA6\xE5\x99\xA8</a></div>\n";
  // Only folder 3002 gets an info file, so only row index 1 gains a category title in column 5 and
  // the tag in column 7.
  std::filesystem::create_directories(dir.contentFolder().toStdString() + "/3002");
  std::ofstream(dir.contentFolder().toStdString() + "/3002/3002.info.txt", std::ios::binary)
      << page;
  auto w = startMainWindow(dir.path());
  EditWindow* e = openEditWindow(w.get());
  auto* list = child<QTableView>(e, "超级列表框1");
  QTest::mouseClick(child<QPushButton>(e, "按钮_提取分类"), Qt::LeftButton);
  QCOMPARE(list->model()->index(1, 5).data().toString(), QStringLiteral("Type"));
  QCOMPARE(list->model()->index(1, 7).data().toString(), QStringLiteral("武器"));
  QCOMPARE(child<QLineEdit>(e, "编辑框_复制框")->text(),
           QStringLiteral("MOD分类及更新时间提取完毕。"));
  // Once extraction ends, both this button and MainWindow's build button are enabled again.
  QVERIFY(child<QPushButton>(e, "按钮_提取分类")->isEnabled());
  QVERIFY(child<QPushButton>(w.get(), "按钮_新建索引")->isEnabled());

  // The category search finds the Chinese tag in 分类2.
  child<QRadioButton>(e, "单选框_分类2")->setChecked(true);
  child<QLineEdit>(e, "编辑框_查找条件")->setText(QStringLiteral("武器"));
  QTest::mouseClick(child<QPushButton>(e, "按钮_查找分类"), Qt::LeftButton);
  QCOMPARE(list->selectionModel()->selectedRows().size(), 1);
  QTest::mouseClick(child<QPushButton>(e, "按钮_选择"), Qt::LeftButton);
  QTest::mouseClick(child<QPushButton>(e, "按钮_选择显示"), Qt::LeftButton);
  QCOMPARE(list->model()->rowCount(), 1);
  QCOMPARE(list->model()->index(0, 1).data().toString(), QStringLiteral("3002"));
  // Filtering made no row current, so MainWindow's preview stays untitled.
  QCOMPARE(child<QGroupBox>(w.get(), "分组框_预览图")->title(), QStringLiteral("预览图"));
  QTest::mouseClick(child<QPushButton>(e, "按钮_全部显示"), Qt::LeftButton);
  QCOMPARE(list->model()->rowCount(), 3);

  // A header click sorts EditWindow's list alone and reports in its status line.
  auto* header = list->horizontalHeader();
  // The first click on column 1's header sorts ascending (3001 first); the second reverses the
  // order (3003 first).
  for (int click = 0; click < 2; ++click) {
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(1) + 5, header->height() / 2));
    const QString first = list->model()->index(0, 1).data().toString();
    QCOMPARE(first, click == 0 ? QStringLiteral("3001") : QStringLiteral("3003"));
  }
  QVERIFY(child<QLineEdit>(e, "编辑框_复制框")
              ->text()
              .startsWith(QStringLiteral("对第1列中的3条记录排序")));
  // MainWindow's list keeps its own order, unaffected by the sort.
  QCOMPARE(child<QTableView>(w.get(), "超级列表框1")->model()->index(0, 1).data().toString(),
           QStringLiteral("3001"));
}

void EditWindowTest::lockNestsAndClosingMainWindowTakesEditWindowAlong() {
  RunDir dir(codes(2));
  auto w = startMainWindow(dir.path());
  auto* build = child<QPushButton>(w.get(), "按钮_新建索引");
  // Two locks need two unlocks before the button is enabled again. The surplus unlock is ignored,
  // so one later lock still disables it and the count never drops below zero.
  w->lockMainControls();
  w->lockMainControls();
  w->unlockMainControls();
  QVERIFY(!build->isEnabled());
  w->unlockMainControls();
  QVERIFY(build->isEnabled());
  w->unlockMainControls();  // one unlock too many changes nothing
  w->lockMainControls();
  QVERIFY(!build->isEnabled());
  w->unlockMainControls();

  QPointer<EditWindow> e = openEditWindow(w.get());
  QVERIFY(e);
  e->close();
  // The edit window may be deleted after close returns, so QTRY waits for the QPointer to clear;
  // MainWindow then no longer holds it.
  QTRY_VERIFY(!e);
  QVERIFY(!w->editWindow());
  e = openEditWindow(w.get());
  QVERIFY(e);
  w->close();
  w.reset();
  // Destroying MainWindow must delete the edit window along with it.
  QVERIFY(!e);
}

namespace {
// An HTTP client during whose requests the user closes a window.
class ClosingHttp : public HttpClient {
 public:
  // Run once, inside the first request and before the idle callback, so the window closes while
  // that request is in progress.
  std::function<void()> duringFirst;
  int requests = 0;
  bool get(const std::string&, std::string& body, const std::function<void()>& idle) override {
    if (++requests == 1 && duringFirst) duringFirst();
    if (idle) idle();
    // Every request succeeds with the same short page.
    body = "<html>var session_id</html>";
    return true;
  }
};
}  // namespace

void EditWindowTest::closingDuringARefreshStopsItAfterTheItemAndThenCloses() {
  // The first pass closes the edit window, the second closes MainWindow, both during the first
  // request.
  for (bool closeMain : {false, true}) {
    RunDir dir(codes(5));
    ClosingHttp http;
    auto w = startMainWindow(dir.path(), &http);
    QPointer<EditWindow> e = openEditWindow(w.get());
    QPointer<MainWindow> main = w.get();
    http.duringFirst = [&] {
      if (closeMain) main->close();
      else e->close();
    };
    // With five marked rows, a refresh that stops after the current item makes exactly one
    // request.
    for (int r = 0; r < 5; ++r) e->state().list.setMarked(r, true);
    // Answering the next message box with Ok keeps a box raised during the refresh from blocking
    // the test.
    auto seen = answerNextMessageBox(QMessageBox::Ok);
    QTest::mouseClick(child<QPushButton>(e, "按钮_更新文档"), Qt::LeftButton);
    QCOMPARE(http.requests, 1);
    QTRY_VERIFY(!e);
    if (closeMain) {
      QTRY_VERIFY(!main->isVisible());
    } else {
      // When only the edit window closes, MainWindow stays visible and its controls are unlocked
      // again.
      QVERIFY(main->isVisible());
      QVERIFY(child<QPushButton>(w.get(), "按钮_新建索引")->isEnabled());
    }
  }
}

QLX_GUI_TEST_MAIN(EditWindowTest)
#include "edit_window_test.moc"
