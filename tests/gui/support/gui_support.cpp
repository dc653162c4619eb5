/*
 * Builds the scaffolding the window tests run on. It makes a temporary run directory with an index
 * and a settings file, and an offscreen Qt environment with fixed screens, DPI and font. It
 * provides timers that answer message boxes and context menus as a user would, a check for
 * captions wider than their controls, and a started main window. The message-box helpers poll the
 * event loop with single-shot timers, so they must be armed before the action that opens the box,
 * and they act only while the caller keeps the returned pointer alive. TestEnvironment's
 * constructor must run before the QApplication exists, and setUp must run after it is made.
 */
#include "gui_support.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QStandardPaths>
#include <QStyle>
#include <QStyleOption>
#include <QTableView>
#include <QtTest>
#include <QTimer>

#include "control_table.h"
#include "index/index_store.h"
#include "platform/files.h"
#include "text.h"

namespace qlx::guitest {

// The content folder is made whether or not an index or settings file is requested.
RunDir::RunDir(const std::vector<std::string>& codes, bool withIndex, bool withSettings) {
  QDir(dir_.path()).mkpath(QStringLiteral("content"));
  if (withIndex) {
    // create() makes the file, then a separate store opens it, appends the records and closes it
    // before any other code opens the same file.
    IndexStore::create(file(QStringLiteral("DOZevu.edb")));
    IndexStore store;
    store.open(file(QStringLiteral("DOZevu.edb")));
    // Each record takes recordCount()+1 as its number, so codes {"a","b"} become records 1 and 2
    // in order; an empty list leaves an empty index.
    for (const auto& c : codes) store.addRecord(store.recordCount() + 1, c);
    store.close();
  }
  if (withSettings) {
    // The file gets two CRLF-terminated lines: the content folder path as fromQ returns it, then a
    // fixed local page prefix.
    QFile f(dir_.path() + QStringLiteral("/ZEZuroz.txt"));
    f.open(QIODevice::WriteOnly);
    f.write(QByteArray::fromStdString(fromQ(contentFolder())) +
            "\r\nhttp://127.0.0.1:9/page?id=\r\n");
  }
}

// Joins a name onto the run directory and converts it with fromQ for IndexStore and std::ofstream
// callers; the file need not exist.
std::string RunDir::file(const QString& name) const { return fromQ(dir_.path() + "/" + name); }

namespace {
// Polls for a modal message box and answers it; stops when the caller has
// let go of what it watches (so a test's leftover answer never meets the
// next test's box).
void answerWhenShown(std::weak_ptr<void> alive, const std::shared_ptr<ModalSeen>& seen,
                     QMessageBox::StandardButton button, int triesLeft,
                     std::function<void()> then = {}) {
  // Each attempt waits 10 ms on the application's event loop, so the 500 tries callers pass give a
  // box about five seconds to appear; when tries run out, nothing is recorded and seen->shown
  // stays false.
  QTimer::singleShot(10, qApp, [alive, seen, button, triesLeft, then] {
    // alive is weak: once the caller drops its last strong reference, a pending timer does nothing
    // and schedules no further tries.
    if (alive.expired()) return;
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box) {
      if (triesLeft > 0) answerWhenShown(alive, seen, button, triesLeft - 1, then);
      return;
    }
    seen->shown = true;
    seen->title = box->windowTitle();
    seen->text = box->text();
    // A box without the requested button is rejected instead, which still closes it and lets its
    // exec() return.
    if (QAbstractButton* b = box->button(button)) b->click();
    else box->reject();
    // then runs only after a box was answered; answerMessageBoxes uses it to store this answer and
    // arm the next one.
    if (then) then();
  });
}
}  // namespace

std::shared_ptr<ModalSeen> answerNextMessageBox(QMessageBox::StandardButton button) {
  // The same object is both the liveness token and the record, so dropping the returned pointer
  // cancels the wait.
  auto seen = std::make_shared<ModalSeen>();
  answerWhenShown(seen, seen, button, 500);
  return seen;
}

