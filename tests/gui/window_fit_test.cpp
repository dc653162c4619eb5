/*
 * Checks, on two virtual screens, that the program's windows fit the screen they open on at
 * several desktop fonts, that no caption is clipped, that number columns are wide enough for their
 * contents, and that window places come back on the screen they were saved on or fall back when
 * that screen or place is gone. Each test runs between init and cleanup, which reset window places
 * and the application font, so nothing a test saves or sets reaches the next one.
 */
#include <QApplication>
#include <QFontDatabase>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QScrollArea>
#include <QSettings>
#include <QTableView>
#include <QtTest>
#include <functional>

#include "control_table.h"
#include "edit_window.h"
#include "gui_support.h"
#include "picture_window.h"
#include "sort_window.h"

using namespace qlx;
using namespace qlx::guitest;

// A laptop screen (the primary one) and a larger monitor to its right.
std::vector<TestScreen> screens() {
  // The monitor starts at x = 1366, the laptop's width, so the two screens touch edge to edge
  // without overlapping.
  return {{QStringLiteral("monitor"), QRect(1366, 0, 1920, 1080)},
          {QStringLiteral("laptop"), QRect(0, 0, 1366, 768)}};
}

class WindowFitTest : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void init();
  void cleanup();
  void everyWindowFitsTheScreenAndEveryCaptionItsControl_data();
  void everyWindowFitsTheScreenAndEveryCaptionItsControl();
  void numberColumnsShowWholeNumbers();
  void sizeAndPlaceComeBackOnTheScreenTheyWereOn();
  void aScreenThatIsGoneOrAPlaceOffTheScreenFallsBack();
};

namespace {

// The program's four windows, opened from a started MainWindow.
std::vector<QWidget*> openEveryWindow(MainWindow* w) {
  // Returns the main window, the edit window, the picture window and the sort window, in that
  // order; the sort window is opened over the edit window's list state.
  w->createEditWindow();
  w->createPictureWindow();
  SortWindow* sort =
      SortWindow::open(w->state().sort, w->editWindow()->state().list, {}, w->editWindow());
  return {w, w->editWindow(), w->pictureWindow(), sort};
}

QScrollArea* scrollArea(QWidget* window) {
  return window->findChild<QScrollArea*>(QStringLiteral("scrollArea"));
}

// Scrolls as little as makes a rect of the scroll area's page visible.
void scrollInto(QScrollArea* scroll, const QRect& r) {
  const QSize view = scroll->viewport()->size();
  // Works per axis: a rect starting before the visible part scrolls back to its start, and one
  // ending past it scrolls until its end meets the edge. With a 700-pixel view at 0, a rect at x =
  // 900 and 200 wide sets the bar to 900 + 200 - 700 = 400. For a rect larger than the view, only
  // one edge can be reached.
  for (auto [bar, from, length, shown] :
       {std::tuple{scroll->horizontalScrollBar(), r.x(), r.width(), view.width()},
        std::tuple{scroll->verticalScrollBar(), r.y(), r.height(), view.height()}}) {
    if (from < bar->value()) bar->setValue(from);
    else if (from + length > bar->value() + shown) bar->setValue(from + length - shown);
  }
}

QScreen* screenNamed(const QString& name) {
  for (QScreen* s : QGuiApplication::screens())
    if (s->name() == name) return s;
  return nullptr;
}

}  // namespace

void WindowFitTest::init() {
  forgetWindowPlaces();
  QApplication::setFont(layoutReferenceFont());
}

// Runs init again so the font and saved places a test leaves behind never reach the next test.
void WindowFitTest::cleanup() { init(); }

