/*
 * Exercises the main window's search, jump and mark controls on a 200-row index. For every test,
 * init builds a fresh RunDir and MainWindow, writes author names straight into column 3 of
 * state().list, and calls render() so the view shows them. cleanup destroys the window before the
 * directory. Each test types into or clicks the real widgets, found by object name, and then
 * checks the view's selection, the focus, the scroll position, the clipboard and the tail of the
 * LogView. View rows are zero-based, while the log and the jump box use one-based serials, so row
 * r is reported as r+1.
 */
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QGroupBox>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QScrollBar>
#include <QtTest>

#include "log_view.h"
#include "gui_support.h"
#include "text.h"

using namespace qlx;
using namespace qlx::guitest;

namespace {

// Codes 1001 to 1000+n, so zero-based row r holds code 1001+r; for example, row 100 holds 1101.
std::vector<std::string> codes(int n) {
  std::vector<std::string> out;
  for (int k = 1; k <= n; ++k) out.push_back(std::to_string(1000 + k));
  return out;
}

// The rows the view shows as selected.
QList<int> selectedRows(QTableView* list) {
  QList<int> rows;
  for (const QModelIndex& i : list->selectionModel()->selectedRows()) rows << i.row();
  // Sorted, so the result compares equal to the ascending expected lists whatever order the
  // selection model gives.
  std::sort(rows.begin(), rows.end());
  return rows;
}

QString logTail(MainWindow* w, qsizetype chars) {
  const QString log = child<LogView>(w, "编辑框_查找结果")->toPlainText();
  // Only the last chars characters are returned, so earlier log output does not disturb the
  // checks.
  return log.right(chars);
}

// The first and last rows the list shows.
int topRow(QTableView* list) { return list->rowAt(0); }
// The row under the viewport's last pixel line, which is -1 when no row is there.
int bottomRow(QTableView* list) { return list->rowAt(list->viewport()->height() - 1); }

}  // namespace

class SearchTest : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void init();
  void cleanup();
  void enterSearchesAndSelectsTheConditionForTheNext();
  void buttonSearchLeavesTheFocusOnTheList();
  void validityAsksForTrueOrFalse();
  void minusIsRefusedInTheJumpBoxAndUnderNumber();
  void releasingTheMouseSelectsTheWholeText();
  void theLastHitEndsAtTheTopOrTheListAtItsEnd();
  void jumpShowsTheRowWithoutMovingTheCurrentRow();
  void authorsWorksAndMarkButtonsThroughTheWindow();
  void theSameSearchAfterAClickHighlightsItsHitsAgain();

 private:
  void setItem(const char* item) {
    child<QComboBox>(w.get(), "组合框_查找项目")->setCurrentText(QString::fromUtf8(item));
  }
  QLineEdit* condition() { return child<QLineEdit>(w.get(), "编辑框_查找条件"); }
  QLineEdit* jumpBox() { return child<QLineEdit>(w.get(), "编辑框_跳转"); }
  QTableView* list() { return child<QTableView>(w.get(), "超级列表框1"); }

  // Recreated in init for each test, and held by pointer so cleanup can drop it after the window
  // that reads it.
  std::unique_ptr<RunDir> dir;
  Windows w;
};

void SearchTest::init() {
  dir = std::make_unique<RunDir>(codes(200));
  w = startMainWindow(dir->path());
  w->activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(w.get()));
  // Authors: every tenth row by "Bob", row 15 by "bobby", the rest by "Ann".
  for (int r = 0; r < 200; ++r)
    w->state().list.setCell(r, 3, r % 10 == 0 ? "Bob" : r == 15 ? "bobby" : "Ann");
  // setCell changes only the state, so render() is needed before the view shows the authors.
  w->render();
}

void SearchTest::cleanup() {
  w.reset();
  dir.reset();
}