std::shared_ptr<std::vector<ModalSeen>> answerMessageBoxes(
    std::vector<QMessageBox::StandardButton> buttons) {
  // Buttons are used front to back, one box at a time: next pops a button and arms
  // answerWhenShown, and the continuation appends the ModalSeen and calls next again. A box that
  // never appears within its tries ends the chain, and the remaining buttons go unused.
  auto all = std::make_shared<std::vector<ModalSeen>>();
  std::weak_ptr<std::vector<ModalSeen>> weakAll = all;
  auto queue = std::make_shared<std::vector<QMessageBox::StandardButton>>(std::move(buttons));
  auto next = std::make_shared<std::function<void()>>();
  // next holds itself only weakly, so the closure forms no ownership cycle; the strong reference
  // lives in the returned pointer's deleter.
  std::weak_ptr<std::function<void()>> weakNext = next;
  *next = [weakAll, queue, weakNext] {
    auto owner = weakAll.lock();
    // An empty queue ends the chain, and a released list stops it even with buttons left.
    if (!owner || queue->empty()) return;
    const auto button = queue->front();
    queue->erase(queue->begin());
    auto seen = std::make_shared<ModalSeen>();
    answerWhenShown(weakAll, seen, button, 500, [weakAll, seen, weakNext] {
      if (auto list = weakAll.lock()) list->push_back(*seen);
      if (auto n = weakNext.lock()) (*n)();
    });
  };
  (*next)();
  // The chain lives as long as the list it fills.
  return std::shared_ptr<std::vector<ModalSeen>>(all.get(), [all, next](auto*) {});
}

TestEnvironment::TestEnvironment(const std::vector<TestScreen>& screens) {
  std::vector<TestScreen> all = screens;
  // With no screens given, one 1920x1200 screen at the origin is used.
  if (all.empty()) all.push_back({QStringLiteral("desk"), QRect(0, 0, 1920, 1200)});
  const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
  // The config is written only when the platform is unset or exactly "offscreen"; any other value,
  // including offscreen with options already set, is left alone.
  if (platform.isEmpty() || platform == "offscreen") {
    QJsonArray list;
    // Every screen gets 96 logical DPI and a device pixel ratio of 1, so pixel measurements do not
    // depend on the host's screens.
    for (const TestScreen& s : all)
      list.append(QJsonObject{{QStringLiteral("name"), s.name},
                              {QStringLiteral("x"), s.geometry.x()},
                              {QStringLiteral("y"), s.geometry.y()},
                              {QStringLiteral("width"), s.geometry.width()},
                              {QStringLiteral("height"), s.geometry.height()},
                              {QStringLiteral("logicalDpi"), 96},
                              {QStringLiteral("logicalBaseDpi"), 96},
                              {QStringLiteral("dpr"), 1}});
    const QString config = dir_.path() + QStringLiteral("/screens.json");
    QFile f(config);
    if (f.open(QIODevice::WriteOnly))
      f.write(QJsonDocument(QJsonObject{{QStringLiteral("screens"), list}}).toJson());
    // The path points into dir_, which is removed with this object, so the environment must still
    // exist when the application creates its platform.
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QFile::encodeName(config));
  }
  // Never the user's own settings.
  QStandardPaths::setTestModeEnabled(true);
  // Native user-scope settings go under dir_/settings, which starts empty in each program run.
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                     dir_.path() + QStringLiteral("/settings"));
  // QSettings built with no arguments, as forgetWindowPlaces does, takes its scope from this
  // organization name.
  QCoreApplication::setOrganizationName(QStringLiteral("qinglanxia-tests"));
  // Qt's own dialogs are widgets that the tests can find and answer through the widget tree.
  QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
}

void TestEnvironment::setUp(QApplication& app) {
  // A fixed 96 DPI and the layout reference font keep text widths, and so clippedCaptions, the
  // same across hosts.
  app.setAttribute(Qt::AA_Use96Dpi, true);
  QApplication::setFont(layoutReferenceFont());
}

void forgetWindowPlaces() {
  // Depends on the settings path and organization name that TestEnvironment set.
  QSettings settings;
  settings.remove(QStringLiteral("windows"));
}