void WindowFitTest::everyWindowFitsTheScreenAndEveryCaptionItsControl_data() {
  QTest::addColumn<QFont>("font");
  auto points = [](const char* family, int pt) { return QFont(QString::fromUtf8(family), pt); };
  // Pixel-size fonts keep the reference family but do not scale with the screen's DPI, as point
  // sizes do.
  auto pixels = [](int px) {
    QFont f = layoutReferenceFont();
    f.setPixelSize(px);
    return f;
  };
  QTest::newRow("the tests' own font") << layoutReferenceFont();
  QTest::newRow("KDE's 10 pt") << points("DejaVu Sans", 10);
  QTest::newRow("GNOME's 11 pt") << points("DejaVu Sans", 11);
  QTest::newRow("a Chinese desktop's 11 pt") << points("Noto Sans CJK SC", 11);
  QTest::newRow("125 % in pixels") << pixels(15);
  QTest::newRow("200 % in pixels") << pixels(24);
}

void WindowFitTest::everyWindowFitsTheScreenAndEveryCaptionItsControl() {
  QFETCH(QFont, font);
  QApplication::setFont(font);
  RunDir dir({"3001", "3002"});
  auto w = startMainWindow(dir.path());
  const std::vector<QWidget*> windows = openEveryWindow(w.get());
  // At any of these fonts the main window is taller than the laptop's 768.
  QVERIFY(scrollArea(w.get()));

  for (QWidget* window : windows) {
    QVERIFY(QTest::qWaitForWindowExposed(window));
    const QString name = window->objectName();
    const QStringList clipped = clippedCaptions(window);
    QVERIFY2(clipped.isEmpty(), qPrintable(name + QStringLiteral(": ") + clipped.join("; ")));

    QScreen* screen = window->screen();
    // The frame geometry includes the window's decorations, so the whole frame must lie in the
    // screen's available area.
    QVERIFY2(screen->availableGeometry().contains(window->frameGeometry()), qPrintable(name));

    // Every control lies inside the window, or inside its scroll area, all
    // of which the scroll bars reach; scrolling brings a control into view.
    QScrollArea* scroll = scrollArea(window);
    QWidget* area = scroll ? scroll->widget() : window;
    if (scroll) {
      // The content's overhang past the viewport must equal each bar's maximum so that every part
      // can be scrolled to. Content smaller than the viewport gives a negative overhang, while the
      // bar's maximum is 0.
      const QSize hidden = area->size() - scroll->viewport()->size();
      QCOMPARE(scroll->horizontalScrollBar()->maximum(), std::max(0, hidden.width()));
      QCOMPARE(scroll->verticalScrollBar()->maximum(), std::max(0, hidden.height()));
    }
    for (QWidget* c : area->findChildren<QWidget*>()) {
      // Unnamed widgets and widgets that are a top-level window of their own are not checked.
      if (c->objectName().isEmpty() || c->window() != window) continue;
      const QString what = name + QLatin1Char(' ') + c->objectName();
      const QRect inArea(c->mapTo(area, QPoint(0, 0)), c->size());
      QVERIFY2(area->rect().contains(inArea), qPrintable(what));
      if (!scroll || !c->isVisibleTo(area)) continue;
      scrollInto(scroll, inArea);
      const QRect shown(c->mapTo(scroll->viewport(), QPoint(0, 0)), c->size());
      const QRect view = scroll->viewport()->rect();
      // A control larger than the viewport cannot be shown whole, so it only has to overlap the
      // view after scrolling.
      if (c->width() <= view.width() && c->height() <= view.height())
        QVERIFY2(view.contains(shown), qPrintable(what));
      else QVERIFY2(view.intersects(shown), qPrintable(what));
    }
  }
}

