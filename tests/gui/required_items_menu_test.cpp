/*
 * Drives the two context-menu entries of the MOD list from end to end. A Collection writes four
 * info pages into a RunDir, and the main or edit window is started on it. The entry named kCheck
 * or kFind is then chosen from the list's context menu. Each test reads the outcome back through
 * the list's selection model and the window's LogView. The first test also samples the window with
 * a zero-interval QTimer while the operation runs, so it only gets samples if the operation lets
 * events through.
 */
#include <QCheckBox>
#include <QItemSelectionModel>
#include <QPushButton>
#include <QTableView>
#include <QtTest>
#include <fstream>
#include <set>

#include "log_view.h"
#include "../core/support/required_fixture.h"
#include "edit_window.h"
#include "gui_support.h"
#include "text.h"

using namespace qlx;
using namespace qlx::guitest;
using qlx::test::containerOf;
using qlx::test::dlcLink;
using qlx::test::itemLink;
using qlx::test::pageWith;

class RequiredItemsMenuTest : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void mainListHighlightsTheModsThatMissItems();
  void editListFindsTheModsThatNeedTheCurrentOne();
};

namespace {

const QString kCheck = QStringLiteral("检查缺失的依赖项");
const QString kFind = QStringLiteral("查找需要此项目的MOD");

// Four MODs: 8001 misses 9001, 8002 needs nothing, 8003 needs 8002 and a
// DLC, 8004 misses 9002.
struct Collection {
  // The RunDir is made with the four codes in this order, and the tests expect rows 0 to 3 to hold
  // 8001 to 8004.
  RunDir dir{{"8001", "8002", "8003", "8004"}};
  Collection() {
    page("8001", containerOf(itemLink("8002", "Two") + itemLink("9001", "Harmony")));
    page("8002", "");
    page("8003", containerOf(itemLink("8002", "Two") + dlcLink("1149640", "Royalty")));
    page("8004", containerOf(itemLink("9002", "HugsLib")));
  }
  // Writes code/code.info.txt in binary mode so the bytes from pageWith reach the file unchanged;
  // an empty piece gives a page with no links, as for 8002.
  void page(const std::string& code, const std::string& piece) const {
    QDir(dir.contentFolder()).mkpath(QString::fromStdString(code));
    std::ofstream(fromQ(dir.contentFolder()) + "/" + code + "/" + code + ".info.txt",
                  std::ios::binary)
        << pageWith(piece);
  }
};

// A set, so the comparison ignores the order in which the selection model returns the rows.
std::set<int> selectedRows(QTableView* list) {
  std::set<int> rows;
  for (const QModelIndex& i : list->selectionModel()->selectedRows()) rows.insert(i.row());
  return rows;
}

// Clicks the centre of the row's column 2 cell, away from column 0, which carries the check mark
// in these tests.
void clickRow(QTableView* list, int row) {
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                    list->visualRect(list->model()->index(row, 2)).center());
}

QString logText(QWidget* window) {
  return child<LogView>(window, "编辑框_查找结果")->toPlainText();
}

}  // namespace

void RequiredItemsMenuTest::mainListHighlightsTheModsThatMissItems() {
  Collection c;
  auto w = startMainWindow(c.dir.path());
  auto* list = child<QTableView>(w.get(), "超级列表框1");
  QVERIFY(list);
  clickRow(list, 1);  // the user's own highlight goes first
  QCOMPARE(selectedRows(list), std::set<int>{1});

  // While it runs the window is locked and the entries of both lists wait.
  int samples = 0, lockedSamples = 0;
  QTimer watch;
  // Counts a sample only while state().busy is nonzero, and counts it as locked only when the
  // new-index button is disabled and every list action titled kCheck or kFind is disabled too.
  connect(&watch, &QTimer::timeout, [&] {
    if (w->state().busy == 0) return;
    ++samples;
    const bool locked = !child<QPushButton>(w.get(), "按钮_新建索引")->isEnabled();
    bool entriesWait = true;
    for (QAction* a : list->actions())
      if (a->text() == kCheck || a->text() == kFind) entriesWait = entriesWait && !a->isEnabled();
    if (locked && entriesWait) ++lockedSamples;
  });
  watch.start(0);
  chooseFromContextMenu(list, kCheck);
  watch.stop();
  QVERIFY(samples > 0);  // progress display is on: events once per MOD
  // Every sample taken during the run must have been a locked one.
  QCOMPARE(lockedSamples, samples);

  // 8001 and 8004 miss items, so rows 0 and 3 replace the user's own highlight on row 1.
  QCOMPARE(selectedRows(list), (std::set<int>{0, 3}));
  const QString log = logText(w.get());
  QVERIFY2(log.contains(QStringLiteral("序号：1，编码：8001，名称：\n缺少：9001（Harmony）")),
           qPrintable(log));
  QVERIFY(log.contains(QStringLiteral("序号：4，编码：8004，名称：\n缺少：9002（HugsLib）")));
  QVERIFY(!log.contains(QStringLiteral("Royalty")));  // 8003 misses nothing
  // The summary counts all four MODs, two MODs that miss something and two missing items in all
  // (9001 and 9002).
  QVERIFY(log.endsWith(
      QStringLiteral("检查缺失的依赖项完成，共检查MOD4个，缺少依赖项的MOD2个，缺失项目2个")));
  // The lock is lifted once the run has finished.
  QVERIFY(child<QPushButton>(w.get(), "按钮_新建索引")->isEnabled());
}

void RequiredItemsMenuTest::editListFindsTheModsThatNeedTheCurrentOne() {
  Collection c;
  auto w = startMainWindow(c.dir.path());
  QTest::mouseClick(child<QPushButton>(w.get(), "按钮_新窗口"), Qt::LeftButton);
  EditWindow* e = w->editWindow();
  QVERIFY(e);
  auto* list = child<QTableView>(e, "超级列表框1");
  // With progress display off, QTRY_COMPARE below polls until the selection appears instead of
  // relying on sampled events.
  child<QCheckBox>(e, "选择框_进度显示")->setChecked(false);
  clickRow(list, 1);  // 8002 is the current row
  chooseFromContextMenu(list, kFind);
  // 8001 and 8003 both link 8002, so rows 0 and 2 are highlighted, while 8004, which links only
  // 9002, is not.
  QTRY_COMPARE(selectedRows(list), (std::set<int>{0, 2}));
  const QString log = logText(e);
  QVERIFY2(log.endsWith(QStringLiteral("查找需要此项目的MOD：序号：2，编码：8002，名称：\n"
                                       "已查找到MOD个数：2\n"
                                       "序号：1，编码：8001，名称：\n"
                                       "序号：3，编码：8003，名称：")),
           qPrintable(log));
  // MainWindow's list and log are not this operation's.
  QVERIFY(!logText(w.get()).contains(kFind));
  // Row 0 is highlighted in the edit window's list, so it must not also be highlighted in the main
  // window's list.
  QVERIFY(selectedRows(child<QTableView>(w.get(), "超级列表框1")).count(0) == 0);
}

QLX_GUI_TEST_MAIN(RequiredItemsMenuTest)
#include "required_items_menu_test.moc"