void SearchTest::enterSearchesAndSelectsTheConditionForTheNext() {
  setItem("作者");
  condition()->setFocus();
  QTest::keyClicks(condition(), "bob");
  QTest::keyClick(condition(), Qt::Key_Return);
  QList<int> expected;
  for (int r = 0; r < 200; r += 10) expected << r;
  expected << 15;
  std::sort(expected.begin(), expected.end());
  QCOMPARE(selectedRows(list()), expected);
  // The full serial list is longer than 40 characters, so both sides are cut to their last 40
  // before comparing.
  QVERIFY(
      logTail(w.get(), 40)
          .endsWith(
              QStringLiteral(
                  "已查找到MOD个数：21\n序号是：1，11，16，21，31，41，51，61，71，81，91，101，111，121，131，141，151，161，171，181，191")
                  .right(40)));
  // After Enter, the focus stays in the condition box with its whole text selected, which is why
  // the typing below replaces it.
  QCOMPARE(w->focusWidget(), condition());
  QCOMPARE(condition()->selectedText(), QStringLiteral("bob"));
  // The record display did not run: the caption is the one from start-up.
  QCOMPARE(child<QGroupBox>(w.get(), "分组框_预览图")->title(), QStringLiteral("预览图"));

  // Typing over the selection starts the next condition.
  QTest::keyClicks(condition(), "Ann");
  QCOMPARE(condition()->text(), QStringLiteral("Ann"));
  child<QCheckBox>(w.get(), "选择框_模糊查找")->setChecked(false);
  QTest::keyClick(condition(), Qt::Key_Enter);
  // The exact match for Ann gives 200 rows minus 20 Bob rows and 1 bobby row, which is 179.
  QCOMPARE(selectedRows(list()).size(), 179);
}

void SearchTest::buttonSearchLeavesTheFocusOnTheList() {
  setItem("编码");
  condition()->setFocus();
  QTest::keyClicks(condition(), "1005");
  child<QPushButton>(w.get(), "按钮_文本输入查找")->click();
  // Code 1005 is row 4, which the log reports as serial 5.
  QCOMPARE(selectedRows(list()), QList<int>{4});
  QCOMPARE(w->focusWidget(), list());
  // The button search leaves no selection in the condition box, unlike Enter.
  QCOMPARE(condition()->selectedText(), QString());
  QVERIFY(logTail(w.get(), 30).endsWith(QStringLiteral("已查找到MOD个数：1\n序号是：5")));

  // An empty condition does nothing at all.
  const QString log = child<LogView>(w.get(), "编辑框_查找结果")->toPlainText();
  condition()->clear();
  condition()->setFocus();
  // With an empty condition, neither Enter nor the button writes to the log or changes the
  // highlight, as the two checks below show.
  QTest::keyClick(condition(), Qt::Key_Return);
  child<QPushButton>(w.get(), "按钮_文本输入查找")->click();
  QCOMPARE(child<LogView>(w.get(), "编辑框_查找结果")->toPlainText(), log);
  QCOMPARE(selectedRows(list()), QList<int>{4});
}

void SearchTest::validityAsksForTrueOrFalse() {
  list()->selectRow(3);
  setItem("是否失效");
  condition()->setFocus();
  QTest::keyClicks(condition(), "yes");
  const QString log = child<LogView>(w.get(), "编辑框_查找结果")->toPlainText();
  // Armed before the key press, because the box comes up while the press is being handled.
  auto seen = answerNextMessageBox(QMessageBox::Ok);
  QTest::keyClick(condition(), Qt::Key_Return);
  QVERIFY(seen->shown);
  QCOMPARE(seen->text, QStringLiteral("请输入[真]或[假]。\n[真]代表已失效，[假]代表未失效。"));
  QCOMPARE(condition()->text(), QString());
  QCOMPARE(w->focusWidget(), condition());
  // The refused condition also clears the row 3 highlight set at the start, and it adds nothing to
  // the log.
  QVERIFY(selectedRows(list()).isEmpty());
  QCOMPARE(child<LogView>(w.get(), "编辑框_查找结果")->toPlainText(), log);

  // Every row of a fresh index shows 假.
  condition()->insert(QStringLiteral("假"));
  QTest::keyClick(condition(), Qt::Key_Return);
  QCOMPARE(selectedRows(list()).size(), 200);
}