void WindowFitTest::numberColumnsShowWholeNumbers() {
  RunDir dir({"3001"});
  auto w = startMainWindow(dir.path());
  w->createEditWindow();
  EditWindow* e = w->editWindow();
  const struct {
    QWidget* window;
    ListState* list;
  } lists[] = {{w.get(), &w->state().list}, {e, &e->state().list}};
  // 50,000 records and ten-digit ids, then longer numbers than those, then
  // longer ones still set in a row whose mark changes at the same time.
  const std::vector<std::function<void(ListState&)>> steps = {
      [](ListState& list) {
        list.clear();
        list.appendRow({"50000", "3123456789"});
      },
      [](ListState& list) {
        list.clear();
        list.appendRow({"1234567", "123456789012"});
      },
      [](ListState& list) {
        // This step edits cells in place instead of clearing the list, so the columns must also
        // grow when an existing row changes.
        list.setCell(0, 0, "123456789");
        list.setCell(0, 1, "12345678901234");
        list.setMarked(0, true);
      }};
  for (const auto& l : lists) {
    auto* view = child<QTableView>(l.window, "超级列表框1");
    for (const auto& step : steps) {
      step(*l.list);
      // Each window re-renders its own list so that the view shows the state just changed.
      if (l.window == w.get()) w->render();
      else e->render();
      for (int c : {0, 1}) {
        // What the view's own "resize to contents" would give the column.
        const int content = static_cast<QAbstractItemView*>(view)->sizeHintForColumn(c);
        QVERIFY2(view->columnWidth(c) >= content,
                 qPrintable(QStringLiteral("%1 column %2 is %3 pixels for %4")
                                .arg(l.window->objectName())
                                .arg(c)
                                .arg(view->columnWidth(c))
                                .arg(content)));
      }
    }
  }
}

void WindowFitTest::sizeAndPlaceComeBackOnTheScreenTheyWereOn() {
  RunDir dir;
  QScreen* monitor = screenNamed(QStringLiteral("monitor"));
  {
    // On the laptop the main window scrolls and can be resized.
    auto w = startMainWindow(dir.path());
    QCOMPARE(w->screen()->name(), QStringLiteral("laptop"));
    QVERIFY(scrollArea(w.get()));
    // Positions are global coordinates; x = 120 lies on the laptop, which spans 0 to 1366.
    w->move(120, 40);
    w->resize(900, 600);
    w->createEditWindow();
    w->editWindow()->move(300, 90);
    QVERIFY(w->close());
  }
  {
    auto w = startMainWindow(dir.path());
    QCOMPARE(w->pos(), QPoint(120, 40));
    QCOMPARE(w->size(), QSize(900, 600));
    w->createEditWindow();
    QCOMPARE(w->editWindow()->pos(), QPoint(300, 90));
    // Put onto the monitor, where it is shown whole at its table's size.
    w->move(monitor->geometry().topLeft() + QPoint(100, 60));
    QVERIFY(w->close());
  }
  auto w = startMainWindow(dir.path());
  QCOMPARE(w->screen(), monitor);
  QCOMPARE(w->pos(), monitor->geometry().topLeft() + QPoint(100, 60));
  QVERIFY(!scrollArea(w.get()));
  // At 834 pixels the window is taller than the laptop's 768, so it shows without a scroll area
  // only on the monitor's 1080.
  QCOMPARE(w->size(), QSize(1004, 834));
}

void WindowFitTest::aScreenThatIsGoneOrAPlaceOffTheScreenFallsBack() {
  RunDir dir;
  QPoint newWindowsPlace;
  {
    auto w = startMainWindow(dir.path());
    newWindowsPlace = w->pos();
    w->move(screenNamed(QStringLiteral("monitor"))->geometry().topLeft() + QPoint(100, 60));
    QVERIFY(w->close());
  }
  // The monitor it was on is unplugged: the window opens where a new one does.
  QSettings().setValue(QStringLiteral("windows/MainWindow/screen"), QStringLiteral("projector"));
  {
    auto w = startMainWindow(dir.path());
    QCOMPARE(w->screen()->name(), QStringLiteral("laptop"));
    QCOMPARE(w->pos(), newWindowsPlace);
    // Left hanging over the laptop's bottom edge.
    w->move(100, 700);
    QVERIFY(w->close());
  }
  auto w = startMainWindow(dir.path());
  QVERIFY(QTest::qWaitForWindowExposed(w.get()));
  QCOMPARE(w->screen()->name(), QStringLiteral("laptop"));
  // The window must be pulled back inside the laptop's available area.
  QVERIFY(w->screen()->availableGeometry().contains(w->frameGeometry()));
}

// Runs the test class with the screens listed above.
QLX_GUI_TEST_MAIN_ON(WindowFitTest, screens())
#include "window_fit_test.moc"
