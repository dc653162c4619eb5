/*
 * Covers header-click sorting, the multi-column SortWindow, and the backup and restore buttons of
 * the main window. NamedRun builds a four-record index with the codes 30, 2551690809, 9 and 100,
 * and writes a GBK name into each record through IndexStore. It closes the store before any window
 * reads the file. File dialogs and message boxes are answered from timers started before the click
 * that opens them, so the answer is ready when the dialog shows.
 */
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTableView>
#include <QTableWidget>
#include <QTimer>
#include <QtTest>

#include "log_view.h"
#include "gui_support.h"
#include "index/index_store.h"
#include "platform/codepage.h"
#include "sort_window.h"
#include "text.h"

using namespace qlx;
using namespace qlx::guitest;

class SortBackupTest : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void headerClicksSortBothWaysWithArrowsAndMarks();
  void sortWindowSortsTheListItWasOpenedOnAndCloses();
  void sortWindowOutlivingItsListSortsNothing();
  void backupAndRestoreThroughTheirButtons();
};

namespace {

// A run directory whose records have names (column 2).
struct NamedRun {
  RunDir dir{{"30", "2551690809", "9", "100"}};
  NamedRun() {
    IndexStore store;
    store.open(dir.file(QStringLiteral("DOZevu.edb")));
    // Record k gets names[k-1], so record 1 is 陈, records 2 and 4 are 阿, and record 3 is 波.
    const char* names[] = {"陈", "阿", "波", "阿"};
    for (int k = 1; k <= 4; ++k) {
      store.goTo(k);
      // Names are stored as GBK bytes, so they are converted before writing.
      store.writeField(field::kName, gbk(names[k - 1]));
    }
    store.close();
  }
};

QStringList columnTexts(QTableView* view, int column) {
  QStringList out;
  for (int r = 0; r < view->model()->rowCount(); ++r)
    out << view->model()->index(r, column).data().toString();
  return out;
}

void clickHeader(QTableView* view, int column) {
  QHeaderView* h = view->horizontalHeader();
  // x is the middle of the section in header viewport coordinates, and the click lands at half the
  // header's height.
  const int x = h->sectionViewportPosition(column) + h->sectionSize(column) / 2;
  QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, QPoint(x, h->height() / 2));
}

// Answers the next file dialog with a file, or cancels it for an empty one.
// A dialog that does not take the answer yet is answered again until it has
// gone.
void answerFileDialog(const QString& file, QString* seenFilter = nullptr) {
  // Parented to qApp so it lives on after this function returns; it deletes itself once it is
  // done.
  auto* timer = new QTimer(qApp);
  // About 1000 ticks of 10 ms to wait for a dialog before giving up; the counters are shared
  // pointers because the lambda captures by value and must change them across ticks.
  auto tries = std::make_shared<int>(1000);
  auto answered = std::make_shared<bool>(false);
  QObject::connect(timer, &QTimer::timeout, timer, [=] {
    auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (!d) {
      // The timer stops once an answered dialog has gone, or when no dialog appeared within the
      // tries.
      if (*answered || --*tries <= 0) {
        timer->stop();
        timer->deleteLater();
      }
      return;
    }
    *answered = true;
    if (seenFilter) *seenFilter = d->nameFilters().join(QStringLiteral(";;"));
    if (file.isEmpty()) {
      // An empty file name means cancel, so the dialog is rejected.
      d->reject();
      return;
    }
    // Typed into the name box, as a user would: selectFile leaves the box
    // alone while it has the focus.
    if (auto* name = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) name->setText(file);
    else d->selectFile(file);
    static_cast<QDialog*>(d)->accept();
  });
  timer->start(10);
}

}  // namespace

