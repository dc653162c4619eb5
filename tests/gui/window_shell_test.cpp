// The handler shell the windows share: busy counts, and a close asked for
// while a handler runs waits for it, asks the operation to stop, and then
// happens.
#include <QCloseEvent>
#include <QWidget>
#include <QtTest>

#include "gui_support.h"
#include "window_shell.h"

using namespace qlx;

namespace {

// A window whose close goes through the shell, as the program's windows do.
class ShellWindow : public QWidget {
 public:
  explicit ShellWindow(bool* stop) : shell(this, busy, stop) {}
  int busy = 0;
  WindowShell shell;

 protected:
  void closeEvent(QCloseEvent* event) override {
    if (shell.deferClose()) event->ignore();
    else event->accept();
  }
};

}  // namespace

class WindowShellTest : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void aCloseDuringAHandlerWaitsForTheLastOneAndStopsIt();
  void aCloseThatIsForgottenNeverHappens();
};

void WindowShellTest::aCloseDuringAHandlerWaitsForTheLastOneAndStopsIt() {
  // With and without a stop flag (PictureWindow has none).
  for (const bool withStop : {true, false}) {
    bool stop = false;
    ShellWindow w(withStop ? &stop : nullptr);
    w.show();
    int mainBusy = 0;
    bool closedInside = true;
    w.shell.run(
        [&] {
          QCOMPARE(w.busy, 1);
          QCOMPARE(mainBusy, 1);
          // A nested handler (one run while another processes events).
          w.shell.run([&] {
            closedInside = w.close();
            QCOMPARE(stop, withStop);
          });
          QCOMPARE(w.busy, 1);
          w.shell.closeIfAsked();  // the outer handler still runs
        },
        &mainBusy);
    QCOMPARE(w.busy, 0);
    QCOMPARE(mainBusy, 0);
    QVERIFY(!closedInside);
    QCoreApplication::processEvents();
    QVERIFY(w.isVisible());  // nothing closes before the handler has returned
    w.shell.closeIfAsked();
    QCOMPARE(stop, false);  // the next operation runs to its end
    QTRY_VERIFY(!w.isVisible());
  }
}

void WindowShellTest::aCloseThatIsForgottenNeverHappens() {
  bool stop = false;
  ShellWindow w(&stop);
  w.show();
  w.shell.run([&] { QVERIFY(!w.close()); });
  w.shell.forgetClose();
  QCOMPARE(stop, false);
  w.shell.closeIfAsked();
  QTest::qWait(50);
  QVERIFY(w.isVisible());
  // Without a handler running, a close happens at once.
  QVERIFY(w.close());
}

QLX_GUI_TEST_MAIN(WindowShellTest)
#include "window_shell_test.moc"
