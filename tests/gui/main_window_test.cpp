#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QtTest>

#include "gui_support.h"

using namespace qlx;
using namespace qlx::guitest;

class MainWindowTest : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void showsEveryControlAtItsPlace();
};

void MainWindowTest::showsEveryControlAtItsPlace() {
  RunDir dir({"111", "222"});
  auto w = startMainWindow(dir.path());
  QCOMPARE(w->windowTitle(), QStringLiteral("青岚匣（Lanshan21 V1.76） - 主窗口"));
  QCOMPARE(w->size(), QSize(1004, 834));
  auto* list = child<QTableView>(w.get(), "超级列表框1");
  QVERIFY(list);
  QCOMPARE(list->model()->rowCount(), 2);
  QCOMPARE(list->geometry(), QRect(16, 112, 936, 408));
}

QTEST_MAIN(MainWindowTest)
#include "main_window_test.moc"