namespace {
// How far a caption's text (or the focus frame drawn around it) reaches
// past the right edge of its control; 0 or less when it fits.
int overrun(QWidget* c, QString& text) {
  QStyle* style = c->style();
  const QFontMetrics fm = c->fontMetrics();
  // text is an out parameter that receives the measured caption for the report; it stays empty for
  // unhandled widget types.
  if (auto* label = qobject_cast<QLabel*>(c)) {
    text = label->text();
    // An empty label never counts; otherwise the text is compared with the contents rect, so the
    // label's margins are excluded.
    return text.isEmpty() ? 0 : fm.horizontalAdvance(text) - label->contentsRect().width();
  }
  if (auto* button = qobject_cast<QPushButton*>(c)) {
    QStyleOptionButton opt;
    opt.initFrom(c);
    opt.text = text = button->text();
    // The room is the style's push-button contents rect, which leaves out the bevel and padding.
    return fm.horizontalAdvance(text) -
           style->subElementRect(QStyle::SE_PushButtonContents, &opt, c).width();
  }
  auto* check = qobject_cast<QCheckBox*>(c);
  auto* radio = qobject_cast<QRadioButton*>(c);
  if (check || radio) {
    QStyleOptionButton opt;
    opt.initFrom(c);
    opt.text = text = check ? check->text() : radio->text();
    // Where the focus frame around the text ends when nothing cuts it.
    opt.rect.setWidth(opt.rect.width() + fm.horizontalAdvance(text) + 100);
    const QRect focus = style->subElementRect(
        check ? QStyle::SE_CheckBoxFocusRect : QStyle::SE_RadioButtonFocusRect, &opt, c);
    // focus.right()+1 is the first pixel past the frame; for example, a frame ending at x=119 in a
    // 110 px wide box gives 120-110 = 10 px over.
    return focus.right() + 1 - c->width();
  }
  if (auto* combo = qobject_cast<QComboBox*>(c)) {
    // The widest item by pixel advance is reported, and ties keep the first; an empty combo
    // returns 0.
    int widest = 0;
    for (int k = 0; k < combo->count(); ++k) {
      const int w = fm.horizontalAdvance(combo->itemText(k));
      if (w > widest) {
        widest = w;
        text = combo->itemText(k);
      }
    }
    QStyleOptionComboBox opt;
    opt.initFrom(c);
    const QRect field =
        style->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, c);
    // The item is drawn one pixel in from each side of the field.
    return widest == 0 ? 0 : widest + 2 - field.width();
  }
  if (auto* group = qobject_cast<QGroupBox*>(c)) {
    // A group box title is measured against the whole box width.
    text = group->title();
    return text.isEmpty() ? 0 : fm.horizontalAdvance(text) - c->width();
  }
  // Any other widget type is never reported.
  return 0;
}
}  // namespace

QStringList clippedCaptions(QWidget* window) {
  QStringList clipped;
  // findChildren includes hidden descendants; the window() check drops widgets that belong to
  // nested top-level windows.
  for (QWidget* c : window->findChildren<QWidget*>()) {
    if (c->window() != window) continue;
    QString text;
    const int over = overrun(c, text);
    if (over > 0)
      clipped << QStringLiteral("%1 \"%2\": %3 px short").arg(c->objectName(), text).arg(over);
    if (auto* list = qobject_cast<QTableView*>(c)) {
      QHeaderView* header = list->horizontalHeader();
      // Every table view in the window must have a model. Each column title's needed width comes
      // from the style's header-section size; for example, a title needing 84 px in an 80 px
      // column gives 4 px short.
      for (int k = 0; k < list->model()->columnCount(); ++k) {
        QStyleOptionHeader opt;
        opt.initFrom(header);
        opt.text = list->model()->headerData(k, Qt::Horizontal).toString();
        const int need = header->style()
                             ->sizeFromContents(QStyle::CT_HeaderSection, &opt, QSize(), header)
                             .width();
        if (need > list->columnWidth(k))
          clipped << QStringLiteral("%1 column \"%2\": %3 px short")
                         .arg(c->objectName(), opt.text)
                         .arg(need - list->columnWidth(k));
      }
    }
  }
  return clipped;
}

void chooseFromContextMenu(QTableView* list, const QString& entry) {
  // chosen lives on this stack frame and the lambda holds it by reference; QTRY_VERIFY below keeps
  // the frame alive until the timer has fired.
  bool chosen = false;
  // The timer is armed before the menu opens because showing a menu can run its own event loop
  // until the menu closes.
  QTimer::singleShot(50, list, [&chosen, entry] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    // A failing QVERIFY here only leaves the lambda; chosen stays false, so the QTRY_VERIFY below
    // fails as well.
    QVERIFY(menu);
    QAction* action = nullptr;
    for (QAction* a : menu->actions())
      if (a->text() == entry) action = a;
    QVERIFY(action);
    QVERIFY(action->isEnabled());
    chosen = true;
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
  });
  // The click lands on row 0, column 2, so the list needs at least one row and three columns.
  const QPoint at = list->visualRect(list->model()->index(0, 2)).center();
  QContextMenuEvent event(QContextMenuEvent::Mouse, at, list->viewport()->mapToGlobal(at));
  QApplication::sendEvent(list->viewport(), &event);
  QTRY_VERIFY(chosen);
}

Windows startMainWindow(const QString& runDir, HttpClient* http) {
  Windows w(std::make_unique<WindowSet>(runDir, http));
  // setFinishWait(0) is set before show() and startUp(), so the started window already uses the
  // shortened final pause.
  w->setFinishWait(0);
  w->show();
  w->startUp();
  return w;
}

}  // namespace qlx::guitest