void SearchTest::minusIsRefusedInTheJumpBoxAndUnderNumber() {
  setItem("序号");
  condition()->setFocus();
  QTest::keyClicks(condition(), "1-2");
  // Under 序号 the '-' key is dropped, so '1-2' becomes '12'; under 名称 the '-' is kept.
  QCOMPARE(condition()->text(), QStringLiteral("12"));
  setItem("名称");
  condition()->clear();
  QTest::keyClicks(condition(), "1-2");
  QCOMPARE(condition()->text(), QStringLiteral("1-2"));
  jumpBox()->setFocus();
  QTest::keyClicks(jumpBox(), "-3-");
  // The jump box drops both minus signs and keeps only the 3.
  QCOMPARE(jumpBox()->text(), QStringLiteral("3"));

  // A "-" an input method commits is refused the same way.
  QInputMethodEvent commit;
  commit.setCommitString(QStringLiteral("4-5"));
  QApplication::sendEvent(jumpBox(), &commit);
  // Only the '-' is taken out of the committed text, so 45 is appended to 3.
  QCOMPARE(jumpBox()->text(), QStringLiteral("345"));
  QInputMethodEvent named;
  named.setCommitString(QStringLiteral("-x"));
  QApplication::sendEvent(condition(), &named);
  // The condition box, now under 名称, keeps the '-' from a commit as well.
  QCOMPARE(condition()->text(), QStringLiteral("1-2-x"));
}

void SearchTest::releasingTheMouseSelectsTheWholeText() {
  for (QLineEdit* box : {condition(), jumpBox()}) {
    box->setText(QStringLiteral("12中文"));
    box->deselect();
    // Clicks near the left edge with nothing selected; QTRY_COMPARE then polls until the whole
    // text, including the CJK part, is selected from position 0.
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(4, box->height() / 2));
    QTRY_COMPARE(box->selectedText(), QStringLiteral("12中文"));
    QCOMPARE(box->selectionStart(), 0);
  }
}

void SearchTest::theLastHitEndsAtTheTopOrTheListAtItsEnd() {
  setItem("编码");
  child<QCheckBox>(w.get(), "选择框_模糊查找")->setChecked(false);
  // Scrolled right to read the long columns: the search scrolls only down.
  list()->horizontalScrollBar()->setValue(list()->horizontalScrollBar()->maximum() / 2);
  const int across = list()->horizontalScrollBar()->value();
  QVERIFY(across > 0);
  // The exact code 1101 is row 100, and the list scrolls so that row is at the top.
  condition()->setText(QStringLiteral("1101"));  // row 100
  QTest::keyClick(condition(), Qt::Key_Return);
  QCOMPARE(topRow(list()), 100);
  QCOMPARE(list()->horizontalScrollBar()->value(), across);

  // Fuzzy 119: rows 18 and 118 to 189 hit; the last hit, 189, is among the
  // last 22 rows, so the list ends at its last row.
  child<QCheckBox>(w.get(), "选择框_模糊查找")->setChecked(true);
  condition()->setText(QStringLiteral("119"));
  QTest::keyClick(condition(), Qt::Key_Return);
  QVERIFY(selectedRows(list()).contains(189));
  QCOMPARE(bottomRow(list()), 199);
}

void SearchTest::jumpShowsTheRowWithoutMovingTheCurrentRow() {
  list()->setCurrentIndex(list()->model()->index(2, 0));
  // Row 7 is selected after row 2 was made current, and the check below expects row 7 to be
  // current after the jump, so the jump itself does not move the current row.
  list()->selectRow(7);
  jumpBox()->setFocus();
  QTest::keyClicks(jumpBox(), "50");
  QTest::keyClick(jumpBox(), Qt::Key_Return);
  QCOMPARE(selectedRows(list()), QList<int>{49});
  QCOMPARE(list()->currentIndex().row(), 7);
  // Serial 50 is row 49, shown at the top; the caption shows serial/code and the code 1050 goes to
  // the clipboard.
  QCOMPARE(topRow(list()), 49);
  QCOMPARE(child<QGroupBox>(w.get(), "分组框_预览图")->title(), QStringLiteral("预览图:50/1050"));
  QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("1050"));
  QVERIFY(child<QWidget>(w.get(), "超级链接框_无预览图")->isVisible());
  QCOMPARE(w->focusWidget(), jumpBox());
  // Return keeps the focus in the jump box with its text selected, whereas the 按钮_跳转 button moves
  // the focus to the list, as checked below.
  QCOMPARE(jumpBox()->selectedText(), QStringLiteral("50"));

  // Past the last row: nothing highlighted, no code, the list at its end.
  jumpBox()->setText(QStringLiteral("500"));
  child<QPushButton>(w.get(), "按钮_跳转")->click();
  QVERIFY(selectedRows(list()).isEmpty());
  QCOMPARE(child<QGroupBox>(w.get(), "分组框_预览图")->title(), QStringLiteral("预览图:500/"));
  QCOMPARE(QApplication::clipboard()->text(), QString());
  QCOMPARE(bottomRow(list()), 199);
  QCOMPARE(w->focusWidget(), list());
}

