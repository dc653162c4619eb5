#include <QAction>
#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QLineEdit>
#include <QTableView>
#include <QTimer>
#include <QtTest>

#include "gui_support.h"

using namespace qlx;
using namespace qlx::guitest;

class CsvExportMenuTest : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void theListWritesItsRowsAsShown();
  void cancellingWritesNothing();
};

namespace {

// Answers the next save dialog with a file name (or cancels it with an
// empty one), as a user types it and presses Save; records its title.
// Polls until the dialog is up: reading the start folder may take a while.
void answerSaveDialog(const QString& path, QString* title, int triesLeft = 500) {
  QTimer::singleShot(10, [path, title, triesLeft] {
    auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (!d) {
      if (triesLeft > 0) answerSaveDialog(path, title, triesLeft - 1);
      return;
    }
    *title = d->windowTitle();
    if (path.isEmpty()) {
      d->reject();
      return;
    }
    // Typed into the name box. While the dialog still reads its folder it
    // may drop the name: type it again until it holds.
    if (auto* name = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) name->setText(path);
    if (d->selectedFiles() != QStringList{path}) {
      if (triesLeft > 0) answerSaveDialog(path, title, triesLeft - 1);
      return;
    }
    static_cast<QDialog*>(d)->accept();
  });
}

QByteArray contents(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QAction* exportAction(QTableView* list) {
  for (QAction* a : list->actions())
    if (a->text() == QStringLiteral("导出为CSV…")) return a;
  return nullptr;
}

}  // namespace

void CsvExportMenuTest::theListWritesItsRowsAsShown() {
  RunDir dir({"300", "1,00", "2\"00"});
  auto w = startMainWindow(dir.path());
  auto* list = child<QTableView>(w.get(), "超级列表框1");
  QCOMPARE(list->contextMenuPolicy(), Qt::ActionsContextMenu);
  QAction* action = exportAction(list);
  QVERIFY(action);

  // The rows in a new order (as a sort leaves them), 编码 dragged before 序号,
  // and every column but 编码, 序号 and 是否失效 hidden.
  w->state().list.reorder({2, 0, 1});
  w->render();
  QHeaderView* header = list->horizontalHeader();
  header->moveSection(1, 0);
  for (int c = 2; c < header->count(); ++c)
    if (c != 5) list->hideColumn(c);

  const QString out = dir.path() + QStringLiteral("/导出.csv");
  QString title;
  answerSaveDialog(out, &title);
  action->trigger();
  QCOMPARE(title, QStringLiteral("导出为CSV"));
  QCOMPARE(contents(out), QByteArray("\xEF\xBB\xBF"
                                     "编码,序号,是否失效\r\n"
                                     "\"2\"\"00\",3,假\r\n"
                                     "300,1,假\r\n"
                                     "\"1,00\",2,假\r\n"));

  // Exporting again over the same file: the dialog asks, the user agrees,
  // and the file holds the list as it is now.
  list->showColumn(2);
  auto replace = answerNextMessageBox(QMessageBox::Yes);
  answerSaveDialog(out, &title);
  action->trigger();
  QVERIFY(replace->shown);
  QVERIFY(contents(out).startsWith(QByteArray("\xEF\xBB\xBF编码,序号,名称,是否失效\r\n")));
}

void CsvExportMenuTest::cancellingWritesNothing() {
  RunDir dir({"1"});
  auto w = startMainWindow(dir.path());
  auto* list = child<QTableView>(w.get(), "超级列表框1");
  QString title;
  answerSaveDialog(QString(), &title);
  exportAction(list)->trigger();
  QCOMPARE(title, QStringLiteral("导出为CSV"));
  const QStringList csvFiles = QDir(dir.path()).entryList({QStringLiteral("*.csv*")}, QDir::Files);
  QVERIFY2(csvFiles.isEmpty(), qPrintable(csvFiles.join(' ')));
}

QLX_GUI_TEST_MAIN(CsvExportMenuTest)
#include "csv_export_menu_test.moc"