void SortBackupTest::headerClicksSortBothWaysWithArrowsAndMarks() {
  NamedRun run;
  auto w = startMainWindow(run.dir.path());
  auto* list = child<QTableView>(w.get(), "超级列表框1");
  auto* status = child<QLineEdit>(w.get(), "编辑框_复制框");
  // Record 2 is marked by the user.
  list->model()->setData(list->model()->index(1, 0), Qt::Checked, Qt::CheckStateRole);

  clickHeader(list, 2);
  // The sort is ascending on column 2, and column 0 then reads serials 2, 4, 3, 1, so whole
  // records move together.
  QCOMPARE(columnTexts(list, 2), (QStringList{"阿", "阿", "波", "陈"}));
  QCOMPARE(columnTexts(list, 0), (QStringList{"2", "4", "3", "1"}));
  QVERIFY(status->text().startsWith(QStringLiteral("对第2列中的4条记录排序，共耗时：")));
  QVERIFY(status->text().endsWith(QStringLiteral("毫秒")));
  QVERIFY(!status->isVisible());
  // The mark moves with record 2 to row 0.
  QCOMPARE(list->model()->index(0, 0).data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
  QCOMPARE(list->model()->index(1, 0).data(Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
  // No whole-column selection from the header press.
  QCOMPARE(w->state().list.highlightedCount(), 0);
  // Only the header of the sorted column carries the arrow decoration.
  QVERIFY(!list->model()->headerData(2, Qt::Horizontal, Qt::DecorationRole).isNull());
  QVERIFY(list->model()->headerData(1, Qt::Horizontal, Qt::DecorationRole).isNull());

  // 编码 as numbers, in the direction opposite to the last sort; the arrow moves.
  clickHeader(list, 1);
  // Descending as numbers, 2551690809 > 100 > 30 > 9; a text sort would give a different order.
  QCOMPARE(columnTexts(list, 1), (QStringList{"2551690809", "100", "30", "9"}));
  QVERIFY(list->model()->headerData(2, Qt::Horizontal, Qt::DecorationRole).isNull());
  QVERIFY(!list->model()->headerData(1, Qt::Horizontal, Qt::DecorationRole).isNull());
  clickHeader(list, 1);
  QCOMPARE(columnTexts(list, 1), (QStringList{"9", "30", "100", "2551690809"}));

  // A jump to record 4 finds its row after the sort.
  child<QLineEdit>(w.get(), "编辑框_跳转")->setText(QStringLiteral("4"));
  QTest::mouseClick(child<QPushButton>(w.get(), "按钮_跳转"), Qt::LeftButton);
  // Record 4 (code 100) sits at row 2 after the ascending code sort.
  QCOMPARE(w->state().list.highlightedRows(), std::vector<int>{2});
}

void SortBackupTest::sortWindowSortsTheListItWasOpenedOnAndCloses() {
  NamedRun run;
  auto w = startMainWindow(run.dir.path());
  auto* list = child<QTableView>(w.get(), "超级列表框1");
  clickHeader(list, 2);
  QVERIFY(!list->model()->headerData(2, Qt::Horizontal, Qt::DecorationRole).isNull());

  QPointer<SortWindow> sw = SortWindow::open(
      w->state().sort, w->state().list, [&w] { w->render(); }, w.get());
  QCOMPARE(sw->windowTitle(), QStringLiteral("多列排序(Moxun88)"));
  QCOMPARE(sw->size(), QSize(249, 250));
  // Opening the window removes the arrow from the main list's header.
  QVERIFY(list->model()->headerData(2, Qt::Horizontal, Qt::DecorationRole).isNull());
  auto* table = child<QTableWidget>(sw.data(), "超级列表框1");
  auto* editor = child<QComboBox>(sw.data(), "组合框1");
  QCOMPARE(table->geometry(), QRect(5, 5, 233, 190));
  QCOMPARE(child<QPushButton>(sw.data(), "按钮1")->text(), QStringLiteral("开始排序"));
  QVERIFY(!editor->isVisible());

  // Two focus gains: two empty rows.
  sw->state().rows.clear();
  editSortCell(sw->state(), w->state().sort, -1, -1);
  editSortCell(sw->state(), w->state().sort, -1, -1);
  sw->render();
  QCOMPARE(table->rowCount(), 2);

  // Double-click a cell, pick from the editor, Enter commits.
  auto edit = [&](int row, int column, const QString& choice) {
    const QRect cell = table->visualRect(table->model()->index(row, column));
    QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, cell.center());
    QVERIFY(editor->isVisible());
    editor->setCurrentIndex(editor->findText(choice));
    // The choice is committed on the key release of Return, and the editor then hides.
    QTest::keyRelease(editor, Qt::Key_Return);
    QVERIFY(!editor->isVisible());
  };
  edit(0, 0, QStringLiteral("3"));
  QCOMPARE(editor->count(), 19);
  edit(0, 1, QStringLiteral("升序"));
  edit(0, 2, QStringLiteral("文本型"));
  edit(1, 0, QStringLiteral("2"));
  edit(1, 1, QStringLiteral("降序"));
  edit(1, 2, QStringLiteral("数值型"));
  QCOMPARE(table->item(1, 2)->text(), QStringLiteral("数值型"));

  QTest::mouseClick(child<QPushButton>(sw.data(), "按钮1"), Qt::LeftButton);
  // The window closes itself after sorting, and the QPointer becomes null once it is deleted.
  QTRY_VERIFY(sw.isNull());
  QCOMPARE(columnTexts(list, 2), (QStringList{"阿", "阿", "波", "陈"}));
  // Names ascend, and the two 阿 rows are ordered by code descending as numbers, so 2551690809
  // comes before 100.
  QCOMPARE(columnTexts(list, 1), (QStringList{"2551690809", "100", "9", "30"}));
}

void SortBackupTest::sortWindowOutlivingItsListSortsNothing() {
  SortState sort;
  auto list = std::make_unique<ListState>(10);
  list->appendRow({"2"});
  list->appendRow({"1"});
  QPointer<SortWindow> sw = SortWindow::open(sort, *list, {});
  // The rows are set directly, sorting column 1 ascending as numbers.
  sw->state().rows = {{"1", gbk("升序"), gbk("数值型")}};
  list.reset();  // the window that owned the list is gone
  QTest::mouseClick(child<QPushButton>(sw.data(), "按钮1"), Qt::LeftButton);
  QTRY_VERIFY(sw.isNull());
  // After the click, the sort state points at no list.
  QCOMPARE(sort.target(), nullptr);
}

void SortBackupTest::backupAndRestoreThroughTheirButtons() {
  NamedRun run;
  auto w = startMainWindow(run.dir.path());
  auto* log = child<LogView>(w.get(), "编辑框_查找结果");
  const QString backup = run.dir.path() + QStringLiteral("/mine.edb");

  QString filter;
  // Armed before the click, so the dialog that the backup button opens is answered with the path
  // and its filter is recorded.
  answerFileDialog(backup, &filter);
  auto boxes = answerMessageBoxes({QMessageBox::Ok});
  QTest::mouseClick(child<QPushButton>(w.get(), "按钮_备份"), Qt::LeftButton);
  QCOMPARE(filter, QStringLiteral("EDB数据库文件（*.edb） (*.edb)"));
  QCOMPARE(boxes->size(), size_t(1));
  QCOMPARE(boxes->at(0).title, QStringLiteral("提示"));
  QVERIFY(log->toPlainText().endsWith(QStringLiteral("已成功备份数据库到：") + backup));
  QFile a(backup), b(run.dir.path() + QStringLiteral("/DOZevu.edb"));
  QVERIFY(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
  // The backup is a byte-for-byte copy of the index file.
  QCOMPARE(a.readAll(), b.readAll());

  // The index grows; the restore brings back the four records.
  {
    IndexStore store;
    store.open(run.dir.file(QStringLiteral("DOZevu.edb")));
    // A fifth record is added, so the restore must bring the list back from 5 rows to 4.
    store.addRecord(5, "500");
    store.close();
  }
  answerFileDialog(backup);
  boxes = answerMessageBoxes({QMessageBox::Ok});
  QTest::mouseClick(child<QPushButton>(w.get(), "按钮_恢复"), Qt::LeftButton);
  QVERIFY(log->toPlainText().endsWith(QStringLiteral("已成功恢复数据库文件") + backup +
                                      QStringLiteral("。")));
  QCOMPARE(child<QTableView>(w.get(), "超级列表框1")->model()->rowCount(), 4);
  QVERIFY(child<QWidget>(w.get(), "按钮_新窗口")->isEnabled());

  // A cancelled dialog.
  answerFileDialog(QString());
  // The empty answer rejects the dialog, and the restore stops with its own log line.
  QTest::mouseClick(child<QPushButton>(w.get(), "按钮_恢复"), Qt::LeftButton);
  QVERIFY(log->toPlainText().endsWith(QStringLiteral("未选择文件，恢复终止。")));
}

QLX_GUI_TEST_MAIN(SortBackupTest)
#include "sort_backup_test.moc"