void SearchTest::authorsWorksAndMarkButtonsThroughTheWindow() {
  // The user ticks rows 0 (Bob) and 15 (bobby) in the list.
  auto* model = list()->model();
  // Sets the check state of column 0 through the model, as a tick in the list would.
  for (int r : {0, 15}) model->setData(model->index(r, 0), Qt::Checked, Qt::CheckStateRole);
  child<QCheckBox>(w.get(), "选择框_模糊查找")->setChecked(false);
  child<QPushButton>(w.get(), "按钮_选中作者查作品")->click();
  QList<int> works;
  for (int r = 0; r < 200; r += 10) works << r;
  // Inserts 15 at index 2, between 10 and 20, so the expected list stays ascending like the result
  // of selectedRows.
  works.insert(2, 15);
  QCOMPARE(selectedRows(list()), works);
  // The author search clears the ticks on the rows whose authors it used.
  for (int r : {0, 15})
    QCOMPARE(model->index(r, 0).data(Qt::CheckStateRole).value<Qt::CheckState>(), Qt::Unchecked);
  QVERIFY(logTail(w.get(), 200)
              .contains(
                  QStringLiteral("当前共选择MOD个数：2\n作者：\nBob\nbobby\n已查找到MOD个数：21")));
  QCOMPARE(bottomRow(list()), 199);  // the last work, 190, is near the end

  // 选择 turns the highlighted works into marks.
  child<QPushButton>(w.get(), "按钮_选择")->click();
  QVERIFY(logTail(w.get(), 200)
              .contains(QStringLiteral(
                  "本次选择MOD个数：21\n当前共选择MOD个数：21\n序号是：1，11，16，21")));
  // Row 190 was among the highlighted works, so 选择 ticked it.
  QCOMPARE(model->index(190, 0).data(Qt::CheckStateRole).value<Qt::CheckState>(), Qt::Checked);
  QCOMPARE(w->focusWidget(), list());
  child<QPushButton>(w.get(), "按钮_取消选择")->click();
  QCOMPARE(model->index(190, 0).data(Qt::CheckStateRole).value<Qt::CheckState>(), Qt::Unchecked);
  // Unmarking leaves 0 marked, because only the 21 highlighted works were ticked.
  QVERIFY(logTail(w.get(), 20).endsWith(QStringLiteral("\n\n已选择MOD个数：0")));
  child<QPushButton>(w.get(), "按钮_全部选择")->click();
  // Row 7 was never a work, so it is ticked only because 全部选择 ticks all 200 rows.
  QCOMPARE(model->index(7, 0).data(Qt::CheckStateRole).value<Qt::CheckState>(), Qt::Checked);
  QVERIFY(logTail(w.get(), 20).endsWith(QStringLiteral("\n\n已选择MOD个数：200")));
}

// The user clicks a row between two runs of the same search: the second run
// highlights exactly its hits again, not what the click left.
void SearchTest::theSameSearchAfterAClickHighlightsItsHitsAgain() {
  setItem("作者");
  child<QCheckBox>(w.get(), "选择框_模糊查找")->setChecked(false);
  condition()->setText(QStringLiteral("Bob"));
  auto* search = child<QPushButton>(w.get(), "按钮_文本输入查找");
  QList<int> bob;
  for (int r = 0; r < 200; r += 10) bob << r;
  search->click();
  QCOMPARE(selectedRows(list()), bob);
  // Takes the top visible row, or the row after it when the top row is a Bob row, so the click
  // lands on a visible row that is not a hit; for example, a top row of 190 gives 191.
  const int other = topRow(list()) % 10 == 0 ? topRow(list()) + 1 : topRow(list());
  QTest::mouseClick(list()->viewport(), Qt::LeftButton, {},
                    list()->visualRect(list()->model()->index(other, 1)).center());
  QCOMPARE(selectedRows(list()), QList<int>{other});
  search->click();
  // The second run must reselect all 20 Bob rows, not keep the single clicked row.
  QCOMPARE(selectedRows(list()), bob);
}

QLX_GUI_TEST_MAIN(SearchTest)
#include "search_test.moc"
